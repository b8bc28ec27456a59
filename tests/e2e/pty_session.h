// A program run in a pseudo-terminal whose other end is a libvterm screen:
// start it with a size, environment and working directory, type at it, wait
// for text, read the screen back, resize it, signal it, and check the
// terminal it leaves behind.  Every wait has a deadline, so a broken build
// fails a test instead of hanging it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Deadline for anything that should happen "soon": generous, so that only
// a program that never gets there trips it.
constexpr double WAIT_SECONDS = 10.0;

// Monotonic deadlines in milliseconds.
long long deadline_after(double seconds);
int ms_left(long long deadline);

// The environment a test starts from: a terminal and a UTF-8 locale, and
// of the environment the tests themselves run in only the sanitizers'
// settings.
std::vector<std::string> base_environment();
// Sets (or adds at the end) NAME=VALUE; removes NAME when value is null.
void env_set(std::vector<std::string> &env, const std::string &name, const char *value);

struct Options {
    std::string program;               // empty: the built lwsetup
    std::vector<std::string> args;     // argv[1] ...
    std::vector<std::string> env = base_environment();
    std::string cwd;                   // empty: the tests' own
    int rows = 25;
    int cols = 80;
    bool stdin_null = false;           // standard input from /dev/null
    // Standard input from a pipe that holds these bytes, then its end
    // (at most a pipe's buffer of them).
    std::optional<std::string> stdin_pipe;
    // Changes the terminal's settings before the program starts.
    void (*termios_setup)(struct termios &) = nullptr;
    // The program's file size limit in bytes (RLIMIT_FSIZE); 0 leaves it.
    long file_size_limit = 0;
    // Core files allowed (ulimit -c unlimited); else none.
    bool core_files = false;
    // Runs the program as a shell with job control runs a job: in a
    // process group of its own, in the foreground, under a parent that
    // stays while it is stopped.  signal() then reaches the job.
    bool as_job = false;
};

// One screen cell as the terminal shows it.  Colours are terminal palette
// indexes, -1 for the terminal's default.
struct Cell {
    std::string text;  // UTF-8, empty for a cell never written
    int fg = -1;
    int bg = -1;
    // The colours as the terminal shows them, through its palette.
    uint32_t fg_rgb = 0;
    uint32_t bg_rgb = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

class Session {
public:
    explicit Session(const Options &options);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The process started; for a job, the job's process (its group).
    pid_t pid() const;

    // Input as a terminal sends it ("\r", "\x1b[D", "\x7f", ...).
    void type(const std::string &bytes);
    // A key (a VTermKey) or a character as libvterm encodes it, in the
    // modes the program has set (cursor keys, keypad).
    void press(int vterm_key, int vterm_modifiers = 0);
    void press_char(uint32_t c, int vterm_modifiers = 0);

    // Reads what the program sent for up to `seconds` (feeding the screen)
    // and stops early once `done` holds (with the program quiet for a
    // moment, so that a frame is read whole) or the program has ended.
    template <class Pred> bool wait_until(Pred done, double seconds = WAIT_SECONDS);
    bool wait_for(const std::string &text, double seconds = WAIT_SECONDS);
    // Waits for the text to be gone from the screen.
    bool wait_gone(const std::string &text, double seconds = WAIT_SECONDS);
    // Waits for the program to end; false when it is still running.
    bool wait_exit(double seconds = WAIT_SECONDS);
    // Feeds whatever arrives in the next `seconds`, whatever happens.
    void settle(double seconds);

    bool exited() const { return ended_; }
    // Exit code, or -1 when the program has not ended by exit().
    int exit_code() const;
    // Signal that ended the program, or 0.
    int exit_signal() const;
    // Whether the kernel wrote a core file of it as it ended.
    bool core_dumped() const;
    std::string describe_end() const;

    // The screen.
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    std::string row(int r) const;          // UTF-8, unwritten cells as blanks
    std::string text() const;              // every row, each ending in "\n"
    bool contains(const std::string &text) const;
    Cell cell(int r, int c) const;
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    bool cursor_visible() const { return cursor_visible_; }
    // As libvterm numbers them: 1 block, 2 underline, 3 bar.
    int cursor_shape() const { return cursor_shape_; }
    bool alt_screen() const { return alt_screen_; }
    int bells() const { return bells_; }
    // Every byte the program sent, in order.
    const std::string &output() const { return output_; }

    void resize(int rows, int cols);
    void signal(int sig);
    // Closes the terminal's end, as a modem hang-up or a closed window does.
    void hang_up();

    // After the program ended: what differs from the terminal as it was
    // before the start (termios, alternate screen, cursor, attributes);
    // empty when it was all given back.
    std::string terminal_left_behind();

    // For the callbacks.
    void on_prop(int prop, bool value);
    void on_cursor(int row, int col);
    void on_cursor_shape(int shape) { cursor_shape_ = shape; }
    void on_bell() { ++bells_; }
    void on_terminal_reply(const char *bytes, std::size_t n);

private:
    bool pump(int timeout_ms);
    void drain_quiet(long long deadline);
    void reap(bool block);
    void fail_start();

    pid_t pid_ = -1;
    bool as_job_ = false;
    int master_ = -1;
    struct termios start_termios_ {};
    VTerm *vt_ = nullptr;
    VTermScreen *screen_ = nullptr;
    int rows_;
    int cols_;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1; // libvterm's at its start, a block
    bool alt_screen_ = false;
    int bells_ = 0;
    bool ended_ = false;
    bool eof_ = false;
    int status_ = 0;
    std::string output_;
};

template <class Pred> bool Session::wait_until(Pred done, double seconds) {
    auto until = deadline_after(seconds);
    for (;;) {
        // A frame can arrive in several reads: look again once the
        // program has gone quiet, so that no check sees half a screen.
        if (done() && (drain_quiet(until), done()))
            return true;
        if (ended_ && eof_)
            return done();
        int left = ms_left(until);
        if (left <= 0)
            return done();
        pump(left < 50 ? left : 50);
    }
}

// Polls `done` until it holds or `seconds` pass: for what lies outside the
// session (files, other processes), also after the program has ended.
void pause_ms(int ms);
template <class Pred> bool eventually(Pred done, double seconds = WAIT_SECONDS) {
    auto until = deadline_after(seconds);
    while (!done()) {
        if (ms_left(until) <= 0)
            return false;
        pause_ms(20);
    }
    return true;
}
// A run with no terminal at all: standard input from /dev/null (or
// `stdin_pipe`), standard output and error into pipes.  Killed at the deadline.
struct PlainRun {
    int status = -1;
    bool timed_out = false;
    std::string out;
    std::string err;
    int exit_code() const;
};
// `meanwhile`, when given, runs once the program has started, with its pid.
PlainRun run_plain(const Options &options, double seconds = WAIT_SECONDS,
                   const std::function<void(pid_t)> &meanwhile = {});

// A file of /proc/<pid>/ (`name`, as "stat" or "task/12/status"), or ""
// once the process is gone: a process may end between the open and the
// read, where a stream would throw.
std::string proc_file(pid_t pid, const std::string &name);
// The state letter of /proc/<pid>/stat ('R', 'S', 'T', 'Z'...), '?' when gone.
char process_state(pid_t pid);

// Resource use of a running process: user + system clock ticks, and the
// times any of its threads gave up the processor (wake-ups to come).
long long cpu_ticks(pid_t pid);
long long wakeups(pid_t pid);

} // namespace e2e
