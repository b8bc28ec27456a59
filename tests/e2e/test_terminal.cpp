// The terminal under stress: resizes, hang-ups, signals, breaks, locales
// without UTF-8, no colour, and the program idling while it waits.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

const std::string PROMPT = "BBS path: ";

} // namespace

TEST(Terminal, ALargerTerminalShowsThePageAtItsTopLeft) {
    Lwsetup run;
    Options o = run.options();
    o.rows = 40;
    o.cols = 120;
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    EXPECT_EQ(cells(s, PANEL_ROW, PANEL_TEXT_COL, int(PROMPT.size())), PROMPT);
    EXPECT_EQ(cells(s, 5, 0, 10), " Quorvane ");
    EXPECT_EQ(cells(s, 5, 70, 50), " Quorvane " + std::string(40, ' '));
    EXPECT_EQ(s.row(30), std::string(120, ' '));
}

TEST(Terminal, HangUpMidDialogueEndsTheProgramAndWritesNothingMore) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start("BBS");
    ASSERT_TRUE(shows(s, "Communications Port [0 if nonstandard] :"));
    s.type("\r");
    ASSERT_TRUE(shows(s, "Port Speed"));
    s.hang_up();
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE", "PPPDRC.CFG"}));
    // What was written before the hang-up stands as written.
    std::string cfg = run.tree.read("BBS/PPPDRC.CFG");
    EXPECT_EQ(default_driver_config("").substr(0, cfg.size()), cfg);
}

TEST(Terminal, SigtermEndsWithExitCode1AndGivesTheTerminalBack) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.signal(SIGTERM);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 1) << s.describe_end();
    EXPECT_EQ(s.terminal_left_behind(), "");
}

TEST(Terminal, CtrlCInTheEditorBreaksButAYesNoQuestionIgnoresIt) {
    {
        Lwsetup run;
        run.tree.bbs("BBS");
        Session &s = run.start("BBS");
        ASSERT_TRUE(shows(s, "Communications Port"));
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_signal(), SIGINT) << s.describe_end();
        EXPECT_TRUE(s.contains("^C"));
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
    {
        Lwsetup run;
        run.tree.bbs("BBS");
        Session &s = run.start("BBS");
        ASSERT_TRUE(accept_every_default(s));
        s.type("\x03");
        s.type("n");
        // "n" was still taken by the question: the script is asked again.
        ASSERT_TRUE(shows(s, "Modem Init String 1:"));
        EXPECT_FALSE(s.exited()) << s.describe_end();
    }
}

TEST(Terminal, WithoutUtf8TheLineDrawingFallsBackAndNothingButAsciiIsSent) {
    Lwsetup run;
    Options o = run.options();
    env_set(o.env, "LANG", "C");
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    ASSERT_TRUE(shows(s, "Lanternwick for WWIV Configuration Utility v1.1"));
    for (unsigned char c : s.output())
        ASSERT_LT(c, 0x80) << "a byte above ASCII was sent";
    // The corners and edges still show as something drawn, not as blanks.
    for (auto [r, c] : {std::pair{19, 10}, {19, 11}, {19, 69}, {20, 10}, {21, 10}, {21, 69}}) {
        std::string g = s.cell(r, c).text;
        EXPECT_NE(g.find_first_not_of(' '), std::string::npos) << "row " << r << " col " << c << "; " << dump(s);
    }
    // The field's fillers too.
    std::string f = s.cell(PANEL_ROW, field_col(PROMPT) + 10).text;
    EXPECT_NE(f.find_first_not_of(' '), std::string::npos) << dump(s);
}

TEST(Terminal, NoColorGivesAMonochromeScreen) {
    Lwsetup run;
    Options o = run.options();
    env_set(o.env, "NO_COLOR", "1");
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    ASSERT_TRUE(shows(s, "Lanternwick for WWIV Configuration Utility v1.1"));
    EXPECT_TRUE(s.contains(" Quorvane "));
    for (int r = 0; r < s.rows(); ++r)
        for (int c = 0; c < s.cols(); ++c) {
            Cell cell = s.cell(r, c);
            ASSERT_TRUE(cell.fg == -1 && cell.bg == -1) << "colour at row " << r << " col " << c;
        }
    s.type("\x03");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.terminal_left_behind(), "");
}

TEST(Terminal, WaitingForAKeyCostsNoCpu) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.settle(0.2);
    long long before = cpu_ticks(s.pid());
    ASSERT_GE(before, 0);
    s.settle(1.0);
    long long after = cpu_ticks(s.pid());
    EXPECT_EQ(after, before) << "clock ticks used while idle";
    // And it still answers at once.
    s.type("\x1b[FZ");
    EXPECT_TRUE(shows(s, "C:\\BBSZ"));
}

// The terminal's own signal keys are keys to the program: Ctrl+Z and
// Ctrl+\ neither stop nor kill it, and the field takes neither.
TEST(Terminal, SuspendAndQuitKeysReachTheProgramAsIgnoredKeys) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.type("\x1a\x1c\x11\x13");
    s.type("\x1b[FW");
    ASSERT_TRUE(shows(s, "C:\\BBSW" + std::string(FILLER)));
    EXPECT_FALSE(s.exited()) << s.describe_end();
}

namespace {

// Processes started from a program file inside the tree: the children
// that lwsetup ran from it.
std::vector<pid_t> processes_from(const DriveTree &tree) {
    std::vector<pid_t> found;
    for (auto &e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream f(e.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (cmdline.find(tree.root() + "/") != std::string::npos)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

} // namespace

// A hang-up or a termination while the driver runs ends the driver too.
TEST(Terminal, EndingWhileTheDriverRunsLeavesNoChildBehind) {
    for (bool hang_up : {true, false}) {
        SCOPED_TRACE(hang_up ? "hang-up" : "SIGTERM");
        Lwsetup run;
        run.bbs_with_driver();
        // A driver that never ends by itself.
        run.tree.script("BBS/EPPPDD.EXE", "echo dialing forever\nwhile :; do sleep 1; done\n");
        Session &s = run.start("BBS");
        ASSERT_TRUE(accept_every_default(s));
        s.type("y");
        ASSERT_TRUE(shows(s, "dialing forever"));
        ASSERT_FALSE(processes_from(run.tree).empty());
        if (hang_up)
            s.hang_up();
        else
            s.signal(SIGTERM);
        ASSERT_TRUE(ends(s));
        if (!hang_up) {
            EXPECT_EQ(s.exit_code(), 1) << s.describe_end();
            EXPECT_EQ(s.terminal_left_behind(), "");
        }
        EXPECT_TRUE(s.wait_until([&] { return processes_from(run.tree).empty(); }))
            << processes_from(run.tree).size() << " children still running";
        for (pid_t left : processes_from(run.tree))
            kill(left, SIGKILL);
        EXPECT_FALSE(run.tree.exists("BBS/PPPDRC.TMP"));
    }
}
