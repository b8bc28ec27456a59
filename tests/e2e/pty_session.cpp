/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, so that a test
 * can type, wait for text and inspect the screen. Session::pump() is the centre: it reads the
 * master side, keeps the raw bytes, updates the emulator and collects the exit status, and the
 * waits call it until a condition holds or a monotonic deadline passes. Typed keys and the
 * emulator's replies share one path back to the program. The end of the process (ended_) and of
 * its output (eof_) are tracked apart, as either can come first. The rest runs programs on plain
 * pipes and reads process figures from /proc.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

// Milliseconds on the monotonic clock, which changes of the system's date do not move. 0 seconds
// gives the present time, 1.5 adds 1500.
long long deadline_after(double seconds) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000 + (long long)(seconds * 1000);
}

// Never negative, because poll() takes a negative timeout as waiting without end.
int ms_left(long long deadline) {
    long long now = deadline_after(0);
    return now >= deadline ? 0 : int(deadline - now);
}

void pause_ms(int ms) { usleep(useconds_t(ms) * 1000); }

// Built from fixed values instead of copied from the caller, so that the operator's own terminal
// and locale do not change what the tests see.
std::vector<std::string> base_environment() {
    std::vector<std::string> env{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=/"};
    // A sanitizer build's settings reach the programs the tests run, so
    // that their reports fail the run as the tests' own do.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

void env_set(std::vector<std::string> &env, const std::string &name, const char *value) {
    // The "=" belongs to the comparison, so setting LANG leaves LANGUAGE=... alone. A null `value`
    // removes the entry, or does nothing when there is none.
    std::string prefix = name + "=";
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it->compare(0, prefix.size(), prefix) == 0) {
            if (value)
                *it = prefix + value;
            else
                env.erase(it);
            return;
        }
    }
    if (value)
        env.push_back(prefix + value);
}

namespace {

// The tests may be run with standard input (or more) closed; the
// descriptors 0 to 2 must not then be handed out for a pipe or a
// terminal, where the plumbing of a child would mistake them.
const bool standard_fds_held = [] {
    // open() returns the lowest free descriptor. Going upwards from 0, that is the very one just
    // found closed.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", O_RDWR);
    return true;
}();

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2592 takes this branch and becomes E2 96 92: the top 4 bits, then two groups of 6.
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

int colour_index(const VTermColor &c, bool foreground) {
    // Tested first, since a default colour also carries an ordinary index or RGB value that would
    // otherwise be reported. dos_attr() relies on -1 for it.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    // A colour given as RGB: the 16-colour palette entry it equals, else
    // a value no palette index has.
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

// `val` is a union, so each property must be read through its own member: the two switches as
// boolean, the shape as number.
int cb_settermprop(VTermProp prop, VTermValue *val, void *user) {
    auto *s = static_cast<Session *>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_ALTSCREEN)
        s->on_prop(prop, val->boolean);
    else if (prop == VTERM_PROP_CURSORSHAPE)
        s->on_cursor_shape(val->number);
    return 1;
}

int cb_movecursor(VTermPos pos, VTermPos, int, void *user) {
    static_cast<Session *>(user)->on_cursor(pos.row, pos.col);
    return 1;
}

int cb_bell(void *user) {
    static_cast<Session *>(user)->on_bell();
    return 1;
}

// Receives both the emulator's answers to the program's queries and the bytes of keys pressed
// through press() and press_char().
void cb_output(const char *s, size_t len, void *user) {
    static_cast<Session *>(user)->on_terminal_reply(s, len);
}

const VTermScreenCallbacks screen_callbacks = {
    nullptr,         // damage
    nullptr,         // moverect
    cb_movecursor,   // movecursor
    cb_settermprop,  // settermprop
    cb_bell,         // bell
    nullptr,         // resize
    nullptr,         // sb_pushline
    nullptr,         // sb_popline
};

// The pointers refer into the strings of `v`, which must stay alive and unchanged until execve()
// has used them. The null at the end is what execve() stops at.
std::vector<char *> c_strings(std::vector<std::string> &v) {
    std::vector<char *> out;
    for (auto &s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child, after fork: never returns.
[[noreturn]] void exec_child(const Options &o) {
    // Ignored signals and the signal mask survive execve(), so whatever the test runner had set
    // would otherwise reach the program.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Signals that dump core are part of the tests: no core files, unless
    // the test is about them.
    struct rlimit core {0, 0};
    if (o.core_files)
        core = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    // A write past this limit brings the program SIGXFSZ or, if it ignores that, the error EFBIG.
    if (o.file_size_limit > 0) {
        struct rlimit fsize {rlim_t(o.file_size_limit), rlim_t(o.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &fsize);
    }
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) {
        std::fprintf(stderr, "e2e: cannot enter %s: %s\n", o.cwd.c_str(), std::strerror(errno));
        // _exit() rather than exit(): this is a forked copy of the test process, whose exit
        // handlers and unflushed output must not run twice.
        _exit(127);
    }
    std::string program = o.program.empty() ? LWSETUP_PATH : o.program;
    // The path serves as argv[0] too. execve() does not search PATH, so it must name the file
    // itself.
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
    std::vector<std::string> env_text = o.env;
    auto argv = c_strings(argv_text);
    auto envp = c_strings(env_text);
    execve(program.c_str(), argv.data(), envp.data());
    std::fprintf(stderr, "e2e: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
}

// The parent of a job, as a job-control shell: the job in its own group
// in the foreground, waited for through its stops; ends as the job ended.
[[noreturn]] void run_job(const Options &o) {
    // A background process that calls tcsetpgrp() is stopped by SIGTTOU unless it blocks the
    // signal. The job inherits the block for its own call, and exec_child() then clears the mask.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        exec_child(o);
    }
    // Parent and job both set the group and the foreground, so these hold whichever of them runs
    // first.
    setpgid(job, job);
    tcsetpgrp(0, job);
    int status = 0;
    // WUNTRACED makes waitpid() return for a stop as well; the loop then waits on until the job
    // has really ended.
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
    }
    if (WIFSIGNALED(status)) {
        // Dies of the job's own signal, so that the session sees a signal and not an exit code.
        // The signal needs its default action and must be unblocked, or raise() would return and
        // the code be 127.
        signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

std::string describe_status(int status) {
    std::ostringstream s;
    if (WIFEXITED(status))
        s << "exit code " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")"
          << (WCOREDUMP(status) ? ", core dumped" : "");
    else
        s << "status " << status;
    return s.str();
}

} // namespace

namespace {

// Standard input for the program when it is not the terminal: the read end
// of a pipe already holding `stdin_pipe`, or /dev/null; -1 for neither.
int piped_input(const Options &o) {
    // `stdin_pipe` wins over `stdin_null` when both are given.
    if (!o.stdin_pipe)
        return o.stdin_null ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return -1;
    // Nothing reads the pipe yet, so the data must fit into the pipe's buffer for this write to
    // return.
    if (write(p[1], o.stdin_pipe->data(), o.stdin_pipe->size()) != ssize_t(o.stdin_pipe->size()))
        std::perror("e2e: pipe to standard input");
    // With the write end closed, the program meets end of file right after the data.
    close(p[1]);
    return p[0];
}

} // namespace

Session::Session(const Options &o) : as_job_(o.as_job), rows_(o.rows), cols_(o.cols) {
    // The emulator is set up before anything that can fail, so the screen can be read even from a
    // session that never started.
    vt_ = vterm_new(o.rows, o.cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, cb_output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    // Comes after the callbacks are in place, so that the initial cursor state reaches the session
    // as well.
    vterm_screen_reset(screen_, 1);

    struct winsize ws {};
    ws.ws_row = (unsigned short)o.rows;
    ws.ws_col = (unsigned short)o.cols;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("e2e: openpty");
        fail_start();
        return;
    }
    // If the program inherited the master, closing it in hang_up() would not hang up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (o.termios_setup) {
        struct termios t;
        tcgetattr(slave, &t);
        o.termios_setup(t);
        tcsetattr(slave, TCSANOW, &t);
    }
    // Taken after the test's own changes and before the fork: this is the state
    // terminal_left_behind() expects to find again.
    tcgetattr(slave, &start_termios_);

    int piped = piped_input(o);
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a terminal can take one as its controlling terminal, so
        // setsid() has to precede TIOCSCTTY. It also makes the child's pid its group's number,
        // which the destructor uses.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        // Only standard input can be replaced; output and errors go to the terminal in either
        // case.
        dup2(piped >= 0 ? piped : slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        // A slave that is itself one of 0 to 2 is in use now and must stay open.
        if (slave > 2)
            close(slave);
        if (o.as_job)
            run_job(o);
        exec_child(o);
    }
    // While the parent held the slave, the master would never report the end of the output.
    close(slave);
    if (piped >= 0)
        close(piped);
    if (pid_ < 0) {
        std::perror("e2e: fork");
        fail_start();
        return;
    }
    // A full terminal buffer must give EAGAIN rather than block, as on_terminal_reply() reads the
    // program's output in that case.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// A program that could not be started reads as one that ended with 127,
// as a shell reports a command it cannot run.
void Session::fail_start() {
    ended_ = eof_ = true;
    // A wait status holds the exit code in its second byte, so WEXITSTATUS() gives 127 here.
    status_ = 127 << 8;
}

pid_t Session::pid() const {
    // For a job, pid_ is the waiting parent from run_job(). The program leads the terminal's
    // foreground group, whose number is therefore its pid.
    if (!as_job_ || master_ < 0)
        return pid_;
    pid_t job = tcgetpgrp(master_);
    return job > 0 ? job : pid_;
}

Session::~Session() {
    if (pid_ > 0 && !ended_) {
        // The job has a group of its own that the kill of pid_'s group misses. Finding it needs
        // the master, which is closed only further down.
        if (as_job_)
            kill(-pid(), SIGKILL);
        kill(-pid_, SIGKILL);
        // The group may not exist yet if the child has not reached setsid(); the single process is
        // then still hit.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (master_ >= 0)
        close(master_);
    if (vt_)
        vterm_free(vt_);
}

void Session::on_prop(int prop, bool value) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
        cursor_visible_ = value;
    else if (prop == VTERM_PROP_ALTSCREEN)
        alt_screen_ = value;
}

void Session::on_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
}

void Session::on_terminal_reply(const char *bytes, std::size_t n) {
    if (master_ < 0)
        return;
    auto until = deadline_after(WAIT_SECONDS);
    while (n > 0) {
        // A write may take only part of the bytes; the rest follows in the next round. On an error
        // other than a full buffer, or once the time is up, the remainder is dropped.
        ssize_t w = write(master_, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= std::size_t(w);
        } else if (w < 0 && errno == EAGAIN && ms_left(until) > 0) {
            // The program is not reading: take what it sent meanwhile so
            // that neither side stays blocked on a full buffer.
            pump(10);
        } else {
            return;
        }
    }
}

void Session::type(const std::string &bytes) { on_terminal_reply(bytes.data(), bytes.size()); }

// The emulator encodes the key according to the modes the program has set, while type() sends its
// bytes as they are.
void Session::press(int key, int mods) { vterm_keyboard_key(vt_, VTermKey(key), VTermModifier(mods)); }

void Session::press_char(uint32_t c, int mods) { vterm_keyboard_unichar(vt_, c, VTermModifier(mods)); }

void Session::reap(bool block) {
    // A collected pid can be given to another process, and waitpid() with -1 would take any
    // child's status, so neither may get past here.
    if (ended_ || pid_ <= 0)
        return;
    int status;
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = status;
    }
}

// Takes what the program sent within `timeout_ms`.  Returns whether any
// bytes came.
bool Session::pump(int timeout_ms) {
    reap(false);
    if (master_ < 0 || eof_) {
        // Without a stream to poll, the time is slept away instead, so that the waiting loops do
        // not spin.
        if (!ended_ && timeout_ms > 0)
            usleep(useconds_t(timeout_ms) * 1000);
        reap(false);
        return false;
    }
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) {
        // The program is gone and nothing more comes: the stream is over,
        // even if a grandchild still holds the terminal open.
        if (ended_)
            eof_ = true;
        return false;
    }
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
        // The raw bytes are kept besides the emulated screen, which shows only their final effect.
        output_.append(buf, std::size_t(n));
        vterm_input_write(vt_, buf, std::size_t(n));
        vterm_screen_flush_damage(screen_);
        return true;
    }
    // On Linux, reading the master fails with EIO once the last slave is closed; that counts as
    // the end like 0 does. EAGAIN and EINTR only mean trying again later.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        eof_ = true;
        reap(false);
    }
    return false;
}

void Session::drain_quiet(long long deadline) {
    // Stops at the first 30 ms without output, or at the deadline if the program keeps writing.
    while (ms_left(deadline) > 0 && pump(30)) {
    }
}

bool Session::wait_for(const std::string &t, double seconds) {
    return wait_until([&] { return contains(t); }, seconds);
}

bool Session::wait_gone(const std::string &t, double seconds) {
    return wait_until([&] { return !contains(t); }, seconds);
}

bool Session::wait_exit(double seconds) {
    auto until = deadline_after(seconds);
    while (!ended_) {
        int left = ms_left(until);
        if (left <= 0)
            return false;
        // Short slices, because the exit shows only when pump() calls reap(): a descendant holding
        // the terminal open would let a long poll sleep past it.
        pump(left < 50 ? left : 50);
    }
    // What it wrote last (the restored terminal) may still be in transit.
    while (!eof_ && ms_left(until) > 0)
        pump(200);
    return true;
}

void Session::settle(double seconds) {
    auto until = deadline_after(seconds);
    int left;
    // Lasts the full time even when nothing arrives, unlike drain_quiet().
    while ((left = ms_left(until)) > 0)
        pump(left < 50 ? left : 50);
}

// -1 stands both for a program still running and for one ended by a signal; exit_signal() tells
// them apart.
int Session::exit_code() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int Session::exit_signal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
bool Session::core_dumped() const { return ended_ && WIFSIGNALED(status_) && WCOREDUMP(status_); }
std::string Session::describe_end() const { return ended_ ? describe_status(status_) : "still running"; }

std::string Session::row(int r) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // 0 is a cell never written, and the -1 value marks the right half of a wide glyph. Blanks
        // become spaces so that columns line up.
        if (cell.chars[0] == 0 || cell.chars[0] == uint32_t(-1)) {
            s += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            s += utf8(cell.chars[i]);
        // A glyph two columns wide is added once and its second column skipped, so such a row has
        // fewer characters than columns.
        if (cell.width > 1)
            c += cell.width - 1;
    }
    return s;
}

std::string Session::text() const {
    std::string s;
    for (int r = 0; r < rows_; ++r)
        s += row(r) + "\n";
    return s;
}

bool Session::contains(const std::string &t) const {
    // Rows are searched one by one, so text that wraps onto the next row is not found.
    for (int r = 0; r < rows_; ++r)
        if (row(r).find(t) != std::string::npos)
            return true;
    return false;
}

Cell Session::cell(int r, int c) const {
    VTermScreenCell vc;
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &vc);
    Cell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] && vc.chars[i] != uint32_t(-1); ++i)
        out.text += utf8(vc.chars[i]);
    // The index must be read before the conversion below, which overwrites the colour in place
    // with its RGB form.
    out.fg = colour_index(vc.fg, true);
    out.bg = colour_index(vc.bg, false);
    vterm_screen_convert_color_to_rgb(screen_, &vc.fg);
    vterm_screen_convert_color_to_rgb(screen_, &vc.bg);
    out.fg_rgb = uint32_t(vc.fg.rgb.red << 16 | vc.fg.rgb.green << 8 | vc.fg.rgb.blue);
    out.bg_rgb = uint32_t(vc.bg.rgb.red << 16 | vc.bg.rgb.green << 8 | vc.bg.rgb.blue);
    out.bold = vc.attrs.bold;
    out.blink = vc.attrs.blink;
    out.reverse = vc.attrs.reverse;
    out.underline = vc.attrs.underline != 0;
    return out;
}

void Session::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // The emulator gets the new size before the program hears of it, so that the redraw lands on a
    // screen of the right shape.
    vterm_set_size(vt_, rows, cols);
    vterm_screen_flush_damage(screen_);
    struct winsize ws {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    // The kernel sends SIGWINCH to the terminal's foreground group.
    if (master_ >= 0)
        ioctl(master_, TIOCSWINSZ, &ws);
}

void Session::signal(int sig) {
    // Nothing is sent after the end, when the pid may already belong to another process. For a
    // job, the signal goes to the program and not to its waiting parent.
    if (pid_ > 0 && !ended_)
        kill(pid(), sig);
}

void Session::hang_up() {
    if (master_ >= 0)
        close(master_);
    // Later writes are skipped and pump() only sleeps and collects the exit status. The program
    // gets SIGHUP from the kernel as its terminal goes away.
    master_ = -1;
    eof_ = true;
}

// Returns an empty string when all is as it was; otherwise each difference in settings, screen
// modes and pen is named.
std::string Session::terminal_left_behind() {
    std::ostringstream problems;
    if (master_ >= 0) {
        // Read through the master, since the constructor closed this side's slave.
        struct termios now {};
        if (tcgetattr(master_, &now) != 0) {
            problems << "termios unreadable: " << std::strerror(errno) << "; ";
        } else {
            const struct termios &was = start_termios_;
            auto flag = [&](const char *name, tcflag_t a, tcflag_t b) {
                if (a != b)
                    problems << name << " " << std::hex << b << " (was " << a << ")" << std::dec << "; ";
            };
            flag("c_iflag", was.c_iflag, now.c_iflag);
            flag("c_oflag", was.c_oflag, now.c_oflag);
            flag("c_cflag", was.c_cflag, now.c_cflag);
            flag("c_lflag", was.c_lflag, now.c_lflag);
            for (int i = 0; i < NCCS; ++i)
                if (was.c_cc[i] != now.c_cc[i])
                    problems << "c_cc[" << i << "] " << int(now.c_cc[i]) << " (was " << int(was.c_cc[i]) << "); ";
        }
    }
    if (alt_screen_)
        problems << "alternate screen still on; ";
    if (!cursor_visible_)
        problems << "cursor hidden; ";
    if (cursor_shape_ != VTERM_PROP_CURSORSHAPE_BLOCK)
        problems << "cursor shape " << cursor_shape_ << " (was a block); ";
    // The pen is what the next character would be drawn with, so this finds attributes left on
    // even if no cell shows them.
    VTermState *state = vterm_obtain_state(vt_);
    const std::pair<VTermAttr, const char *> flags[] = {
        {VTERM_ATTR_BOLD, "bold"},       {VTERM_ATTR_ITALIC, "italic"},
        {VTERM_ATTR_BLINK, "blink"},     {VTERM_ATTR_REVERSE, "reverse"},
        {VTERM_ATTR_STRIKE, "strike"},
    };
    for (auto &[attr, name] : flags) {
        VTermValue v;
        if (vterm_state_get_penattr(state, attr, &v) && v.boolean)
            problems << name << " still on; ";
    }
    // Underline is a style number in libvterm, not a switch, and so cannot go into the table
    // above.
    VTermValue v;
    if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number)
        problems << "underline still on; ";
    if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v) && !VTERM_COLOR_IS_DEFAULT_FG(&v.color))
        problems << "foreground colour not reset; ";
    if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v) && !VTERM_COLOR_IS_DEFAULT_BG(&v.color))
        problems << "background colour not reset; ";
    return problems.str();
}

int PlainRun::exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

PlainRun run_plain(const Options &o, double seconds, const std::function<void(pid_t)> &meanwhile) {
    PlainRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    // Only piped_input() sees this copy: input is /dev/null unless the options hold data for a
    // pipe.
    Options plain = o;
    plain.stdin_null = true;
    int in = piped_input(plain);
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own lets the kill after a timeout reach the program's descendants too.
        setsid();
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        exec_child(o);
    }
    // With these copies open, read() would never return 0 for the program's closed output.
    close(out[1]);
    close(err[1]);
    close(in);
    // Runs before any output is read; what the program writes in the meantime waits in the pipes.
    if (meanwhile)
        meanwhile(pid);
    auto until = deadline_after(seconds);
    int open_fds = 2;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&run.out, &run.err};
    // Ends when both streams are closed, not when the program exits, so a descendant still holding
    // one keeps the loop going until the time limit.
    while (open_fds > 0) {
        int left = ms_left(until);
        if (left <= 0) {
            run.timed_out = true;
            break;
        }
        if (poll(p, 2, left) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                sink[i]->append(buf, std::size_t(n));
            } else {
                close(p[i].fd);
                // poll() passes over negative descriptors, so the other stream can go on in its
                // own slot.
                p[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto &q : p)
        if (q.fd >= 0)
            close(q.fd);
    // The kill has to come before waitpid(), which would otherwise wait for a program that is
    // still running.
    if (run.timed_out) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    waitpid(pid, &run.status, 0);
    return run;
}

std::string proc_file(pid_t pid, const std::string &name) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + name, text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    ssize_t n;
    // Read until the end because files in /proc give no usable size. An interrupted read is
    // repeated; any other error yields an empty string, not a partial text.
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, std::size_t(n));
    close(fd);
    return n < 0 ? std::string() : text;
}

char process_state(pid_t pid) {
    std::string stat = proc_file(pid, "stat");
    // The command name may itself hold spaces and parentheses, so the last one counts: in "42 (a)
    // b) S 1" the state is the S two places after it. A vanished process gives '?'.
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

long long cpu_ticks(pid_t pid) {
    std::string all = proc_file(pid, "stat");
    auto close_paren = all.rfind(')');
    // -1 marks a process that is gone, which is not the same as one that has used no time yet.
    if (close_paren == std::string::npos)
        return -1;
    std::istringstream fields(all.substr(close_paren + 1));
    std::string field;
    long long utime = 0, stime = 0;
    // After the command: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

long long wakeups(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Each thread has its own counter, so all are added up. If the process is gone, `ec` takes the
    // error and the sum stays 0.
    for (auto &t : std::filesystem::directory_iterator(tasks, ec)) {
        std::istringstream f(proc_file(pid, "task/" + t.path().filename().string() + "/status"));
        std::string line;
        // A voluntary switch is a thread giving up the processor to wait. The match starts at the
        // line's first character, which leaves out "nonvoluntary_ctxt_switches:"; the number
        // follows the 24 characters of the label.
        while (std::getline(f, line))
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
                total += std::stoll(line.substr(24));
    }
    return total;
}

} // namespace e2e
