// The real terminal: taken over in raw mode, given back at every end,
// and waited on while the program has nothing to do (resize and signals
// handled meanwhile).  What it shows is the mirror's (mirror.cpp).

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

// State the signal handlers use; all of it set before raw mode begins.
volatile sig_atomic_t raw_active = 0;
struct termios saved_termios;
char restore_bytes[256];
std::size_t restore_len = 0;
volatile sig_atomic_t child_pid = 0;
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t in_wait = 0;
volatile sig_atomic_t in_handler = 0; // term_restore called from a signal handler
volatile sig_atomic_t ending_signal = 0; // SIGHUP or SIGTERM, left to term_wait
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0; // back from a stop: take the terminal again
struct termios raw_termios;
// The terminal whose modes are taken: standard input's, or standard
// output's when the keys come from a redirected input.
int tty_fd = STDIN_FILENO;

void kill_child() {
    pid_t pid = child_pid;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
}

[[noreturn]] void refuse(const std::string &why) {
    std::fprintf(stderr, "lwsetup: %s\n", why.c_str());
    std::exit(1);
}

void on_continue(int) {
    int saved = errno;
    continued = 1;
    if (signal_pipe[1] >= 0)
        (void)!write(signal_pipe[1], "c", 1);
    errno = saved;
}

void on_resize(int) {
    int saved = errno;
    resized = 1;
    if (signal_pipe[1] >= 0)
        (void)!write(signal_pipe[1], "w", 1);
    errno = saved;
}

// A hang-up or termination while the program waits is handled there, where
// open files can still be flushed; one that comes while it works ends the
// process at once.
void on_end(int sig) {
    int saved = errno;
    ending_signal = sig;
    if (in_wait && signal_pipe[1] >= 0) {
        (void)!write(signal_pipe[1], "e", 1);
        errno = saved;
        return;
    }
    in_handler = 1;
    term_restore();
    kill_child();
    _exit(1);
}

void on_fatal(int sig) {
    in_handler = 1;
    term_restore();
    kill_child();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void restore_at_exit() { term_restore(); }

void handle_signals() {
    if (ending_signal) {
        in_wait = 0;
        term_hangup();
    }
    if (continued) {
        // Whoever had the terminal meanwhile may have changed its modes
        // and its screen.
        continued = 0;
        if (raw_active) {
            tcsetattr(tty_fd, TCSANOW, &raw_termios);
            mirror_take();
            resized = 1;
        }
    }
    if (resized) {
        resized = 0;
        mirror_resized();
    }
}

int ms_since(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

} // namespace

void term_boot() {
    tty_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
    if (!isatty(STDOUT_FILENO))
        refuse("standard output is not a terminal");
    const char *term = std::getenv("TERM");
    if (!term || !*term)
        refuse("TERM is not set, so the terminal's type is unknown");
    std::setlocale(LC_CTYPE, "");
    TermConfig config;
    config.in_fd = tty_fd == STDIN_FILENO ? STDIN_FILENO : -1;
    config.out_fd = STDOUT_FILENO;
    config.term = term;
    config.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char *no_color = std::getenv("NO_COLOR");
    config.no_color = no_color && *no_color;
    std::string why = term_attach(config);
    if (!why.empty())
        refuse(why);
    if (tcgetattr(tty_fd, &saved_termios) != 0)
        refuse(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
    speaker_boot();
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        refuse(std::string("cannot set up signal handling: ") + std::strerror(errno));

    std::string release = mirror_release_bytes();
    restore_len = std::min(release.size(), sizeof restore_bytes);
    std::memcpy(restore_bytes, release.data(), restore_len);

    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGHUP, on_end, SA_RESTART);
    install(SIGTERM, on_end, SA_RESTART);
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        install(sig, on_fatal, SA_RESETHAND);
    std::atexit(restore_at_exit);

    struct termios &raw = raw_termios;
    raw = saved_termios;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // With the keys from elsewhere, Ctrl+C on the terminal still stops the
    // program, as it stops any filter.
    if (tty_fd != STDIN_FILENO)
        raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_active = 1;
    tcsetattr(tty_fd, TCSANOW, &raw);
    mirror_take();
}

void term_restore() {
    if (!raw_active)
        return;
    // Without an alternate screen the page stays on the terminal after the
    // program, as on the PC: show it as the program left it.
    if (!in_handler && mirror_keeps_page())
        term_refresh();
    raw_active = 0;
    const char *p = restore_bytes;
    std::size_t n = restore_len;
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        n -= std::size_t(w);
    }
    tcsetattr(tty_fd, TCSADRAIN, &saved_termios);
}

int term_wait(int extra_fd, int timeout_ms) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pollfd fds[3];
        int n = 0, in_i = -1, extra_i = -1, sig_i = -1;
        if (term_input_fd() >= 0)
            fds[in_i = n++] = {term_input_fd(), POLLIN, 0};
        if (extra_fd >= 0)
            fds[extra_i = n++] = {extra_fd, POLLIN, 0};
        if (signal_pipe[0] >= 0)
            fds[sig_i = n++] = {signal_pipe[0], POLLIN, 0};
        int left = -1;
        if (timeout_ms >= 0)
            left = std::max(0, timeout_ms - ms_since(start));
        if (n == 0 && left < 0)
            return 0;
        in_wait = 1;
        handle_signals();
        int r = poll(fds, nfds_t(n), left);
        in_wait = 0;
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
                while (read(signal_pipe[0], drain, sizeof drain) > 0) {
                }
            }
        }
        if (mask)
            return mask;
        if (r == 0 || (timeout_ms >= 0 && ms_since(start) >= timeout_ms))
            return 0;
    }
}

void child_register(int pid) { child_pid = pid; }

void term_hangup() {
    kill_child();
    term_restore();
    host_exit(1);
}

} // namespace host
