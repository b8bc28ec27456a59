#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

std::string child_program() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    return (fs::path(self).parent_path() / "lwchild").string();
}

// C: holds BBS with the test child installed as EPPPDD.EXE.
struct Spawn : ::testing::Test {
    lwtest::Tree tree;
    std::string root = tree.root;
    void SetUp() override {
        fs::create_directories(root + "/bbs/sub");
        fs::copy_file(child_program(), root + "/bbs/EPPPDD.EXE");
        restart();
    }
    void restart() {
        host::HeadlessOptions o;
        o.drives = {{'C', root}};
        o.start_dir = "BBS";
        host::headless_start(o);
    }
    void put(const std::string &rel, const std::string &bytes, mode_t mode) {
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
        chmod((root + "/" + rel).c_str(), mode);
    }
    int run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<char *> a, e;
        for (auto &s : args)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (auto &s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        return sys_spawn_wait(a[0], a.data(), e.data());
    }
    // The page as lines without their trailing blanks.
    std::vector<std::string> screen() {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) {
            std::string s = host::headless_row(r);
            s.erase(s.find_last_not_of(' ') + 1);
            rows.push_back(s);
        }
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
    bool shows(const std::string &line) {
        for (auto &r : screen())
            if (r == line)
                return true;
        return false;
    }
};

TEST_F(Spawn, ChildSeesItsArgumentsEnvironmentAndDirectory) {
    ASSERT_EQ(sys_chdir("C:\\BBS\\SUB"), 0);
    con_printf("Dialing your provider...\r\n\r\n");
    int r = run({"C:\\BBS\\EPPPDD.EXE", "report", "", "0x60"}, {"PATH=C:\\DOS", "PROMPT=$P$G"});
    con_printf("after");
    EXPECT_EQ(r, 0);
    std::vector<std::string> want = {
        "Dialing your provider...",
        "",
        "argc=4",
        "argv[0]=<C:\\BBS\\EPPPDD.EXE>",
        "argv[1]=<report>",
        "argv[2]=<>",
        "argv[3]=<0x60>",
        "env=<PATH=C:\\DOS>",
        "env=<PROMPT=$P$G>",
        "cwd=" + fs::canonical(root).string() + "/bbs/sub",
        "fds=0,1,2,3",
        "size=80x25 tty=1",
        "after",
    };
    EXPECT_EQ(screen(), want);
}

TEST_F(Spawn, ReturnsTheExitCode) {
    for (int code : {0, 7, 255, 256 + 3}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "exit", std::to_string(code)}), code & 0xFF);
    }
    put("bbs/run.com", "#!/bin/sh\necho \"script $1\"\nexit 7\n", 0755);
    EXPECT_EQ(run({"c:\\bbs\\RUN.COM", "hello"}), 7);
    EXPECT_TRUE(shows("script hello"));
}

TEST_F(Spawn, ReportsWhatCannotStart) {
    put("bbs/plain.exe", "#!/bin/sh\nexit 0\n", 0644);
    put("bbs/dos.exe", std::string("MZ\x90\0\3\0\0\0", 8), 0755);
    put("bbs/TERMIN.COM", std::string("\xb8\x00\x4c\xcd\x21", 5), 0755);
    put("bbs/data.exe", "just text", 0755);
    put("bbs/script.bat", "#!/bin/sh\nexit 0\n", 0755);
    fs::create_directory(root + "/bbs/dir.exe");
    std::string base = "C:\\BBS\\EPPPDD.EXE exit 0 "; // 25 characters
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"C:\\BBS\\NOSUCH.EXE"}, "NOSUCH.EXE: file not found"},
        {{"C:\\NOSUCH\\EPPPDD.EXE"}, "EPPPDD.EXE: file not found"},
        {{"C:\\BBS\\DIR.EXE"}, "DIR.EXE: file not found"},
        {{"E:\\EPPPDD.EXE"}, "EPPPDD.EXE: file not found"},
        {{"C:\\BBS\\PLAIN.EXE"}, "PLAIN.EXE: not executable"},
        {{"C:\\BBS\\DOS.EXE"}, "DOS.EXE: cannot run a DOS program on this host"},
        {{"C:\\BBS\\TERMIN.COM", "0x60"}, "TERMIN.COM: cannot run a DOS program on this host"},
        {{"C:\\BBS\\DATA.EXE"}, "DATA.EXE: not a program for this host"},
        {{"C:\\BBS\\SCRIPT.BAT"}, "SCRIPT.BAT: not a .EXE or .COM program"},
        {{"C:\\BBS\\EPPPDD.EXE", "exit", "0", std::string(128 - 25, 'x')}, "EPPPDD.EXE: command line too long"},
    };
    // Each reason is the host's own, kept for standard error: the page
    // shows what the DOS build shows there, nothing.
    for (auto &k : cases) {
        SCOPED_TRACE(k.line);
        con_clear();
        EXPECT_EQ(run(k.args), -1);
        EXPECT_EQ(host::spawn_notes(), std::vector<std::string>{k.line});
        EXPECT_TRUE(screen().empty());
    }
    con_clear();
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "exit", "0", std::string(127 - 25, 'x')}), 0);
    EXPECT_TRUE(screen().empty());
    EXPECT_TRUE(host::spawn_notes().empty());
}

TEST_F(Spawn, KeysGoToAChildThatWaitsForThem) {
    host::headless_keys({256 + 72, 'y', 'n'});
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "key", "4"}), 0);
    EXPECT_TRUE(shows("got 1b 5b 41 79")) << ::testing::PrintToString(screen());
    // What the child did not ask for stays for the program.
    ASSERT_EQ(host::headless_keys_left(), 1u);
    EXPECT_EQ(con_get_key(), 'n');

    con_clear();
    host::headless_type("bob\r");
    host::headless_keys({'y'});
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "line"}), 0);
    EXPECT_TRUE(shows("line=<bob>")) << ::testing::PrintToString(screen());
    EXPECT_EQ(host::headless_keys_left(), 1u);
}

// Keys a child does not read stay for the program, in order: a child that
// sleeps is handed none; one that polls its terminal, in line mode or raw,
// is handed keys as it polls, and at its end gets back what it did not
// read (Enter as Enter, though its terminal holds it as a newline).  A
// key it read part of is its own, and so is one its terminal's line
// editing took, with what came before it.  In line mode its terminal
// echoes what it holds.
TEST_F(Spawn, KeysAChildDoesNotReadAreLeftForTheProgram) {
    constexpr uint16_t UP = 256 + 72;
    struct Case {
        std::vector<std::string> args;
        std::vector<uint16_t> keys;
        std::vector<std::string> shows;
        std::vector<int> left;
    } cases[] = {
        {{"quiet", "150"}, {'y', 'n'}, {}, {'y', 'n'}},
        {{"poll", "line", "150", "0"}, {'y', 'n'}, {"polling", "ynno key"}, {'y', 'n'}},
        {{"poll", "line", "3000", "0"}, {'y', 13, 'n'}, {"polling", "y", "got"}, {'y', 13, 'n'}},
        {{"poll", "line", "150", "0"}, {'a', 8, 'b', 'n'}, {"polling", "bnno key"}, {'b', 'n'}},
        {{"poll", "raw", "3000", "0"}, {'y', 'n'}, {"polling", "got"}, {'y', 'n'}},
        {{"poll", "raw", "3000", "0"}, {UP, 13}, {"polling", "got"}, {0, 72, 13}},
        {{"poll", "raw", "3000", "1"}, {'y', 'n'}, {"polling", "got 79"}, {'n'}},
        {{"poll", "raw", "3000", "1"}, {UP, 'n'}, {"polling", "got 1b"}, {'n'}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.args) + " " + ::testing::PrintToString(k.keys));
        con_clear();
        host::headless_keys(k.keys);
        std::vector<std::string> args = {"C:\\BBS\\EPPPDD.EXE"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(screen(), k.shows);
        std::vector<int> left;
        while (host::headless_keys_left() > 0)
            left.push_back(con_get_key());
        EXPECT_EQ(left, k.left);
    }
}

TEST_F(Spawn, AChildWaitingWhenTheKeyScriptIsUsedUpEnds) {
    host::headless_keys({'a'});
    EXPECT_THROW(run({"C:\\BBS\\EPPPDD.EXE", "key", "2"}), host::KeysExhausted);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1); // nothing left running or unreaped
    EXPECT_EQ(errno, ECHILD);
}

// The program waits for what a child's tree left only as the subreaper
// those orphans come to; a process that is none (this test) keeps its
// own children, ended ones too, to itself.
TEST_F(Spawn, OtherChildrenOfTheProcessAreLeftToIt) {
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        _exit(7);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(other), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "exit", "0"}), 0);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The wait for a child ends however its start went, one operation of the
// start failing in turn (the master left blocking, the end of the start
// report left open): by itself when the child exits, and with exit code 1
// at a hang-up or a termination while the child runs.  The run here is a
// process of its own, with the signal handling of a real run.
TEST_F(Spawn, TheWaitEndsWhateverFailedInTheStart) {
    put("bbs/WAIT.EXE", "#!/bin/sh\n: > STARTED\nexec sleep 60\n", 0755);
    host::files_fail_at(0);
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "exit", "0"}), 0);
    const long operations = host::files_operations();
    ASSERT_GT(operations, 0);
    for (int sig : {0, SIGTERM, SIGHUP}) {
        for (long nth = 0; nth <= operations; ++nth) {
            SCOPED_TRACE(std::string(sig ? strsignal(sig) : "no signal") + ", operation " + std::to_string(nth) +
                         " of the start failing");
            std::remove((root + "/bbs/STARTED").c_str());
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                host::signals_boot();
                host::files_fail_at(nth);
                int r = 0;
                host::HeadlessEnd end = host::headless_run([&] {
                    r = sig ? run({"C:\\BBS\\WAIT.EXE"}) : run({"C:\\BBS\\EPPPDD.EXE", "exit", "7"});
                });
                _exit(end.exited ? end.code : r == -1 ? 50 : r);
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            pid_t ended = 0;
            while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && !(sig && fs::exists(root + "/bbs/STARTED")) &&
                   std::chrono::steady_clock::now() < until)
                usleep(5000);
            if (ended == 0 && sig) {
                kill(pid, sig);
                until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                    usleep(5000);
            }
            if (ended == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "still waiting";
                continue;
            }
            // A start that failed ends by itself with the result -1.
            ASSERT_TRUE(WIFEXITED(status)) << status;
            std::vector<int> codes = {50, sig ? 1 : 7};
            EXPECT_NE(std::find(codes.begin(), codes.end(), WEXITSTATUS(status)), codes.end()) << WEXITSTATUS(status);
        }
    }
}

TEST_F(Spawn, AChildKilledByASignal) {
    struct Case {
        int sig;
        std::string line;
    } cases[] = {
        {15, "EPPPDD.EXE: ended by signal 15 (Terminated)"},
        {11, "EPPPDD.EXE: ended by signal 11 (Segmentation fault)"},
    };
    for (auto &k : cases) {
        con_clear();
        int r = run({"C:\\BBS\\EPPPDD.EXE", "signal", std::to_string(k.sig)});
        EXPECT_EQ(r, 128 + k.sig);
        EXPECT_EQ(screen(), std::vector<std::string>{"going"});
        EXPECT_EQ(host::spawn_notes(), std::vector<std::string>{k.line});
    }
}

TEST_F(Spawn, EscapeSequencesShowAsGlyphs) {
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "escape"}), 0);
    EXPECT_EQ(screen(), std::vector<std::string>{"\x1b[31mRED\x1b[0m"});
    EXPECT_EQ(host::headless_cell(0, 0), 0x0700 | 0x1B);
}

TEST_F(Spawn, AResidentHandlerStaysInMemory) {
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "resident", "61", "1234", "0010"}), 0);
    EXPECT_TRUE(shows("resident on 0x61"));
    FarPtr v = sys_get_vector(0x61);
    EXPECT_EQ(v.seg, 0x1234);
    EXPECT_EQ(v.off, 0x0010);
    char sig[9] = {};
    for (int i = 0; i < 8; ++i)
        sig[i] = char(pc_peekb(far_ptr(v.seg, uint16_t(v.off + 3 + i))));
    EXPECT_STREQ(sig, "PKT DRVR");
    EXPECT_EQ(sys_get_vector(0x60).seg, 0);
}

// The image becomes the child's memory file at the first child: what the
// program had written anywhere in it is there for the child, and a
// restart after a child still clears what the child left.
TEST_F(Spawn, TheChildFindsTheImageAsTheProgramLeftItAndARestartClearsIt) {
    pc_pokew(far_ptr(0x0000, 0x0188), 0x5678);
    pc_pokew(far_ptr(0x9FFF, 0x000E), 0xBEEF);
    pc_pokew(far_ptr(0xF000, 0xFFFE), 0x00FC);
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "peek", "0000", "0188", "9FFF", "000E", "F000", "FFFE", "5000", "0000"}), 0);
    EXPECT_EQ(screen(), (std::vector<std::string>{"0000:0188=5678", "9FFF:000E=BEEF", "F000:FFFE=00FC", "5000:0000=0000"}));

    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "resident", "61", "1234", "0010"}), 0);
    restart();
    EXPECT_EQ(sys_get_vector(0x61).seg, 0);
    EXPECT_EQ(pc_peekw(far_ptr(0x0000, 0x0188)), 0);
    EXPECT_EQ(pc_peekw(far_ptr(0x1234, 0x0013)), 0);
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "peek", "0000", "0184", "1234", "0013"}), 0);
    EXPECT_TRUE(shows("0000:0184=0000"));
    EXPECT_TRUE(shows("1234:0013=0000"));
}

// A child holds the memory image and may write the text page itself,
// past the marks the platform keeps of written rows: the refresh after it
// still finds what it wrote (here over the last row, away from its
// output at the top).
TEST_F(Spawn, WhatAChildWritesIntoThePageIsDrawn) {
    lwtest::TerminalPipe out;
    host::TermConfig config;
    config.out_fd = out.fds[1];
    config.term = "xterm-256color";
    config.rows = 25;
    config.cols = 80;
    ASSERT_EQ(host::term_attach(config), "");
    host::mirror_refresh();
    out.drained();
    EXPECT_EQ(run({"C:\\BBS\\EPPPDD.EXE", "resident", "60", "B800", "0F00"}), 0);
    host::mirror_refresh();
    std::string got = out.drained();
    EXPECT_NE(got.find("\x1b[25;1H"), std::string::npos) << got;
    EXPECT_NE(got.find("\xce\xb4"), std::string::npos) << "code 0xEB, the child's first byte: " << got;
    // Once drawn, the child's rows cost nothing more.
    host::mirror_refresh();
    EXPECT_EQ(out.drained(), "");
}

} // namespace

// A second process keeps swapping links in at the program's name and at
// its directory, some leading out of the drive: whatever the moment, the
// program started is the one inside the drive, in a directory inside it,
// or none at all.
TEST(SpawnRace, ALinkSwappedInNeverStartsAProgramOutsideTheDrive) {
    // Without a terminal for the child no try starts it, and the tries
    // would go on to their bound.
    if (std::string why = lwtest::no_pty(); !why.empty())
        GTEST_SKIP() << why;
    lwtest::Tree tree;
    std::string drive = tree.at("drive"), outside = tree.at("outside");
    fs::create_directories(drive + "/REAL");
    fs::create_directories(outside);
    std::string real = fs::canonical(drive).string();
    tree.file("drive/REAL/GOOD",
              "#!/bin/sh\ncase \"$(pwd -P)/\" in \"" + real + "\"/*) exit 0;; *) exit 43;; esac\n", 0755);
    fs::copy_file(drive + "/REAL/GOOD", drive + "/REAL/EPPPDD.EXE");
    tree.file("outside/EPPPDD.EXE", "#!/bin/sh\n: > \"" + outside + "/STARTED\"\nexit 42\n", 0755);
    fs::create_directory_symlink("REAL", drive + "/BBS");
    host::HeadlessOptions o;
    o.drives = {{'C', drive}};
    o.start_dir = "";
    host::headless_start(o);
    ASSERT_EQ(sys_chdir("C:\\BBS"), 0);

    // The racer goes however the test ends.
    struct Racer {
        pid_t pid = fork();
        ~Racer() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } racer;
    ASSERT_GE(racer.pid, 0);
    if (racer.pid == 0) {
        std::string bbs = drive + "/BBS", prog = drive + "/REAL/EPPPDD.EXE";
        std::string tmp_dir = drive + "/T", tmp_prog = drive + "/REAL/T";
        for (unsigned i = 0;; ++i) {
            bool out = i & 1;
            unlink(tmp_dir.c_str());
            if (symlink(out ? outside.c_str() : "REAL", tmp_dir.c_str()) == 0)
                rename(tmp_dir.c_str(), bbs.c_str());
            unlink(tmp_prog.c_str());
            if (i & 2 ? symlink((outside + "/EPPPDD.EXE").c_str(), tmp_prog.c_str()) == 0
                      : link((drive + "/REAL/GOOD").c_str(), tmp_prog.c_str()) == 0)
                rename(tmp_prog.c_str(), prog.c_str());
        }
    }
    // A racer the scheduler leaves out for a while holds one state all that
    // while: the tries go on past the 200th until the right program has
    // had its chance, within a bound far above what any machine needs.
    int started = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int run = 0; run < 200 || (started == 0 && std::chrono::steady_clock::now() < give_up); ++run) {
        char path[] = "C:\\BBS\\EPPPDD.EXE";
        char *argv[] = {path, nullptr};
        char *env[] = {nullptr};
        con_clear();
        int r = sys_spawn_wait(path, argv, env);
        ASSERT_TRUE(r == 0 || r == -1) << "run " << run << " returned " << r;
        started += r == 0;
    }
    EXPECT_FALSE(fs::exists(outside + "/STARTED"));
    // The race leaves room for the right program too.
    EXPECT_GT(started, 0);
}
