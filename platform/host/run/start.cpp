// The command line, start-up order, the key source chosen there, and
// every way out.

#include <locale.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/headless.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"

extern char **environ;

namespace host {

namespace {

// What the start-up chose, for every way out and for sys_environ.
struct Start {
    // Where the keys come from: the terminal's, a redirected input's, the
    // answers', or a test's script.
    KeySource *source = nullptr;
    // The environment sys_environ offers (nullptr: the process's own).
    char **offered_environment = nullptr;
};
Start start;

const char usage[] =
    "Usage: lwsetup [--answers FILE | --defaults FILE | --print-answers]\n"
    "       lwsetup [-h | --help | -V | --version]\n"
    "\n"
    "Sets up Lanternwick, the dial-up PPP add-on for the WWIV BBS: finds the\n"
    "BBS directory, writes the PPP driver's PPPDRC.CFG and the dial script\n"
    "SCRIPT.INI (keeping .BAK copies), tests the connection and turns the\n"
    "script's echo off.  Run it in the BBS directory, on a terminal.\n"
    "\n"
    "On Linux it writes those files into a BBS tree kept in a host directory,\n"
    "as for a WWIV run under a PC emulator.  A DOS program cannot run here, so\n"
    "the connection test runs only a host program standing in for the PPP\n"
    "driver EPPPDD.EXE; the real driver is tested by the DOS build, in the\n"
    "emulator.\n"
    "\n"
    "With standard input a file or a pipe, its bytes are the keys (13 Enter,\n"
    "0 then a scan code an extended key).  With standard output not a\n"
    "terminal either, nothing is drawn: the connection test's lines go to\n"
    "standard error as they come, and the last screen before the closing\n"
    "clear is printed at the end.\n"
    "\n"
    "Exit status: 0 completed, 1 aborted, failed, refused at start or ended\n"
    "by SIGHUP or SIGTERM, 2 a bad command line or the keys ran out, 130\n"
    "ended by Ctrl+C.\n"
    "\n"
    "Options:\n"
    "  --answers FILE  answer the questions from FILE (- for standard input)\n"
    "                 with no key read: lines of name = value, checked whole\n"
    "                 before anything changes (exit status 2 at a wrong one)\n"
    "  --defaults FILE  the dialogue as usual, each field opened on FILE's value\n"
    "  --print-answers  print the answers that write PPPDRC.CFG and SCRIPT.INI\n"
    "                 of the BBS directory again, byte for byte\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version and the licence and exit\n"
    "\n"
    "Environment:\n"
    "  LWSETUP_DRIVE_A ... LWSETUP_DRIVE_Z\n"
    "               the host directory of each DOS drive (none set: C: is /)\n"
    "  LWSETUP_SPEAKER_WAV\n"
    "               a WAV file that records the speaker\n"
    "  NO_COLOR     monochrome, as on a PC without colour\n"
    "  TERM         the terminal's type, looked up in terminfo\n"
    "  LANG, LC_ALL, LC_CTYPE\n"
    "               a UTF-8 locale shows the PC's characters as themselves\n"
    "\n"
    "The manual: man lwsetup\n";

const char version[] =
    "lwsetup 1.1\n"
    "Copyright (C) 2026 the lwsetup developers.\n"
    "License MIT (Expat): <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool is_help(const char *arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }
bool is_version(const char *arg) { return !std::strcmp(arg, "--version") || !std::strcmp(arg, "-V"); }

// The host program's arguments: -h/--help and -V/--version print and end
// the process, "--" ends the options, anything else is named and refused
// with exit code 2, as the GNU tools do; the normal run has none.
void command_line(int argc, char **argv) {
    // Every argument is checked before any is acted on: "--help x" is as
    // wrong as "x".
    const char *asked = nullptr;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!options_ended && !std::strcmp(arg, "--")) {
            options_ended = true;
            continue;
        }
        if (!options_ended && (is_help(arg) || is_version(arg))) {
            if (!asked)
                asked = arg;
            continue;
        }
        std::string option = options_ended ? std::string() : std::string(arg);
        const char *file = nullptr;
        std::size_t eq = option.find('=');
        if (eq != std::string::npos && option.rfind("--", 0) == 0) {
            file = arg + eq + 1;
            option.erase(eq);
        }
        if (answers_option_takes_file(option) && !file) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lwsetup: option '%s' needs a FILE\nTry 'lwsetup --help' for more information.\n",
                             arg);
                std::exit(2);
            }
            file = argv[++i];
        }
        if (!options_ended && (answers_option_takes_file(option) || !file) && answers_option(option, file))
            continue;
        bool option_like = !options_ended && arg[0] == '-' && arg[1] != 0;
        std::fprintf(stderr, "lwsetup: %s '%s'\nTry 'lwsetup --help' for more information.\n",
                     option_like ? "unknown option" : "unexpected argument", printable(arg).c_str());
        std::exit(2);
    }
    if (!asked)
        return;
    std::fputs(is_help(asked) ? usage : version, stdout);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

} // namespace


KeySource &key_source() { return *start.source; }

void key_source_use(KeySource &keys) { start.source = &keys; }

void environment_use(char **environment) { start.offered_environment = environment; }

void host_start(int argc, char **argv) {
    // The passwords typed here stay in memory: no core file holds them and
    // no process of the same user can trace this one to read them.  A
    // child starts dumpable again at its exec.
    if (prctl(PR_SET_DUMPABLE, 0) != 0)
        refuse(std::string("cannot keep the program out of core files: ") + std::strerror(errno));
    command_line(argc, argv);
    // All that can refuse comes before the terminal is taken, so that a
    // refusal leaves it untouched; a wrong answer before anything else.
    answers_boot();
    dos_boot();
    if (answers_printing())
        std::exit(print_answers ? print_answers() : 1);
    pc_boot();
    redirected_boot();
    key_source_use(answers_keys(keys_redirected() ? redirected_keys() : terminal_keys()));
    if (page_redirected()) {
        // No terminal to ask: the colour PC the DOS build is usually run on.
        speaker_boot();
        signals_boot();
        pc_reset(3);
        return;
    }
    term_boot();
    pc_reset(mirror_has_colour() ? 3 : 7);
}

void host_reset(uint8_t mode) {
    files_close_all();
    pc_reset(mode);
    keys_reset();
    tone_log().clear();
    spawn_notes();
}

void refuse(const std::string &line) {
    std::fprintf(stderr, "lwsetup: %s\n", line.c_str());
    std::exit(1);
}

std::string printable(std::string_view text) {
    // The locale the user's environment names, whether or not the
    // program has taken it yet.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    locale_t was = loc ? uselocale(loc) : locale_t(0);
    std::string out;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i || !std::iswprint(wint_t(wc))) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(uint8_t(text[i])));
            out += octal;
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        out.append(text.data() + i, n);
        i += n;
    }
    if (loc) {
        uselocale(was);
        freelocale(loc);
    }
    return out;
}

namespace {

// What every way out does first: the files closed, then (a test's run
// goes back to its test here) the terminal given back and the page or the
// reason for the exit shown.
void leave(int code) {
    files_close_all();
    if (start.source)
        start.source->run_ends(code);
    term_restore();
    children_end();
    spawn_notes_flush();
    redirected_end();
}

} // namespace

void host_exit(int code) {
    leave(code);
    std::exit(code & 0xFF);
}

void host_break() {
    leave(HOST_BREAK);
    (void)!write(STDERR_FILENO, "^C\n", 3);
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    std::_Exit(130);
}

} // namespace host

using namespace host;

extern "C" {

// The leading strings that fit a child's block, as the DOS build keeps them.
char **sys_environ(void) {
    static std::vector<char *> fitting;
    fitting.clear();
    std::size_t used = 0;
    for (char **p = start.offered_environment ? start.offered_environment : environ; p && *p; ++p) {
        std::size_t len = std::strlen(*p);
        if (used + len + 2 > SYS_ENV_BLOCK)
            break;
        used += len + 1;
        fitting.push_back(*p);
    }
    fitting.push_back(nullptr);
    return fitting.data();
}

void sys_exit(int code) {
    host_exit(code);
}

} // extern "C"
