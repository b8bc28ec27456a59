// The real terminal: its modes and signals, the keys it sends, and the
// mirror that draws the PC's page on it; also the seams through which
// tests drive the mirror without a real terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/common.h"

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
// Empties the queue and forgets everything keys_fill and the terminal
// left (as at the start of a run).
void keys_reset();
// Forgets what keys_fill has read but not yet decoded, and the terminfo
// key strings.
void keys_reset_input();

// The terminal to attach.  term_boot fills one from the process's own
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

// Attaches the terminal: the mirror loads terminfo for `config.term` and
// starts with nothing known about the screen (the first refresh clears and
// draws everything), and the keys are read from `config.in_fd`, decoded
// with that terminal's key strings.  Returns "" or what is wrong, as a
// sentence for the user.  The terminal owns the key descriptor, so that
// the keys and the drawing need nothing of each other.
std::string term_attach(const TermConfig &config);
void term_detach();
// The descriptor the terminal sends its keys on, -1 for none.
int term_input_fd();
// The terminal is too small for the page (now, or when last drawn), so
// what is typed meanwhile is not meant for it.
bool term_hides_page();
// The mirror's half of term_attach and term_detach.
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
// mirror_hides_page: as term_hides_page, which asks it.
std::string mirror_release_bytes();
void mirror_take();
void mirror_resized();
bool mirror_keeps_page();
bool mirror_hides_page();


// The terminal: its description first (this may refuse), then taken over
// (raw mode, alternate screen, keypad) with every signal that would end
// the process set to give it back first.  Decides colour or monochrome.
void term_boot();
void term_restore();

// The mirror: sends the terminal what changed on the page since the last
// refresh.  Called whenever the program is about to wait.
void mirror_refresh();
// A sound the console asked for (code 7 or a chime without a speaker).
void mirror_bell();
// Whether the terminal the mirror draws on shows colour (else the PC
// starts in mode 7).
bool mirror_has_colour();

// Waits until terminal input is readable or `extra_fd` (-1 for none) is,
// or `timeout_ms` passes (-1 forever), handling resize and signals
// meanwhile.  Returns a mask: 1 terminal, 2 extra fd, 0 time-out.
int term_wait(int extra_fd, int timeout_ms);
// The running child (0 for none): a hang-up or termination ends it too.
void child_register(int pid);
// The signal handling of every mode with a real process (a terminal, or
// keys and page redirected): SIGHUP and SIGTERM end with exit code 1,
// stops give the terminal back, every other ending signal restores and
// ends as it would; each one ends the child's process group and what its
// tree left orphaned (the program is their subreaper).  Idempotent.
void signals_boot();
// At every ending: the running child's process group and every orphan of
// a child's tree are killed.
void children_end();
// Waits for the orphans of a child's tree that have ended (they come to
// the program as their subreaper; a test process is none, and its other
// children are its own).
void orphans_reap();
// Brackets the wait for a child, which comes back to term_wait between
// its looks: a hang-up or termination meanwhile makes term_wait return
// and term_ending true, so that the wait ends the child and shows what it
// wrote; the ending is acted on when the bracket closes.
void term_child_wait(bool on);
bool term_ending();
bool child_running();

// Key queue: the codes con_get_key returns, in order (an extended key is
// 0 followed by its scan code).
void keys_push(uint8_t code);
bool keys_pending();
uint8_t keys_peek();
uint8_t keys_pop();
std::size_t keys_count();
// The next key of the queue as a terminal sends it, for a child: the
// reverse of key_decode ("" for an extended key no terminal sends).
// keys_sent leaves it queued and says how many codes it takes there.
std::string keys_sent(std::size_t &codes);
std::string keys_pop_sent();
// Keys given back (a child left them unread): they come before the rest.
void keys_push_front(const std::vector<uint8_t> &codes);
// Reads what the terminal has (waiting up to `timeout_ms`), decodes it
// and queues the keys, an unfinished sequence or an ESC held back once it
// is decided.  Only with a terminal attached (term_attach).
void keys_fill(int timeout_ms);
// The same without waiting: what the terminal has sent by now.
void keys_read();
// Bytes read from the terminal that do not make a whole key yet.
bool keys_unfinished();
// The next `n` bytes from the terminal were typed before it was taken:
// a newline among them is the Enter key (ICRNL turned its CR into one).
void keys_typed_cooked(std::size_t n);
// Takes the first Ctrl+C (code 3) out of the queue; false when there is
// none.
bool keys_take_break();

// When a byte came from the terminal: the time (ms, monotonic) and the
// burst, the bytes read together, that brought it.
struct Arrival {
    long long ms;
    unsigned burst;
};
// Terminal byte stream decoder: consumes bytes from `in`, each arrived at
// `when`, and appends PC key codes (as con_get_key delivers them) to
// `out`.  The bytes of one key come less than 25 ms apart: a byte later
// than that begins another.  So ESC then a letter is Alt with the letter
// when the letter came within 25 ms and without more text in its burst
// (that is a paste: Esc and the letters); otherwise the ESC is the Esc
// key.  What may still be unfinished at `now` (less than 25 ms after the
// last byte) is left unconsumed.  Returns the number of bytes consumed.
std::size_t key_decode(const uint8_t *in, const Arrival *when, std::size_t n, long long now,
                       std::vector<uint8_t> &out);
// The same for bytes that came together, all at once: with `final` as
// though long past, else just now.
std::size_t key_decode(const uint8_t *in, std::size_t n, bool final, std::vector<uint8_t> &out);

KeySource &terminal_keys();

} // namespace host
