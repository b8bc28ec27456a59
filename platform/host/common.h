// What every wing of the host platform uses: descriptors, DOS's upper
// case, the key source the run chose, the refusal at start-up.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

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
// A start-up the program cannot go on from: "lwsetup: " and `line` on
// standard error, exit code 1.
[[noreturn]] void refuse(const std::string &line);
// A name or a setting as the host prints it in its own lines: what the
// locale cannot show as a character (control bytes, C1 controls, bytes
// that form no character) as \ooo, so that no name can drive the
// terminal.
std::string printable(std::string_view text);

// Milliseconds on the monotonic clock.
long long now_ms();

} // namespace host
