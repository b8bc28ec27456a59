// The real terminal: taken over in raw mode, given back at every end,
// and waited on while the program has nothing to do (resize and signals
// handled meanwhile).  What it shows is the mirror's (mirror.cpp).

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"

namespace host {

namespace {

// A resize is drawn once the terminal has kept its size this long: a
// window dragged to a new size sends a storm of them.
constexpr int RESIZE_QUIET_MS = 100;

// Everything about the terminal's modes and signals, in one place, and
// the descriptor its keys come on.  The handlers touch only the
// sig_atomic_t fields and what is set before the terminal is taken.
struct Signals {
    volatile sig_atomic_t raw = 0;        // the terminal is in raw mode
    volatile sig_atomic_t stopped = 0;    // given back for a stop, taken again on SIGCONT
    volatile sig_atomic_t in_wait = 0;    // term_wait is in poll
    volatile sig_atomic_t child_wait = 0; // waiting on a child, back in term_wait within moments
    volatile sig_atomic_t in_handler = 0; // term_restore called from a handler
    volatile sig_atomic_t ending = 0;     // SIGHUP or SIGTERM, left to term_wait
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    volatile sig_atomic_t child = 0;      // the running child's pid, 0 for none
    bool subreaper = false;               // orphans of a child's tree come to us
    bool installed = false;
    int pipe[2] = {-1, -1};               // wakes term_wait's poll
    struct termios saved;                 // the operator's settings
    struct termios raw_modes;
    char restore[256];                    // what gives the terminal back
    std::size_t restore_len = 0;
    long long resize_due = -1;            // main line only: when to draw a resize
    // The terminal whose modes are taken: standard input's, or standard
    // output's when the keys come from a redirected input.
    int tty = STDIN_FILENO;
    int keys_fd = -1; // main line only: what the keys are read from, -1 none
};
Signals sigs;

// Our own children by the kernel's list (we are their subreaper, so every
// orphan of a child's tree is among them); fills `pids`, returns how many.
// Safe in a handler: no allocation, only open and read.
int own_children(pid_t *pids, int max) {
    char path[64] = "/proc/self/task/";
    char *p = path + std::strlen(path);
    char digits[16];
    int nd = 0;
    for (unsigned v = unsigned(getpid()); v; v /= 10)
        digits[nd++] = char('0' + v % 10);
    while (nd)
        *p++ = digits[--nd];
    std::memcpy(p, "/children", sizeof "/children");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    int count = 0;
    pid_t v = 0;
    for (ssize_t i = 0; i < n && count < max; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
            v = v * 10 + (buf[i] - '0');
        } else if (v) {
            pids[count++] = v;
            v = 0;
        }
    }
    if (v && count < max)
        pids[count++] = v;
    return count;
}

// The running child and its process group, then whatever of a child's
// tree has been orphaned to us: every process a child left, in its group
// or in a session of its own, has an ancestor among our own children once
// its parent is gone.  Each one killed is waited for, so that its own
// children come to us before the next look.  (An ended child's group is
// not killed by its number, which may belong to another process by now.)
void kill_child() {
    pid_t pid = sigs.child;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    sigs.child = 0;
    if (!sigs.subreaper)
        return;
    for (int pass = 0; pass < 64; ++pass) {
        pid_t pids[64];
        int n = own_children(pids, 64);
        if (n == 0)
            return;
        for (int i = 0; i < n; ++i) {
            kill(pids[i], SIGKILL);
            while (waitpid(pids[i], nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

void wake(char why) {
    if (sigs.pipe[1] >= 0)
        (void)!write(sigs.pipe[1], &why, 1);
}

// The bytes and modes that give the terminal back; safe in a handler.
void give_back() {
    sigs.raw = 0;
    write_all(STDOUT_FILENO, sigs.restore, sigs.restore_len);
    tcsetattr(sigs.tty, TCSADRAIN, &sigs.saved);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Giving the terminal back from the background must not stop us.
    sigaddset(&sa.sa_mask, SIGTTOU);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void on_continue(int) {
    int saved = errno;
    sigs.continued = 1;
    wake('c');
    errno = saved;
}

void on_resize(int) {
    int saved = errno;
    sigs.resized = 1;
    wake('w');
    errno = saved;
}

// A stop: Ctrl+Z from outside (the terminal's own is a key here), or a
// read or a mode change of the terminal from the background (SIGTTIN,
// SIGTTOU).  The shell gets its terminal back while we are stopped.
void on_stop(int sig) {
    int saved = errno;
    if (sigs.raw) {
        give_back();
        sigs.stopped = 1;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);
    // Going on, or never stopped at all (the kernel drops a stop for a
    // process group no shell looks after): the terminal is taken again.
    install(sig, on_stop, SA_RESTART);
    sigs.continued = 1;
    wake('c');
    errno = saved;
}

// A hang-up or termination while the program waits (for a key or for a
// child) is handled in term_wait, where open files can still be flushed
// and the page printed; one that comes while it works ends the process at
// once.
void on_end(int sig) {
    int saved = errno;
    sigs.ending = sig;
    if ((sigs.in_wait || sigs.child_wait) && sigs.pipe[1] >= 0) {
        wake('e');
        errno = saved;
        return;
    }
    sigs.in_handler = 1;
    term_restore();
    kill_child();
    _exit(1);
}

// Any other signal that ends a process ends this one as it would have,
// with the terminal given back first.
void on_fatal(int sig) {
    sigs.in_handler = 1;
    term_restore();
    kill_child();
    signal(sig, SIG_DFL);
    raise(sig);
}

void restore_at_exit() { term_restore(); }

void take_raw() {
    tcsetattr(sigs.tty, TCSANOW, &sigs.raw_modes);
    sigs.raw = 1;
    mirror_take();
}

void handle_signals() {
    // During a child's wait the ending is the wait's to carry out, once
    // what the child wrote before it was stopped is on the page.
    if (sigs.ending && !sigs.child_wait) {
        sigs.in_wait = 0;
        term_hangup();
    }
    if (sigs.continued) {
        // Whoever had the terminal meanwhile may have changed its modes
        // and its screen.
        sigs.continued = 0;
        if (sigs.raw || sigs.stopped) {
            sigs.stopped = 0;
            take_raw();
            sigs.resized = 0;
            sigs.resize_due = -1;
            mirror_resized();
        }
    }
    if (sigs.resized) {
        sigs.resized = 0;
        // With the page going to a file there is no terminal to draw on.
        if (mirror_attached())
            sigs.resize_due = now_ms() + RESIZE_QUIET_MS;
    }
    if (sigs.resize_due >= 0 && now_ms() >= sigs.resize_due) {
        sigs.resize_due = -1;
        mirror_resized();
    }
}

} // namespace

long long now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string term_attach(const TermConfig &config) {
    term_detach();
    std::string why = mirror_attach(config);
    keys_reset_input();
    if (!why.empty())
        return why;
    sigs.keys_fd = config.in_fd;
    keys_set_utf8(config.utf8);
    keys_load_terminfo();
    return "";
}

void term_detach() {
    if (mirror_attached())
        keys_reset_input();
    mirror_detach();
    sigs.keys_fd = -1;
}

int term_input_fd() { return sigs.keys_fd; }

bool term_hides_page() { return mirror_hides_page(); }

void term_boot() {
    sigs.tty = isatty(STDIN_FILENO) && !answers_scripted() ? STDIN_FILENO : STDOUT_FILENO;
    if (!isatty(STDOUT_FILENO))
        refuse("standard output is not a terminal");
    const char *term = std::getenv("TERM");
    if (!term || !*term)
        refuse("TERM is not set, so the terminal's type is unknown");
    std::setlocale(LC_CTYPE, "");
    TermConfig config;
    config.in_fd = sigs.tty == STDIN_FILENO ? STDIN_FILENO : -1;
    config.out_fd = STDOUT_FILENO;
    config.term = term;
    config.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char *no_color = std::getenv("NO_COLOR");
    config.no_color = no_color && *no_color;
    const char *colorterm = std::getenv("COLORTERM");
    config.colorterm = colorterm ? colorterm : "";
    std::string why = term_attach(config);
    if (!why.empty())
        refuse(why);
    if (tcgetattr(sigs.tty, &sigs.saved) != 0)
        refuse(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
    speaker_boot();

    std::string release = mirror_release_bytes();
    sigs.restore_len = std::min(release.size(), sizeof sigs.restore);
    std::memcpy(sigs.restore, release.data(), sigs.restore_len);

    struct termios &raw = sigs.raw_modes;
    raw = sigs.saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // With the keys from elsewhere, Ctrl+C on the terminal still stops the
    // program, as it stops any filter.
    if (sigs.tty != STDIN_FILENO)
        raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    signals_boot();
    std::atexit(restore_at_exit);
    take_raw();
    // Keys typed while the program started wait for its first question,
    // as in the PC's keyboard buffer.
    int typed = 0;
    if (sigs.tty == STDIN_FILENO && (sigs.saved.c_iflag & ICRNL) && ioctl(sigs.tty, FIONREAD, &typed) == 0 && typed > 0)
        keys_typed_cooked(std::size_t(typed));
}

void signals_boot() {
    if (sigs.installed)
        return;
    sigs.installed = true;
    if (pipe2(sigs.pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        refuse(std::string("cannot set up signal handling: ") + std::strerror(errno));
    // Whatever a child leaves running, in a session of its own too, is
    // ours to end once its parent is gone.
    sigs.subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
        install(sig, on_stop, SA_RESTART);
    install(SIGHUP, on_end, SA_RESTART);
    install(SIGTERM, on_end, SA_RESTART);
    // Every other signal whose default action ends the process.
    for (int sig : {SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                    SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
                    SIGSTKFLT,
#endif
                   })
        install(sig, on_fatal, SA_RESETHAND);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install(sig, on_fatal, SA_RESETHAND);
}

void term_restore() {
    if (!sigs.raw)
        return;
    // Without an alternate screen the page stays on the terminal after the
    // program, as on the PC: show it as the program left it.
    if (!sigs.in_handler && mirror_keeps_page())
        mirror_refresh();
    give_back();
}

int term_wait(int extra_fd, int timeout_ms) {
    long long start = now_ms();
    for (;;) {
        pollfd fds[3];
        int n = 0, in_i = -1, extra_i = -1, sig_i = -1;
        if (sigs.keys_fd >= 0)
            fds[in_i = n++] = {sigs.keys_fd, POLLIN, 0};
        if (extra_fd >= 0)
            fds[extra_i = n++] = {extra_fd, POLLIN, 0};
        if (sigs.pipe[0] >= 0)
            fds[sig_i = n++] = {sigs.pipe[0], POLLIN, 0};
        int left = -1;
        if (timeout_ms >= 0)
            left = int(std::max(0LL, timeout_ms - (now_ms() - start)));
        if (n == 0 && left < 0)
            return 0;
        sigs.in_wait = 1;
        handle_signals();
        int poll_ms = left;
        if (sigs.resize_due >= 0) {
            int due = int(std::max(0LL, sigs.resize_due - now_ms()));
            poll_ms = poll_ms < 0 ? due : std::min(poll_ms, due);
        }
        int r = poll(fds, nfds_t(n), poll_ms);
        sigs.in_wait = 0;
        int err = errno;
        handle_signals();
        if (r < 0 && err != EINTR)
            return 0;
        int mask = 0;
        if (r > 0) {
            if (in_i >= 0 && fds[in_i].revents)
                mask |= 1;
            if (extra_i >= 0 && fds[extra_i].revents)
                mask |= 2;
            if (sig_i >= 0 && (fds[sig_i].revents & POLLIN)) {
                char drain[64];
                while (read(sigs.pipe[0], drain, sizeof drain) > 0) {
                }
            }
        }
        if (mask)
            return mask;
        if (sigs.ending)
            return 0;
        if (timeout_ms >= 0 && now_ms() - start >= timeout_ms)
            return 0;
    }
}

void child_register(int pid) { sigs.child = pid; }
bool child_running() { return sigs.child != 0; }

void children_end() { kill_child(); }

void orphans_reap() {
    if (sigs.subreaper)
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
}

bool term_ending() { return sigs.ending != 0; }

void term_child_wait(bool on) {
    sigs.child_wait = on;
    if (!on && sigs.ending)
        term_hangup();
}

void term_hangup() {
    kill_child();
    term_restore();
    host_exit(1);
}

} // namespace host
