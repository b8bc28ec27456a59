// Taking over a real terminal and giving it back, in a child process on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal/terminal.h"
#include "fixture.h"

namespace {

struct PtyRun {
    int status = -1;
    std::string screen; // what the child sent to the terminal
    std::string error;  // its standard error
    termios before{}, after{};
};

struct PtySetup {
    const char *term = "xterm";
    bool stdin_tty = true;
    bool stdout_tty = true;
    const char *no_color = nullptr;
    int rows = 25, cols = 80;
};

// The child's exit code when `body` waited for a key that never came.
constexpr int KEYS_RAN_OUT = 125;

// Runs `body` in a child whose terminal is a fresh pseudo-terminal.  Once
// the child has sent `cue`, `act` runs in the parent (with the child's pid
// and the terminal's master side).
PtyRun run_on_pty(const PtySetup &setup, const std::function<int()> &body, const std::string &cue = "",
               const std::function<void(pid_t, int, int)> &act = {}) {
    PtyRun run;
    int master, slave;
    winsize ws{};
    ws.ws_row = uint16_t(setup.rows);
    ws.ws_col = uint16_t(setup.cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return run;
    tcgetattr(slave, &run.before);
    int err[2];
    if (pipe(err) != 0)
        return run;
    // What this process has buffered would otherwise be written again by
    // the child, onto its terminal, when its stdio is flushed.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(setup.stdin_tty ? slave : null, 0);
        dup2(setup.stdout_tty ? slave : null, 1);
        dup2(err[1], 2);
        close(master);
        if (setup.term)
            setenv("TERM", setup.term, 1);
        else
            unsetenv("TERM");
        if (setup.no_color)
            setenv("NO_COLOR", setup.no_color, 1);
        else
            unsetenv("NO_COLOR");
        unsetenv("LWSETUP_SPEAKER_WAV");
        host::headless_start({});
        int code = 0;
        host::HeadlessEnd end = host::headless_run([&] { code = body(); });
        _exit(end.exited ? end.code : end.returned ? code : KEYS_RAN_OUT);
    }
    close(err[1]);
    fcntl(master, F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    bool acted = !act;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pollfd p[2] = {{master, POLLIN, 0}, {err[0], POLLIN, 0}};
        poll(p, 2, 20);
        run.screen += lwtest::read_available(master);
        run.error += lwtest::read_available(err[0]);
        if (!acted && run.screen.find(cue) != std::string::npos) {
            acted = true;
            act(pid, master, slave);
        }
        if (waitpid(pid, &run.status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.status, 0);
            break;
        }
    }
    run.screen += lwtest::read_available(master);
    run.error += lwtest::read_available(err[0]);
    tcgetattr(slave, &run.after);
    close(master);
    close(slave);
    close(err[0]);
    return run;
}

int exit_code(const PtyRun &r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

bool same(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

const std::string xterm_enter = "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=";
const std::string xterm_leave = "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[2 q\x1b[?1l\x1b>\x1b[?1049l\x1b[23;0;0t";

int boot_only() {
    host::term_boot();
    return 0;
}

// Every test here runs its child on a pseudo-terminal.
class TerminalBoot : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = lwtest::no_pty(); !why.empty())
            GTEST_SKIP() << why;
    }
};

struct Refusal {
    const char *name;
    PtySetup setup;
    const char *message;
};

TEST_F(TerminalBoot, RefusesWithOneLineAndDrawsNothing) {
    const Refusal cases[] = {
        {"stdout", {"xterm", true, false}, "lwsetup: standard output is not a terminal\n"},
        {"no TERM", {nullptr}, "lwsetup: TERM is not set, so the terminal's type is unknown\n"},
        {"empty TERM", {""}, "lwsetup: TERM is not set, so the terminal's type is unknown\n"},
        {"dumb", {"dumb"}, "lwsetup: terminal type 'dumb' cannot place the cursor\n"},
        {"unknown", {"no-such-term"}, "lwsetup: terminal type 'no-such-term' is not known to terminfo\n"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun r = run_on_pty(c.setup, boot_only);
        EXPECT_EQ(exit_code(r), 1);
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(r.screen, "");
        EXPECT_TRUE(same(r.before, r.after));
    }
}

// With the keys from a redirected input the terminal taken is standard
// output's, raw but for Ctrl+C, which still stops the program there.
TEST_F(TerminalBoot, RawModeThenEverythingGivenBack) {
    for (bool keys_typed : {true, false}) {
        SCOPED_TRACE(keys_typed ? "keys from the terminal" : "keys redirected");
        PtyRun r = run_on_pty({"xterm", keys_typed, true}, [keys_typed] {
            host::term_boot();
            termios t;
            tcgetattr(1, &t);
            bool raw = !(t.c_lflag & (ICANON | ECHO)) && !(t.c_iflag & (IXON | ICRNL)) &&
                       bool(t.c_lflag & ISIG) != keys_typed && (host::term_input_fd() == 0) == keys_typed;
            host::term_restore();
            host::term_restore();
            return raw ? 0 : 3;
        });
        EXPECT_EQ(exit_code(r), 0);
        EXPECT_EQ(r.screen, xterm_enter + xterm_leave);
        EXPECT_TRUE(same(r.before, r.after));
        EXPECT_EQ(r.error, "");
    }
}

// A terminal without an alternate screen keeps the page after the program,
// as the PC does, so the last of it is sent before the terminal is given
// back; with an alternate screen it is not needed.
TEST_F(TerminalBoot, LastPageShownWhereNoAlternateScreen) {
    for (const char *term : {"vt100", "xterm"}) {
        SCOPED_TRACE(term);
        PtySetup setup;
        setup.term = term;
        PtyRun r = run_on_pty(setup, [] {
            host::term_boot();
            host::mirror_refresh();
            con_set_attr(0x70);
            con_printf("Goodbye");
            host::term_restore();
            return 0;
        });
        EXPECT_EQ(exit_code(r), 0);
        bool shown = r.screen.find("Goodbye") != std::string::npos;
        EXPECT_EQ(shown, std::string(term) == "vt100");
        // The VT100's entry asks for padding after its attributes, sent as
        // NUL bytes at the terminal's speed; an emulator needs none.
        EXPECT_EQ(r.screen.find('\0'), std::string::npos);
    }
}

TEST_F(TerminalBoot, ColourFromTerminfoAndNoColor) {
    struct Case {
        PtySetup setup;
        int colour;
    } cases[] = {
        {{"xterm-256color"}, 1},
        {{"linux"}, 1},
        {{"vt100"}, 0},
        {{"xterm-256color", true, true, "1"}, 0},
        {{"xterm-256color", true, true, ""}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setup.term) + (c.setup.no_color ? " NO_COLOR" : ""));
        PtyRun r = run_on_pty(c.setup, [] {
            host::term_boot();
            bool colour = host::mirror_has_colour();
            host::term_restore();
            return colour ? 1 : 0;
        });
        EXPECT_EQ(exit_code(r), c.colour);
        EXPECT_TRUE(same(r.before, r.after));
    }
}

// A hang-up or termination ends the program with code 1, the terminal
// given back and the running child ended, whether it comes while the
// program waits for a key or while it works.
TEST_F(TerminalBoot, HangUpAndTerminationRestoreAndEndTheChild) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (int sig : {SIGTERM, SIGHUP}) {
        for (bool waiting : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (waiting ? " waiting" : " working"));
            int report[2];
            ASSERT_EQ(pipe(report), 0);
            bool raw_while_running = false;
            PtyRun r = run_on_pty(
                {},
                [&] {
                    pid_t grandchild = fork();
                    if (grandchild == 0) {
                        pause();
                        _exit(0);
                    }
                    (void)!write(report[1], &grandchild, sizeof grandchild);
                    host::term_boot();
                    host::child_register(grandchild);
                    volatile unsigned long work = 0;
                    if (waiting)
                        host::term_wait(-1, -1);
                    else
                        for (;;)
                            work = work + 1;
                    return 9;
                },
                xterm_enter,
                [&](pid_t pid, int, int slave) {
                    termios t;
                    tcgetattr(slave, &t);
                    raw_while_running = !(t.c_lflag & (ICANON | ECHO | ISIG));
                    kill(pid, sig);
                });
            // Only the child may keep the write end: had it never run,
            // the read must end rather than wait for this process.
            close(report[1]);
            pid_t grandchild = 0;
            ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
            close(report[0]);
            // Killed, and waited for by the program itself (it is the
            // subreaper of what its children leave) or left to us.
            int gstatus = 0;
            if (waitpid(grandchild, &gstatus, 0) == grandchild)
                EXPECT_TRUE(WIFSIGNALED(gstatus));
            else
                EXPECT_EQ(kill(grandchild, 0), -1);
            EXPECT_TRUE(raw_while_running);
            EXPECT_EQ(exit_code(r), 1);
            EXPECT_TRUE(r.screen.size() >= xterm_leave.size() &&
                        r.screen.compare(r.screen.size() - xterm_leave.size(), std::string::npos, xterm_leave) == 0);
            EXPECT_TRUE(same(r.before, r.after));
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Every change of size is seen while the program waits for a key: too
// small gives the notice, large enough again the whole page.
TEST_F(TerminalBoot, ResizesAreSeenWhileWaiting) {
    std::string seen;
    PtyRun r = run_on_pty(
        {},
        [] {
            host::term_boot();
            host::mirror_refresh();
            int woke = host::term_wait(-1, 5000);
            return woke == 1 ? 0 : 4;
        },
        xterm_enter,
        [&seen](pid_t, int master, int) {
            auto resize_and_await = [&](int rows, int cols, const std::string &sign) {
                winsize ws{};
                ws.ws_row = uint16_t(rows);
                ws.ws_col = uint16_t(cols);
                ioctl(master, TIOCSWINSZ, &ws);
                std::string got;
                for (int i = 0; i < 300 && got.find(sign) == std::string::npos; ++i) {
                    usleep(10000);
                    got += lwtest::read_available(master);
                }
                seen += got + "|";
            };
            resize_and_await(20, 60, "(this one is 60x20)");
            resize_and_await(24, 100, "(this one is 100x24)");
            resize_and_await(25, 80, "\x1b[2J");
            (void)!write(master, "x", 1);
        });
    EXPECT_EQ(exit_code(r), 0);
    std::size_t small = seen.find("lwsetup needs an 80x25 terminal (this one is 60x20)");
    std::size_t wide = seen.find("(this one is 100x24)");
    std::size_t again = seen.rfind("\x1b[2J");
    EXPECT_NE(small, std::string::npos);
    EXPECT_NE(wide, std::string::npos);
    EXPECT_TRUE(again != std::string::npos && again > wide);
}

// Back from a stop (the shell had the terminal meanwhile): raw mode and
// the whole page again.
TEST_F(TerminalBoot, ContinuedAfterAStopTakesTheTerminalAgain) {
    bool raw_again = false;
    std::string after;
    PtyRun r = run_on_pty(
        {},
        [] {
            host::term_boot();
            host::mirror_refresh();
            int woke = host::term_wait(-1, 5000);
            host::term_restore();
            return woke == 1 ? 0 : 4;
        },
        "\x1b[2J",
        [&](pid_t pid, int master, int slave) {
            termios cooked;
            tcgetattr(slave, &cooked);
            cooked.c_lflag |= ICANON | ECHO | ISIG;
            tcsetattr(slave, TCSANOW, &cooked);
            kill(pid, SIGCONT);
            // What is read here may begin with the rest of the first page.
            auto redrawn = [&] {
                std::size_t enter = after.find(xterm_enter);
                return enter != std::string::npos && after.find("\x1b[2J", enter) != std::string::npos;
            };
            for (int i = 0; i < 300 && !redrawn(); ++i) {
                usleep(10000);
                after += lwtest::read_available(master);
            }
            termios now;
            tcgetattr(slave, &now);
            raw_again = !(now.c_lflag & (ICANON | ECHO | ISIG));
            (void)!write(master, "x", 1);
        });
    EXPECT_EQ(exit_code(r), 0);
    EXPECT_TRUE(raw_again);
    std::size_t enter = after.find(xterm_enter);
    ASSERT_NE(enter, std::string::npos);
    EXPECT_NE(after.find("\x1b[2J", enter), std::string::npos);
}

TEST_F(TerminalBoot, TerminalGoneEndsTheRun) {
    PtyRun r = run_on_pty(
        {},
        []() -> int {
            host::term_boot();
            for (;;)
                host::keys_fill(-1);
        },
        xterm_enter, [](pid_t, int master, int) {
            // The master side closed: the terminal has hung up.
            int null = open("/dev/null", O_RDONLY);
            dup2(null, master);
            close(null);
        });
    EXPECT_EQ(exit_code(r), 1);
}

} // namespace
