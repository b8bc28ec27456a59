// What mirror.cpp, terminal.cpp, keys.cpp, speaker.cpp and cp437.cpp
// share, and the seams through which tests drive the mirror without a real
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Code page 437.  cp437_unicode: the glyph the PC shows for a code (0 shows
// as a blank).  cp437_from_unicode: the code for a typed character, 32 to
// 126 or 128 to 255, -1 when the PC has none.  cp437_utf8: the glyph as
// UTF-8, its length returned.  cp437_acs: the VT100 alternate-character
// for a line-drawing code, 0 for none.  cp437_ascii: a plain ASCII
// stand-in, '?' when there is none.
uint32_t cp437_unicode(uint8_t code);
int cp437_from_unicode(uint32_t unicode);
std::size_t cp437_utf8(uint8_t code, char out[4]);
char cp437_acs(uint8_t code);
char cp437_ascii(uint8_t code);

// Terminfo for the current terminal.  ti_setup loads an entry (err as
// setupterm reports it) and makes it current; ti_str is nullptr for a
// string the terminal lacks.
void *ti_setup(const char *name, int fd, int &err);
void ti_free(void *terminal);
const char *ti_str(const char *cap);
int ti_num(const char *cap);
bool ti_flag(const char *cap);
const char *ti_parm(const char *cap, int a);
const char *ti_parm(const char *cap, int a, int b);

// The keyboard decoder reads bytes above 127 as UTF-8 (the default) or,
// in other locales, as Latin-1.
void keys_set_utf8(bool utf8);
// The Esc window (25 ms): how long an ESC waits for the rest of a key.
// Returns the window it replaces.
long long keys_set_esc_window(long long ms);
// Adds the key strings terminfo gives for the current terminal (after
// setupterm) to the decoder's table.
void keys_load_terminfo();
// Forgets what keys_fill has read but not yet decoded, and the terminfo
// key strings.
void keys_reset_input();

// The mirror's terminal.  term_boot fills one from the process's own
// terminal and environment; tests fill one with a pipe and a chosen TERM.
struct TermConfig {
    int in_fd = -1;    // keys (-1: none)
    int out_fd = -1;   // where the mirror writes
    std::string term;  // terminfo name
    bool utf8 = true;  // glyphs as UTF-8, else line-drawing fallbacks
    bool no_color = false;
    // What the terminal says of its colours beyond terminfo (COLORTERM):
    // "truecolor" or "24bit" is direct colour.
    std::string colorterm;
    int rows = 0;      // size; 0 asks the terminal
    int cols = 0;
};

// Loads terminfo for `config.term` and starts the mirror with nothing known
// about the screen (the first refresh clears and draws everything).
// Returns "" or what is wrong, as a sentence for the user.
std::string mirror_attach(const TermConfig &config);
void mirror_detach();
bool mirror_attached();
// The terminal is taken to be `rows` by `cols` from now on, whatever it
// says (0, 0: ask it, now and after every SIGWINCH).
void mirror_set_size(int rows, int cols);

// A hang-up of the terminal: restore what can be, end the child, exit 1.
[[noreturn]] void term_hangup();

// What terminal.cpp, which owns the terminal's modes, asks of the mirror.
// mirror_release_bytes: what gives the terminal back (attributes off,
// cursor shown, keypad and alternate screen left), sent by the restore.
// mirror_take: enters the alternate screen and keypad mode; the next
// refresh draws everything.  mirror_resized: asks the size again (unless
// fixed) and refreshes.  mirror_keeps_page: the terminal has no alternate
// screen, so the last page stays on it after the program.
// mirror_hides_page: the terminal is too small for the page (now, or
// when last drawn), so what is typed meanwhile is not meant for it.
std::string mirror_release_bytes();
void mirror_take();
void mirror_resized();
bool mirror_keeps_page();
bool mirror_hides_page();

// Milliseconds on the monotonic clock.
long long now_ms();

// Opens the WAV file named by LWSETUP_SPEAKER_WAV, if any; on failure one
// line on standard error and exit code 1.  Called before the terminal is
// taken over.
void speaker_boot();
// Records what the speaker plays into `path` (8 kHz, 8-bit mono); "" or
// the reason it cannot.  speaker_record_stop closes the file.
std::string speaker_record(const char *path);
void speaker_record_stop();
// From now on no sound device is opened (a test's run): a chime rings the
// mirror's bell instead.
void speaker_quiet();

} // namespace host
