// The ways the host runs: the start-up and every way out, keys and page
// redirected, the answers file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/common.h"

namespace host {

// The environment sys_environ offers from now on (until then the
// process's own).
void environment_use(char **environment);
// The platform's start for a real run, from the host's main before the
// program's own entry: the command line (help, version and the answers
// options; anything else refused), then every module in an order where
// all that can refuse comes before the terminal is taken.  A test starts
// the platform with headless_start instead.
void host_start(int argc, char **argv);

// Every module back to how a run starts, the PC in video mode `mode`: the
// files closed, the page blank, no key queued, no tone logged, no note of
// a child kept.
void host_reset(uint8_t mode);

// Gives the terminal back as it was (idempotent, safe from a signal
// handler) and ends the process.
[[noreturn]] void host_exit(int code);
// The break (Ctrl+C seen by con_key_ready): terminal restored, "^C", the
// process ends as interrupted.
[[noreturn]] void host_break();

// Standard input that is no terminal gives the keys, byte for byte as
// DOS reads a redirected file; with standard output no terminal either,
// nothing is drawn and the last page goes to it as text at the end.
// redirected_boot decides both from the standard streams.
// redirected_keys is the key source then.
void redirected_boot();
KeySource &redirected_keys();
bool keys_redirected();
bool page_redirected();
// The last page as 25 lines of text in the locale's character set,
// trailing blanks cut.
std::string redirected_page();
// Called before the whole page is cleared: the page with text on it is
// kept, for the end of a run whose last screen is a clear one.
void redirected_before_clear();
// Text written to the console in teletype fashion, copied to standard
// error when the page is redirected.
void redirected_echo(const char *bytes, std::size_t n);
// Ends standard error's line if the echo left one open.
void redirected_line_start();
// At the end of the program: the page to standard output when it is
// redirected (the one before the last clear when the clear left it
// blank), then the host's reason for the end, if any, on standard error.
void redirected_end();

// The line standard error gets at the end, after the page (a key source
// that ran out says why).
void redirected_exit_note(const char *line);

// The answers file (answers.cpp).  answers_option takes --answers FILE,
// --defaults FILE and --print-answers (false for another option; a second
// of them is refused); answers_boot reads and checks the file before
// anything else starts, ending with exit code 2 at the first line that is
// wrong.  answers_keys is the key source to use in place of the
// operator's.
bool answers_option(const std::string &option, const char *file);
bool answers_option_takes_file(const std::string &option);
void answers_boot();
bool answers_scripted();
bool answers_printing();
KeySource &answers_keys(KeySource &operator_keys);
// Why `value` is no answer the dialogue's field `name` would give, or "".
std::string answers_misfit(const std::string &name, const std::string &value);
// print_answers.cpp: PPPDRC.CFG and SCRIPT.INI of the BBS directory as
// the answers that write them again, on standard output; the exit code.
// Linked into the program only (it uses setup/'s word reader), so the
// platform's own tests link without it.
[[gnu::weak]] int print_answers();

} // namespace host
