// What the modules of the host platform share among themselves.  Nothing
// above platform/ includes this file; tests reach the host through
// headless.h.
//
//   pc.cpp        memory image, BIOS video state, teletype console output
//   boot.cpp      command line, start-up order and the key source it
//                 chooses, exit paths
//   headless.cpp  the host without a terminal, for tests (headless.h),
//                 and its key source, the test's script
//   terminal.cpp  the real terminal: raw mode, signals, waiting, resize
//   mirror.cpp    the text page on the terminal: looks, glyphs, refresh
//   keys.cpp      terminal bytes <-> PC key codes, the key queue, the
//                 terminal's key source
//   speaker.cpp   pc_tone, pc_delay, the WAV recorder
//   dos_fs.cpp    drives, DOS paths over the host file system, find-first
//   files.cpp     text streams with CR LF translation, the standard error,
//                 writing a whole buffer to a descriptor
//   spawn.cpp     child programs in a pseudo-terminal
//   redirected.cpp  keys from a file or a pipe (their key source), the
//                 page as text at the end
//   answers.cpp   the answers file (--answers, --defaults) and its key
//                 sources
//   print_answers.cpp  the files in effect read back as answers
//   cp437.cpp     code page 437 against Unicode and plain ASCII
//   terminfo.cpp  the terminfo calls, apart from <term.h>'s macros
//   pc_image.cpp  a child's side of the memory image (pc_image.h)
//   no_faults.cpp the fault points of fault_points.h as lwsetup has them:
//                 none; the unit tests link tests/faults/ in its place
// terminal.h declares what the terminal's modules share.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace host {

// The first megabyte of the emulated PC, a shared mapping that children
// inherit (see pc_image.h for the hand-over).
constexpr std::size_t MEM_SIZE = 0x100000;
uint8_t *mem();
// The image's descriptor, for a child: from then on the text page may
// change without a write through this platform (see page_take_written).
// The image becomes a memory file at the first call; -1, errno set, when
// that file cannot be made.
int mem_fd();
// Writes into the image that come neither through pc_poke nor through
// the console mark the rows they touch.
void page_written(uint32_t addr, std::size_t n);
// The rows (bit r for row r) of the page at linear address `base` written
// since the last take of that page; every row while a child holds the
// image and once after it ended.
uint32_t page_take_written(uint32_t base);

// Upper case as DOS has it for names: a to z only.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// Writes all `n` bytes, through interrupted and partial writes and, on a
// non-blocking descriptor, waits until it takes more; false when it fails
// or takes none.  Safe in a signal handler.
bool write_all(int fd, const char *p, std::size_t n);

// A descriptor that closes itself.
class Fd {
    int fd_ = -1;

  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&o) noexcept : fd_(o.release()) {}
    Fd &operator=(Fd &&o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
};

// Linear address of a far pointer.
inline uint32_t linear(FarPtr p) { return (uint32_t(p.seg) << 4) + p.off; }

// BIOS data area fields, kept at their real addresses in the image.
constexpr uint32_t BDA_MODE = 0x449;    // byte: video mode
constexpr uint32_t BDA_COLUMNS = 0x44A; // word: columns
constexpr uint32_t BDA_CURSOR = 0x450;  // 8 words: col low, row high, per page
constexpr uint32_t BDA_PAGE = 0x462;    // byte: active page
// word: the cursor type, INT 10h 01h's CX: its first scan line high (bit
// 5 set: no cursor), its last low
constexpr uint32_t BDA_CURSOR_TYPE = 0x460;
constexpr int COLS = 80;
constexpr int ROWS = 25;

uint8_t video_mode();
uint8_t active_page();
// Linear address of the first cell of page `page` in the current mode.
uint32_t page_base(uint8_t page);
// Cursor of a page, 0-based.
void cursor_get(uint8_t page, int &row, int &col);
void cursor_set(uint8_t page, int row, int col);

// Resets the image: vectors zero, mode `mode`, page 0 blank in 0x07,
// cursor at the top left, console attribute 0x07.
void pc_reset(uint8_t mode);

// One byte through the BIOS-style teletype of page 0, in the current
// console attribute: 7 bell, 8 back, 10 down, 13 column 1, else a glyph;
// wraps past column 80 and scrolls past row 25.
void tty_put(uint8_t ch);
// Text as DOS writes a program's output to the console (the standard
// error, a child's output): the same teletype, but every cell keeps its
// attribute, the row a scroll brings in takes the attribute of the cell
// under the cursor, and a tab is blanks to the next stop of 8 columns.
void tty_write(const char *bytes, std::size_t n);
uint8_t con_attr();

// Where the keys come from, chosen once at start-up: the terminal
// (keys.cpp), a redirected standard input (redirected.cpp) or a test's key
// script (headless.cpp).  The modules ask it how the program waits: for a
// key (con_get_key), while time passes (pc_delay), and beside a child,
// which is handed its keys from the same queue (spawn.cpp).  The
// defaults are those of a real process: the page drawn before each wait,
// time spent as it passes.
class KeySource {
  public:
    // Until a key is queued; where none will come, as keys_exhausted.
    virtual void wait_for_key() = 0;
    // No key will come where one is wanted: the run ends as the source
    // ends it (exit code 2 after a redirected input, KeysExhausted for a
    // script, a hang-up for the terminal).
    [[noreturn]] virtual void keys_exhausted() = 0;
    // Whether a Ctrl+C (code 3) at the head of the queue is the break: on
    // DOS only the keyboard breaks; a 3 read from a file is a key.
    virtual bool ctrl_c_breaks() = 0;
    // Beside a running child: takes in what has come meanwhile (a break
    // typed goes to the child's terminal `master` at once).  False when no
    // key can come but those already queued.
    virtual bool take_in_for_child(int master) = 0;
    // Sleeps until `events` (the child's output or its end) is readable,
    // a key may have come, or, when `soon`, the next look at the child is
    // due.
    virtual void sleep_beside_child(int events, bool soon) = 0;
    // The page drawn before the program waits: a script's waits take no
    // time, so its test draws when it asks.
    virtual void draw();
    // `ms` pass, what is typed meanwhile read as it comes (pc_delay).
    virtual void pass_time(unsigned ms);
    // Once the files are closed at the end of a run: a script's run goes
    // back to its test here (HostExit) instead of ending the process.
    virtual void run_ends(int code);

  protected:
    ~KeySource() = default;
};
// The source chosen at start-up (boot, or headless_start for a test).
KeySource &key_source();
void key_source_use(KeySource &source);
KeySource &terminal_keys();   // keys.cpp
KeySource &redirected_keys(); // redirected.cpp
// The environment sys_environ offers from now on (until then the
// process's own).
void environment_use(char **environment);
// A start-up the program cannot go on from: "lwsetup: " and `line` on
// standard error, exit code 1.
[[noreturn]] void refuse(const std::string &line);
// A name or a setting as the host prints it in its own lines: what the
// locale cannot show as a character (control bytes, C1 controls, bytes
// that form no character) as \ooo, so that no name can drive the
// terminal.
std::string printable(std::string_view text);
// Brings the platform up on first use, unless a test has started it
// (headless_start); every entry point calls it.
void boot();
// Called by boot.cpp for a real run.  Each prints one clear line on
// standard error and ends the process with code 1 when it cannot go on.
void dos_boot();  // drives and the start directory, from the environment
// Drives as letter -> host directory; the start drive and its directory in
// DOS form without drive letter ("" for the root).  Used by dos_boot and
// by headless_start.
void dos_setup(const std::map<char, std::string> &drives, char start_drive, const std::string &start_dir);
void pc_boot();   // the memory image
// The terminal: its description first (this may refuse), then taken over
// (raw mode, alternate screen, keypad) with every signal that would end
// the process set to give it back first.  Decides colour or monochrome.
void term_boot();

// Gives the terminal back as it was (idempotent, safe from a signal
// handler) and ends the process.
[[noreturn]] void host_exit(int code);
void term_restore();
// The break (Ctrl+C seen by con_key_ready): terminal restored, "^C", the
// process ends as interrupted.
[[noreturn]] void host_break();
// Flushes and closes the files opened through sys_fopen, and drops the
// lock of sys_lock_file.
void files_close_all();

// The mirror: sends the terminal what changed on the page since the last
// refresh.  Called whenever the program is about to wait.
void mirror_refresh();
// A sound the console asked for (code 7 or a chime without a speaker).
void mirror_bell();
// Whether the terminal the mirror draws on shows colour (else the PC
// starts in mode 7).
bool mirror_has_colour();
// The descriptor the mirror's terminal sends its keys on, -1 for none.
int mirror_input_fd();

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
// Why a child could not start, or that it ended by a signal, one line
// each ("EPPPDD.EXE: file not found"): the DOS build shows nothing there,
// so the host keeps them off the page.  spawn_notes hands them over and
// forgets them; spawn_notes_flush writes them to standard error, each
// after "lwsetup: ", at the end once the terminal is given back.
std::vector<std::string> spawn_notes();
void spawn_notes_flush();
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
// is decided.  Only with a terminal attached (mirror_attach).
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

// Standard input that is no terminal gives the keys, byte for byte as
// DOS reads a redirected file; with standard output no terminal either,
// nothing is drawn and the last page goes to it as text at the end.
// redirected_boot decides both from the standard streams.
// redirected_keys is the key source then.
void redirected_boot();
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

// The standard error stream (unbuffered, newline as CR LF into the tty).
FILE *stderr_stream();

// Speaker events, kept for tests: (hz, ms) pairs, hz 0 for silence.
struct ToneEvent {
    unsigned hz;
    unsigned ms;
};
std::vector<ToneEvent> &tone_log();

// Maps a DOS path to a host path on its drive.  Returns false (with
// nothing written) when the drive is not mapped, the path is too long or
// a component other than the last is missing.  `exists` tells whether the
// last component was found.
bool dos_resolve(const char *dos_path, std::string &host_path, bool &exists);
// A file by DOS path: for reading, for writing (an existing file emptied
// keeping its mode, a new one created with mode 0600), or created new with
// mode 0600, failing when anything stands at the name.  Plain files only,
// never through a link that leads out of the drive, and never a name that
// more than one host name matches ignoring case.  A file created new is
// the process's own from then on (see sys_fopen).  Returns the
// descriptor, or -1 with errno set.
enum class Open { read, write, create };
int dos_open(const char *dos_path, Open how);
// Drops the lock sys_lock_file took, if any.
void dos_unlock();
// An O_PATH descriptor on the directory a DOS path names, or -1.
int dos_open_dir(const char *dos_path);

} // namespace host
