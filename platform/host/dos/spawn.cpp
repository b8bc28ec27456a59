// Child programs: a host executable at the mapped DOS path, run in a
// pseudo-terminal of 80x25 whose output goes into the console as a DOS
// program's would.  See README.md here for what a child inherits.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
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
#include <string_view>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/dos/fault_points.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/pc_image.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"

namespace host {

namespace {

constexpr std::size_t MAX_COMMAND_LINE = 127;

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

// What the spawn module keeps between children.
struct Spawn {
    // What the host has to say about its children, which the DOS build has
    // no words for: kept off the page, so that the screens of both builds
    // stay the same, and said on standard error once the terminal is given
    // back.
    std::vector<std::string> notes;
};
Spawn spawned;

void note(const char *path, const std::string &what) { spawned.notes.push_back(shown_name(path) + ": " + what); }

int cannot_run(const char *path, const std::string &why) {
    note(path, why);
    return -1;
}

bool ends_with_ignoring_case(const std::string &s, const char *tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && same_ignoring_case(std::string_view(s).substr(s.size() - n), tail);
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

// Whether the child's terminal holds input that a read would return now
// (in line mode, a whole line).  A key written to the master reaches the
// slave a moment later, through the kernel's work queue; poll takes in
// what is on its way before it answers (FIONREAD does not), so a key just
// handed over already counts.
bool terminal_has_input(int slave) {
    pollfd p{slave, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// The whole key script may be queued up front, so a key goes to the child
// only when a process of its session sits blocked waiting for input and
// the terminal holds none unread; keys meant for the program after the
// child stay queued, as in a PC's keyboard buffer.  The kernel tells no
// one when a process starts to wait on a terminal, so its state is looked
// up in /proc.
//
// Returns 0 when no process waits, 1 when one sits in poll or select
// (which may only be its way of sleeping), 2 when one is blocked reading
// the terminal.
enum Wait { no_wait = 0, maybe_input = 1, reading_terminal = 2 };

Wait child_waits_for_input(pid_t session, int slave, const std::string &slave_name) {
    if (terminal_has_input(slave))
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

// Reads what the child has written and shows it; false when nothing came.
// Each read follows a poll that found output waiting, so that no read
// blocks even where the master could not be made non-blocking: the wait
// for the child must come back to see a hang-up or a termination.
bool pump_output(int master) {
    bool any = false;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            tty_write(buf, std::size_t(n));
            redirected_echo(buf, std::size_t(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any)
        key_source().draw();
    return any;
}

// A key handed to a child: its codes in the queue, and the bytes its
// terminal holds for it until they are read.
struct HandedKey {
    std::vector<uint8_t> codes;
    std::string held;
};

// A child program from its check to its end: where it runs, its
// pseudo-terminal, the process, and what the wait sleeps on.
struct Child {
    Fd file;   // the program file the walk reached; what is started
    bool script = false;
    Fd cwd;    // the directory it enters
    Fd master;
    Fd slave;  // held open here, so the child's end never shows on the master
    std::string slave_name;
    pid_t pid = -1;
    bool started = false; // registered, its output shown
    Fd ends;   // pidfd
    Fd waits;  // epoll set of the master and the pidfd
    int status = 0;
    // The keys handed over since the last one the terminal acted on.
    std::vector<HandedKey> handed;
};

// Why the program at `path` cannot run here, "" when it can; keeps the
// program file and the current directory as descriptors the drive's walk
// reached.  The child is started from that very file and enters that very
// directory, so a link swapped in at either name since cannot lead out of
// the drive.
std::string check_program(const char *path, char *const argv[], Child &c) {
    std::size_t line = std::strlen(path);
    if (argv && argv[0])
        for (int i = 1; argv[i]; ++i)
            line += 1 + std::strlen(argv[i]);
    if (line > MAX_COMMAND_LINE)
        return "command line too long";
    if (!ends_with_ignoring_case(path, ".EXE") && !ends_with_ignoring_case(path, ".COM"))
        return "not a .EXE or .COM program";
    c.file = Fd(dos_open(path, Open::read));
    if (!c.file)
        return errno == EACCES ? "not executable" : "file not found";
    c.cwd = Fd(dos_open_dir("."));
    if (!c.cwd)
        return "the current directory is gone";
    struct stat st;
    if (fstat(c.file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return "file not found";
    unsigned char head[4] = {0, 0, 0, 0};
    (void)!pread(c.file.get(), head, sizeof head, 0);
    bool elf = std::memcmp(head, "\x7f" "ELF", 4) == 0;
    c.script = head[0] == '#' && head[1] == '!';
    bool mz = (head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M');
    if (mz || (!elf && !c.script && ends_with_ignoring_case(path, ".COM")))
        return "cannot run a DOS program on this host";
    if (!elf && !c.script)
        return "not a program for this host";
    if (!(st.st_mode & 0111))
        return "not executable";
    return {};
}

// An 80x25 pseudo-terminal that turns newlines into CR LF as the console
// wants them; "" or why there is none.
std::string open_terminal(Child &c) {
    int master = -1, slave = -1;
    struct winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return std::string("no pseudo-terminal: ") + std::strerror(errno);
    c.master = Fd(master);
    c.slave = Fd(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // A master left blocking (this call failed) only costs the writes of
    // keys their wait: every read of it is polled first.
    if (file_operation())
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    struct termios tio;
    if (tcgetattr(slave, &tio) == 0) {
        tio.c_oflag |= OPOST | ONLCR;
        tcsetattr(slave, TCSANOW, &tio);
    }
    char name[128] = "";
    if (ttyname_r(slave, name, sizeof name) != 0)
        name[0] = '\0';
    c.slave_name = name;
    return {};
}

// The child's side of the fork: its terminal, the image, default signals,
// then the program.  Only calls that are safe after fork; `report` hears
// why the exec failed.
[[noreturn]] void exec_child(const Child &c, char *const args[], char *const env[], int image, int report, pid_t parent) {
    // The child dies with the program however the program ends, SIGKILL
    // included; a parent gone before this call is seen in getppid.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    // Before any dup2 below can take the descriptor's number.
    int e = fchdir(c.cwd.get()) == 0 ? 0 : errno;
    setsid();
    ioctl(c.slave.get(), TIOCSCTTY, 0);
    // The image goes to PC_IMAGE_FD; the report pipe sits just above it
    // and closes itself on a successful exec.  The program file sits
    // above that: a script's interpreter opens it again as /dev/fd/N, so
    // for a script it stays open across the exec.
    int img = fcntl(image, F_DUPFD, 10);
    int rep = fcntl(report, F_DUPFD, 10);
    int prog = fcntl(c.file.get(), F_DUPFD, 10);
    for (int i = 0; i < 3; ++i) {
        dup2(c.slave.get(), i);
        fcntl(i, F_SETFD, 0);
    }
    dup2(img, PC_IMAGE_FD);
    dup2(rep, PC_IMAGE_FD + 1);
    dup2(prog, PC_IMAGE_FD + 2);
    fcntl(PC_IMAGE_FD + 1, F_SETFD, FD_CLOEXEC);
    fcntl(PC_IMAGE_FD + 2, F_SETFD, c.script ? 0 : FD_CLOEXEC);
    if (syscall(SYS_close_range, PC_IMAGE_FD + 3, ~0U, 0) != 0)
        for (int i = PC_IMAGE_FD + 3; i < 65536; ++i)
            close(i);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (e == 0) {
        syscall(SYS_execveat, PC_IMAGE_FD + 2, "", args, env, AT_EMPTY_PATH);
        e = errno;
    }
    (void)!write(PC_IMAGE_FD + 1, &e, sizeof e);
    _exit(127);
}

// Forks and runs the program; "" once it runs, else why it did not start.
std::string start(Child &c, const char *path, char *const argv[], char *const envp[]) {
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
    if (image < 0)
        return std::string("cannot start: ") + std::strerror(errno);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return std::string("cannot start: ") + std::strerror(errno);
    Fd heard(report[0]);
    Fd told(report[1]);
    pid_t parent = getpid();
    c.pid = fork();
    if (c.pid < 0)
        return std::string("cannot start: ") + std::strerror(errno);
    if (c.pid == 0)
        exec_child(c, args.data(), env, image, told.get(), parent);
    // Only the end of the child's copy tells that its exec succeeded: with
    // ours still open the read below would never end, so a close that
    // failed stops the start instead.
    if (!file_operation() || close(told.release()) != 0) {
        std::string why = std::strerror(errno);
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        return "cannot start: " + why;
    }
    int exec_error = 0;
    ssize_t got;
    do
        got = read(heard.get(), &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof exec_error)) {
        waitpid(c.pid, nullptr, 0);
        if (exec_error == EACCES)
            return "not executable";
        return std::string("cannot start: ") + std::strerror(exec_error);
    }
    c.started = true;
    child_register(c.pid);
    // One epoll set holds the master and the pidfd, so the terminal wait
    // sleeps until output, a key or the end, with no wake-ups between.
    c.ends = Fd(int(syscall(SYS_pidfd_open, c.pid, 0)));
    c.waits = Fd(epoll_create1(EPOLL_CLOEXEC));
    if (c.waits) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        epoll_ctl(c.waits.get(), EPOLL_CTL_ADD, c.master.get(), &ev);
        if (c.ends)
            epoll_ctl(c.waits.get(), EPOLL_CTL_ADD, c.ends.get(), &ev);
    }
    return {};
}

// What the child's terminal, in the modes `t`, holds of `bytes` until they
// are read: the bytes as sent, with CR and NL turned as ICRNL and INLCR
// turn them.  False where it keeps no such copy: for a byte it acts on (a
// signal, flow control, line editing) or drops or changes for good.
bool held_form(const termios &t, const std::string &bytes, std::string &held) {
    auto is = [&t](int which, unsigned char b) { return t.c_cc[which] != _POSIX_VDISABLE && t.c_cc[which] == b; };
    bool line = t.c_lflag & ICANON;
    held.clear();
    for (unsigned char b : bytes) {
        if ((t.c_lflag & ISIG) && (is(VINTR, b) || is(VQUIT, b) || is(VSUSP, b)))
            return false;
        if ((t.c_iflag & IXON) && (is(VSTART, b) || is(VSTOP, b)))
            return false;
        if (line && (is(VERASE, b) || is(VKILL, b) || is(VEOF, b) || is(VEOL, b) || is(VEOL2, b) ||
                     is(VWERASE, b) || is(VLNEXT, b) || is(VREPRINT, b)))
            return false;
        if ((b >= 0x80 && (t.c_iflag & ISTRIP)) || (b == 0xFF && (t.c_iflag & PARMRK)) ||
            (b >= 'A' && b <= 'Z' && (t.c_iflag & IUCLC)) || (b == '\r' && (t.c_iflag & IGNCR)))
            return false;
        if (b == '\r' && (t.c_iflag & ICRNL))
            b = '\n';
        else if (b == '\n' && (t.c_iflag & INLCR))
            b = '\r';
        held += char(b);
    }
    return true;
}

// Hands a queued key to the child when it waits for one; keys that come
// meanwhile are taken in by the key source first.  A process waiting in
// poll or select gets keys too: that may be a key check, or a read with a
// time-out (a shell's read -t), or only its way of sleeping, which its
// end tells apart (take_back_unread).  False when the child sits reading
// the terminal with no key left to come.
bool pass_queued_key(Child &c) {
    bool more_to_come = key_source().take_in_for_child(c.master.get());
    if (!keys_pending() && more_to_come)
        return true;
    Wait w = child_waits_for_input(c.pid, c.slave.get(), c.slave_name);
    if (w != no_wait && keys_pending()) {
        std::size_t codes = 0;
        std::string k = keys_sent(codes);
        HandedKey handed{std::vector<uint8_t>(codes), {}};
        struct termios t;
        bool held = tcgetattr(c.slave.get(), &t) == 0 && held_form(t, k, handed.held);
        for (uint8_t &code : handed.codes)
            code = keys_pop();
        write_all(c.master.get(), k.data(), k.size());
        // A key the terminal acted on is the child's, and so is all that
        // came before it: what is left can no longer be told apart.
        if (!held)
            c.handed.clear();
        else if (!handed.held.empty())
            c.handed.push_back(std::move(handed));
    }
    return !(w == reading_terminal && !keys_pending() && !more_to_come);
}

// Once the child has ended: the keys it was handed and never read go back
// to the front of the queue, for the program's next question, as a PC's
// keyboard buffer keeps what a program did not take.  What its terminal
// still holds is the tail of what was handed over, in the form the
// terminal holds it; a key the child read part of is its own.
void take_back_unread(Child &c) {
    if (c.handed.empty())
        return;
    struct termios t;
    if (tcgetattr(c.slave.get(), &t) == 0) {
        // Out of line mode what a line holds can be read before its end.
        t.c_lflag &= ~tcflag_t(ICANON);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(c.slave.get(), TCSANOW, &t);
    }
    std::string left;
    char buf[256];
    for (;;) {
        pollfd p{c.slave.get(), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        ssize_t n = read(c.slave.get(), buf, sizeof buf);
        if (n <= 0)
            break;
        left.append(buf, std::size_t(n));
    }
    std::vector<uint8_t> back;
    std::size_t end = left.size();
    for (auto key = c.handed.rbegin(); key != c.handed.rend(); ++key) {
        const std::string &held = key->held;
        if (held.size() > end || left.compare(end - held.size(), held.size(), held) != 0)
            break;
        end -= held.size();
        back.insert(back.begin(), key->codes.begin(), key->codes.end());
    }
    keys_push_front(back);
}

// Sleeps until the child writes or ends, or a key comes; while keys wait
// for the child to ask, only a short while between looks.
void pause_child_wait(const Child &c) {
    int fd = c.waits ? c.waits.get() : c.master.get();
    bool soon = keys_pending() || keys_unfinished() || !c.waits || !c.ends;
    key_source().sleep_beside_child(fd, soon);
}

enum class Ending { exited, lost, starved, hung_up };

// Shows the child's output and feeds it keys until it ends.
Ending wait_child(Child &c) {
    int starved_polls = 0;
    for (;;) {
        pump_output(c.master.get());
        if (term_ending()) {
            children_end();
            return Ending::hung_up;
        }
        pid_t r = waitpid(c.pid, &c.status, WNOHANG);
        if (r == c.pid)
            return Ending::exited;
        if (r < 0 && errno != EINTR)
            return Ending::lost;
        // A child reading the terminal with the script used up would
        // wait for ever: it ends, and the test hears of it as the
        // program would.
        starved_polls = pass_queued_key(c) ? 0 : starved_polls + 1;
        if (starved_polls >= 50) {
            kill(-c.pid, SIGKILL);
            kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            return Ending::starved;
        }
        pause_child_wait(c);
    }
}

// The one way out of a run, however far it got: whatever the child wrote
// before it ended is still to be shown (with our end of the slave closed
// the read ends once it is all taken), then every descriptor goes.
void finish(Child &c) {
    c.waits.reset();
    c.ends.reset();
    c.slave.reset();
    if (c.started) {
        pump_output(c.master.get());
        child_register(0);
    }
    orphans_reap();
    c.master.reset();
    c.cwd.reset();
}

} // namespace

std::vector<std::string> spawn_notes() {
    std::vector<std::string> said;
    said.swap(spawned.notes);
    return said;
}

void spawn_notes_flush() {
    for (const std::string &n : spawn_notes()) {
        redirected_line_start();
        std::string line = "lwsetup: " + n + "\n";
        write_all(STDERR_FILENO, line.data(), line.size());
    }
}

} // namespace host

using namespace host;

extern "C" int sys_spawn_wait(const char *path, char *const argv[], char *const envp[]) {
    if (!path || !*path)
        return -1;
    Child c;
    std::string why = check_program(path, argv, c);
    if (why.empty())
        why = open_terminal(c);
    if (why.empty())
        why = start(c, path, argv, envp);
    term_child_wait(true);
    Ending ending = why.empty() ? wait_child(c) : Ending::lost;
    if (ending == Ending::exited)
        take_back_unread(c);
    finish(c);
    term_child_wait(false);
    if (!why.empty())
        return cannot_run(path, why);
    if (ending == Ending::starved)
        key_source().keys_exhausted();
    if (ending == Ending::lost)
        return cannot_run(path, "its exit code was lost");
    if (WIFSIGNALED(c.status)) {
        int sig = WTERMSIG(c.status);
        note(path, "ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")");
        return 128 + sig;
    }
    return WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1;
}
