// Child programs: a host executable at the mapped DOS path, run in a
// pseudo-terminal of 80x25 whose output goes into the console as a DOS
// program's would.  See README.md here for what a child inherits.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/pc_image.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

constexpr std::size_t MAX_COMMAND_LINE = 127;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The program's name as DOS shows it: the last component, upper case.
std::string shown_name(const char *path) {
    const char *start = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            start = p + 1;
    std::string s;
    for (const char *p = start; *p; ++p)
        s += upper(*p);
    return s.empty() ? std::string(path) : s;
}

void console_line(const std::string &text) {
    int row, col;
    cursor_get(0, row, col);
    if (col != 0)
        tty_write("\r\n", 2);
    tty_write(text.data(), text.size());
    tty_write("\r\n", 2);
}

int cannot_run(const char *path, const std::string &why) {
    console_line(shown_name(path) + ": " + why);
    return -1;
}

bool ends_with_ignoring_case(const std::string &s, const char *tail) {
    std::size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper(s[s.size() - n + i]) != tail[i])
            return false;
    return true;
}

bool write_all(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                poll(&pf, 1, 100);
                continue;
            }
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// What a terminal sends for an extended key, by scan code.
const char *vt_sequence(uint8_t scan) {
    switch (scan) {
    case 71: return "\x1b[H";
    case 72: return "\x1b[A";
    case 73: return "\x1b[5~";
    case 75: return "\x1b[D";
    case 77: return "\x1b[C";
    case 79: return "\x1b[F";
    case 80: return "\x1b[B";
    case 81: return "\x1b[6~";
    case 82: return "\x1b[2~";
    case 83: return "\x1b[3~";
    case 59: return "\x1bOP";
    case 60: return "\x1bOQ";
    case 61: return "\x1bOR";
    case 62: return "\x1bOS";
    case 63: return "\x1b[15~";
    case 64: return "\x1b[17~";
    case 65: return "\x1b[18~";
    case 66: return "\x1b[19~";
    case 67: return "\x1b[20~";
    case 68: return "\x1b[21~";
    case 133: return "\x1b[23~";
    case 134: return "\x1b[24~";
    default: return "";
    }
}

// The next key of the queue as terminal bytes.
std::string next_key_bytes() {
    uint8_t code = keys_pop();
    if (code != 0)
        return std::string(1, code == 8 ? char(0x7F) : char(code));
    if (!keys_pending())
        return {};
    return vt_sequence(keys_pop());
}

bool is_input_wait(long nr) {
    switch (nr) {
    case SYS_read:
    case SYS_readv:
    case SYS_pselect6:
    case SYS_ppoll:
    case SYS_epoll_pwait:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
        return true;
    default:
        return false;
    }
}

std::string read_small(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// Headless mode has the whole key script queued up front, so a key goes
// to the child only when a process of its session sits blocked waiting
// for input and the terminal holds none unread; keys meant for the
// program after the child stay queued, as in a PC's keyboard buffer.
//
// Returns 0 when no process waits, 1 when one sits in poll or select
// (which may only be its way of sleeping), 2 when one is blocked reading
// the terminal.
enum Wait { no_wait = 0, maybe_input = 1, reading_terminal = 2 };

Wait child_waits_for_input(pid_t session, int slave, const std::string &slave_name) {
    int queued = 0;
    if (ioctl(slave, FIONREAD, &queued) == 0 && queued > 0)
        return no_wait;
    DIR *d = opendir("/proc");
    if (!d)
        return no_wait;
    Wait waiting = no_wait;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string base = std::string("/proc/") + e->d_name;
        std::string stat = read_small(base + "/stat");
        std::size_t close_paren = stat.rfind(')');
        if (close_paren == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0, pgrp = 0, sid = 0;
        if (std::sscanf(stat.c_str() + close_paren + 1, " %c %d %d %d", &state, &ppid, &pgrp, &sid) != 4 || sid != session)
            continue;
        std::string call = read_small(base + "/syscall");
        char *end = nullptr;
        long nr = std::strtol(call.c_str(), &end, 10);
        if (end == call.c_str() || !is_input_wait(nr))
            continue;
        if (nr == SYS_read || nr == SYS_readv) {
            unsigned long fd = std::strtoul(end, nullptr, 16);
            char link[256];
            std::string fd_path = base + "/fd/" + std::to_string(fd);
            ssize_t n = readlink(fd_path.c_str(), link, sizeof link - 1);
            if (n <= 0 || std::string(link, std::size_t(n)) != slave_name)
                continue;
            waiting = reading_terminal;
            break;
        }
        waiting = maybe_input;
    }
    closedir(d);
    return waiting;
}

// A key written to the master reaches the slave's input queue a moment
// later; until it shows there (or, for a terminal in line mode, which
// counts only whole lines, a short while has passed) the child still
// looks as if it waited for one.
void settle(int slave) {
    for (int i = 0; i < 25; ++i) {
        int queued = 0;
        if (ioctl(slave, FIONREAD, &queued) != 0 || queued > 0)
            return;
        usleep(2000);
    }
}

// Reads what the child has written and shows it; false when nothing came.
bool pump_output(int master) {
    bool any = false;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            tty_write(buf, std::size_t(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any && mode() == Mode::terminal)
        term_refresh();
    return any;
}

} // namespace

} // namespace host

using namespace host;

extern "C" int sys_spawn_wait(const char *path, char *const argv[], char *const envp[]) {
    boot();
    if (!path || !*path)
        return -1;
    std::size_t line = std::strlen(path);
    if (argv && argv[0])
        for (int i = 1; argv[i]; ++i)
            line += 1 + std::strlen(argv[i]);
    if (line > MAX_COMMAND_LINE)
        return cannot_run(path, "command line too long");
    if (!ends_with_ignoring_case(path, ".EXE") && !ends_with_ignoring_case(path, ".COM"))
        return cannot_run(path, "not a .EXE or .COM program");
    std::string host_path;
    bool exists = false;
    if (!dos_resolve(path, host_path, exists) || !exists)
        return cannot_run(path, "file not found");
    // The child enters the directory by this descriptor, not by name, so a
    // link swapped in since cannot move it out of the drive.
    struct Cwd {
        int fd;
        ~Cwd() {
            if (fd >= 0)
                close(fd);
        }
    } cwd{dos_open_dir(".")};
    if (cwd.fd < 0)
        return cannot_run(path, "the current directory is gone");
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return cannot_run(path, "file not found");
    unsigned char head[4] = {0, 0, 0, 0};
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!read(fd, head, sizeof head);
        close(fd);
    }
    bool elf = std::memcmp(head, "\x7f" "ELF", 4) == 0;
    bool script = head[0] == '#' && head[1] == '!';
    bool mz = (head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M');
    if (mz || (!elf && !script && ends_with_ignoring_case(path, ".COM")))
        return cannot_run(path, "cannot run a DOS program on this host");
    if (!elf && !script)
        return cannot_run(path, "not a program for this host");
    if (!(st.st_mode & 0111) || access(host_path.c_str(), X_OK) != 0)
        return cannot_run(path, "not executable");

    // Everything the child needs is made before fork: after it, only
    // calls that are safe there.
    std::vector<char *> args;
    if (argv && argv[0]) {
        for (int i = 0; argv[i]; ++i)
            args.push_back(argv[i]);
    } else {
        args.push_back(const_cast<char *>(path));
    }
    args.push_back(nullptr);
    char *no_env[] = {nullptr};
    char *const *env = envp ? envp : no_env;
    int image = mem_fd();

    int master = -1, slave = -1;
    struct winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return cannot_run(path, std::string("no pseudo-terminal: ") + std::strerror(errno));
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    struct termios tio;
    if (tcgetattr(slave, &tio) == 0) {
        tio.c_oflag |= OPOST | ONLCR;
        tcsetattr(slave, TCSANOW, &tio);
    }
    char slave_name_buf[128] = "";
    if (ttyname_r(slave, slave_name_buf, sizeof slave_name_buf) != 0)
        slave_name_buf[0] = '\0';
    std::string slave_name = slave_name_buf;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(master);
        close(slave);
        return cannot_run(path, std::string("cannot start: ") + std::strerror(errno));
    }

    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(master);
        close(slave);
        close(report[0]);
        close(report[1]);
        return cannot_run(path, std::string("cannot start: ") + std::strerror(e));
    }
    if (pid == 0) {
        // Before any dup2 below can take the descriptor's number.
        int e = fchdir(cwd.fd) == 0 ? 0 : errno;
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        for (int i = 0; i < 3; ++i)
            fcntl(i, F_SETFD, 0);
        // The image goes to PC_IMAGE_FD; the report pipe sits just above it
        // and closes itself on a successful exec.
        int img = fcntl(image, F_DUPFD, 10);
        int rep = fcntl(report[1], F_DUPFD, 10);
        dup2(img, PC_IMAGE_FD);
        dup2(rep, PC_IMAGE_FD + 1);
        fcntl(PC_IMAGE_FD + 1, F_SETFD, FD_CLOEXEC);
        if (syscall(SYS_close_range, PC_IMAGE_FD + 2, ~0U, 0) != 0)
            for (int i = PC_IMAGE_FD + 2; i < 65536; ++i)
                close(i);
        struct sigaction dfl{};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (e == 0) {
            execve(host_path.c_str(), args.data(), env);
            e = errno;
        }
        (void)!write(PC_IMAGE_FD + 1, &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int exec_error = 0;
    ssize_t got;
    do
        got = read(report[0], &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == ssize_t(sizeof exec_error)) {
        waitpid(pid, nullptr, 0);
        close(master);
        close(slave);
        return cannot_run(path, std::string("cannot start: ") + std::strerror(exec_error));
    }

    child_register(pid);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here, so the child's end never shows on the
    // master; its pidfd does.  One epoll set holds both, so the terminal
    // wait sleeps until output, a key or the end, with no wake-ups between.
    int ends = int(syscall(SYS_pidfd_open, pid, 0));
    int waits = epoll_create1(EPOLL_CLOEXEC);
    if (waits >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        epoll_ctl(waits, EPOLL_CTL_ADD, master, &ev);
        if (ends >= 0)
            epoll_ctl(waits, EPOLL_CTL_ADD, ends, &ev);
    }
    int wait_fd = waits >= 0 ? waits : master;
    int wait_ms = waits >= 0 && ends >= 0 ? -1 : 20;
    int status = 0;
    bool reaped = false;
    int starved_polls = 0;
    for (;;) {
        pump_output(master);
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR)
            break;
        if (mode() == Mode::terminal && !keys_redirected()) {
            if (term_wait(wait_fd, wait_ms) & 1) {
                uint8_t buf[256];
                std::size_t n;
                while ((n = term_read_raw(buf, sizeof buf)) > 0)
                    write_all(master, reinterpret_cast<char *>(buf), n);
            }
        } else {
            // Keys from a redirected input come as the script's do, read
            // as they are wanted (a pipe may still be writing them).
            bool input_open = keys_redirected() && (keys_pending() || redirected_read(false));
            Wait w = child_waits_for_input(pid, slave, slave_name);
            if (w != no_wait && keys_pending()) {
                std::string k = next_key_bytes();
                write_all(master, k.data(), k.size());
                settle(slave);
            }
            // A child reading the terminal with the script used up would
            // wait for ever: it ends, and the test hears of it as the
            // program would.
            starved_polls = w == reading_terminal && !keys_pending() && !input_open ? starved_polls + 1 : 0;
            if (starved_polls >= 50) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                close(slave);
                pump_output(master);
                close(master);
                child_register(0);
                if (waits >= 0)
                    close(waits);
                if (ends >= 0)
                    close(ends);
                if (keys_redirected())
                    redirected_keys_exhausted();
                throw KeysExhausted{};
            }
            if (mode() == Mode::terminal && term_attached()) {
                term_wait(wait_fd, 10);
            } else {
                pollfd pf{master, POLLIN, 0};
                poll(&pf, 1, 10);
            }
        }
    }
    if (waits >= 0)
        close(waits);
    if (ends >= 0)
        close(ends);
    // Whatever the child wrote before it ended is still to be shown; with
    // our end of the slave closed the read ends once it is all taken.
    close(slave);
    pump_output(master);
    close(master);
    child_register(0);

    if (!reaped)
        return cannot_run(path, "its exit code was lost");
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        console_line(shown_name(path) + ": ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")");
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
