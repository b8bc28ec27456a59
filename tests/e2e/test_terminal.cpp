// The terminal under stress: resizes, hang-ups, signals, breaks, locales
// without UTF-8, no colour, and the program idling while it waits.

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <fstream>
#include <iterator>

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
    // What was written before the hang-up stands as written, under the
    // temporary name only: no part of a file takes the file's name.
    EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE", "PPPDRC.TMP"}));
    std::string cfg = run.tree.read("BBS/PPPDRC.TMP");
    EXPECT_EQ(golden::config().substr(0, cfg.size()), cfg);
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

// Ctrl+C ends the program wherever it waits for the operator but at a
// [y/N] question and at a notice after which the program ends anyway: in
// a field, at the key wait of a notice that goes on, and while the
// too-small notice hides either, each time as interrupted, with the
// terminal given back.  At the notices of an answer naming no BBS it is a
// key, and the run ends with their exit code.
TEST(Terminal, CtrlCBreaksAtEveryWaitButAYesNoQuestion) {
    struct Place {
        const char *name;
        const char *keys;  // from the first question on, up to the Ctrl+C
        const char *shown; // what the screen shows then
        bool too_small;
    } places[] = {
        {"a field", "", PROMPT.c_str(), false},
        {"a notice that goes on", "\r\r\r\r\r\r\r", "Created C:\\WWIV\\PPPDRC.CFG", false},
        {"the too-small notice over a field", "", PROMPT.c_str(), true},
        {"the too-small notice over a notice", "\r\r\r\r\r\r\r", "Created C:\\WWIV\\PPPDRC.CFG", true},
    };
    for (const Place &p : places) {
        SCOPED_TRACE(p.name);
        Lwsetup run;
        run.tree.bbs("WWIV");
        Session &s = run.start();
        ASSERT_TRUE(shows(s, PROMPT));
        s.type(p.keys);
        ASSERT_TRUE(shows(s, p.shown));
        if (p.too_small) {
            s.resize(24, 80);
            ASSERT_TRUE(shows(s, "Ctrl+C quits"));
        }
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_signal(), SIGINT) << s.describe_end();
        EXPECT_TRUE(s.contains("^C"));
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
    {
        Lwsetup run;
        Session &s = run.start();
        ASSERT_TRUE(shows(s, PROMPT));
        s.type("\x1b" "C:\\NOPE\r");
        ASSERT_TRUE(shows(s, "C:\\NOPE\\NETWORK.EXE not found!"));
        s.type("\x03");
        ASSERT_TRUE(shows(s, "Install Lanternwick after WWIV and net36 are installed properly."));
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_code(), 1) << s.describe_end();
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    ASSERT_TRUE(shows(s, "[y/N] "));
    std::string question = s.row(PANEL_ROW);
    // Neither Ctrl+C nor another key is echoed or taken as an answer.
    s.type("\x03x");
    s.settle(0.2);
    EXPECT_EQ(s.row(PANEL_ROW), question);
    EXPECT_FALSE(s.exited()) << s.describe_end();
    s.type("n");
    // "n" was still taken by the question: the script is asked again.
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    EXPECT_FALSE(s.exited()) << s.describe_end();
}

// Ctrl+\ at the too-small notice quits as the terminal's own quit key
// does, by SIGQUIT, with the terminal given back.
TEST(Terminal, CtrlBackslashAtTheTooSmallNoticeQuits) {
    // No core file from the quit lands in the test's tree.
    struct rlimit no_core {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    Lwsetup run;
    Options o = run.options();
    o.rows = 24;
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "Ctrl+C quits"));
    EXPECT_TRUE(s.contains("keys typed now are ignored"));
    s.type("\x1c");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_signal(), SIGQUIT) << s.describe_end();
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// The cursor is the PC's underline, in colour and in monochrome, so the
// insertion point shows at the end of a field among its fillers, masked
// or not; the terminal's own shape comes back at the end.
TEST(Terminal, TheCursorIsThePcsUnderlineUntilTheEnd) {
    for (const char *no_color : {static_cast<const char *>(nullptr), "1"}) {
        SCOPED_TRACE(no_color ? "monochrome" : "colour");
        Lwsetup run;
        Options o = run.options();
        env_set(o.env, "NO_COLOR", no_color);
        Session &s = run.start(o);
        ASSERT_TRUE(shows(s, PROMPT));
        EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
        EXPECT_TRUE(s.cursor_visible());
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
}

// Where terminfo has no cursor style, the shape goes the way the terminal
// type has (DECSCUSR for an xterm, the Linux console's cursor size), or
// the cursor is made very visible; each is undone at the end.
TEST(Terminal, TheCursorShapeGoesTheWayTheTerminalTypeHas) {
    struct Case {
        const char *term, *set, *given_back;
    } cases[] = {
        {"xterm-256color", "\x1b[4 q", "\x1b[2 q"}, // terminfo's Ss and Se
        {"xterm-color", "\x1b[4 q", "\x1b[0 q"},
        {"linux", "\x1b[?2c", "\x1b[?0c"},
        {"screen", "\x1b[?25h\x1b[34l", "\x1b[34h"}, // cvvis with cnorm, cnorm at the end
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.term);
        Lwsetup run;
        Options o = run.options();
        env_set(o.env, "TERM", k.term);
        Session &s = run.start(o);
        ASSERT_TRUE(shows(s, PROMPT));
        std::size_t set = s.output().rfind(k.set);
        ASSERT_NE(set, std::string::npos);
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        std::size_t back = s.output().rfind(k.given_back);
        EXPECT_TRUE(back != std::string::npos && back > set) << s.output().substr(set);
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
    // The corners, the edges and the field's fillers still show as
    // something drawn: neither blanks nor question marks.
    for (auto [r, c] : {std::pair{19, 10}, {19, 11}, {19, 69}, {20, 10}, {21, 10}, {21, 69},
                        {PANEL_ROW, field_col(PROMPT) + 10}}) {
        std::string g = s.cell(r, c).text;
        EXPECT_NE(g.find_first_not_of(" ?"), std::string::npos) << "row " << r << " col " << c << "; " << dump(s);
    }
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

TEST(Terminal, WaitingForAKeyCostsNoCpuAndATypedKeySendsLittle) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.settle(0.2);
    long long before = cpu_ticks(s.pid());
    std::size_t sent = s.output().size();
    ASSERT_GE(before, 0);
    s.settle(1.0);
    long long after = cpu_ticks(s.pid());
    EXPECT_EQ(after, before) << "clock ticks used while idle";
    long long woken = wakeups(s.pid());
    s.settle(1.0);
    EXPECT_LE(wakeups(s.pid()) - woken, 2) << "wake-ups while idle";
    EXPECT_EQ(s.output().size(), sent) << "the terminal was written to while nothing changed";
    // And it still answers at once, sending the terminal only what
    // changed, not the whole screen again.
    sent = s.output().size();
    s.type("\x1b[FZ");
    EXPECT_TRUE(shows(s, "C:\\BBSZ"));
    EXPECT_LT(s.output().size() - sent, 100u) << "bytes sent for one typed character";
}

// The terminal's own control keys are keys to the program: Ctrl+Z and
// Ctrl+\ neither stop nor kill it, Ctrl+S and Ctrl+Q do not hold its
// output (Ctrl+S is the field's Left), and the field takes none of them.
TEST(Terminal, SuspendAndQuitKeysReachTheProgramAsIgnoredKeys) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.type("\x1a\x1c\x11\x13");
    s.type("\x1b[FW");
    ASSERT_TRUE(shows(s, "C:\\BBSW" + std::string(FILLER)));
    EXPECT_FALSE(s.exited()) << s.describe_end();
}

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
        EXPECT_TRUE(eventually([&] { return processes_from(run.tree).empty(); }))
            << processes_from(run.tree).size() << " children still running";
        for (pid_t left : processes_from(run.tree))
            kill(left, SIGKILL);
        EXPECT_FALSE(run.tree.exists("BBS/PPPDRC.TMP"));
    }
}

TEST(Terminal, StartedTooSmallItWaitsWithTheNoticeUntilLargeEnough) {
    Lwsetup run;
    Options o = run.options();
    o.rows = 24;
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "80x25"));
    EXPECT_FALSE(s.contains("Quorvane"));
    s.resize(25, 80);
    ASSERT_TRUE(shows(s, PROMPT));
    EXPECT_TRUE(s.contains(" Quorvane "));
    EXPECT_FALSE(s.contains("80x25"));
    EXPECT_EQ(s.cursor_row(), PANEL_ROW);
    EXPECT_EQ(s.cursor_col(), field_col(PROMPT));
}

// Every signal that ends the program gives the terminal back first; a
// hang-up or termination ends it with exit code 1, any other as that
// signal would.
TEST(Terminal, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    struct Ending {
        int sig;
        int code; // exit code, or -1: ended by the signal itself
    };
    std::vector<Ending> endings = {
        {SIGHUP, 1},    {SIGTERM, 1},   {SIGINT, -1},   {SIGQUIT, -1},   {SIGILL, -1},   {SIGTRAP, -1},
        {SIGABRT, -1},  {SIGBUS, -1},   {SIGFPE, -1},   {SIGUSR1, -1},   {SIGSEGV, -1},  {SIGUSR2, -1},
        {SIGPIPE, -1},  {SIGALRM, -1},  {SIGSTKFLT, -1}, {SIGXCPU, -1},  {SIGXFSZ, -1},  {SIGVTALRM, -1},
        {SIGPROF, -1},  {SIGIO, -1},    {SIGPWR, -1},   {SIGSYS, -1},    {SIGRTMIN, -1}, {SIGRTMAX, -1},
    };
    for (const Ending &e : endings) {
        SCOPED_TRACE(strsignal(e.sig));
        Lwsetup run;
        Session &s = run.start();
        ASSERT_TRUE(shows(s, PROMPT));
        s.signal(e.sig);
        ASSERT_TRUE(ends(s));
        if (e.code >= 0)
            EXPECT_EQ(s.exit_code(), e.code) << s.describe_end();
        else
            EXPECT_EQ(s.exit_signal(), e.sig) << s.describe_end();
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
}

// Stopped from outside, or for reading or setting the terminal from the
// background, it gives the terminal back while it is stopped and takes it
// again, redrawn, when it goes on.
TEST(Terminal, AStopGivesTheTerminalBackUntilItGoesOn) {
    for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(stop));
        Lwsetup run;
        Options o = run.options();
        o.as_job = true;
        Session &s = run.start(o);
        ASSERT_TRUE(shows(s, PROMPT));
        s.signal(stop);
        ASSERT_TRUE(eventually([&] { return process_state(s.pid()) == 'T'; }));
        s.settle(0.2);
        EXPECT_EQ(s.terminal_left_behind(), "");

        s.signal(SIGCONT);
        ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && s.contains(PROMPT); })) << dump(s);
        EXPECT_NE(s.terminal_left_behind(), "");
        EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
        s.type("\x1b[FQ");
        EXPECT_TRUE(shows(s, "C:\\BBSQ"));
    }
}

// Keys typed ahead of the questions are kept, in order, across panels
// and chimes: the whole dialogue typed at once gives the same files.
TEST(Terminal, KeysTypedAheadAreAllTaken) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    // The path, then every file's answers and the key at its "Created".
    s.type("\r" + golden::file_keys());
    ASSERT_TRUE(shows(s, "Test Configuration?  [y/N] "));
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
    s.type("n");
    EXPECT_TRUE(shows(s, "Modem Init String 1:"));
}

// Esc typed during a notice's chime, then a letter: the gap between them
// counts as typed, not as read, so the field gets Esc (emptied) and the
// letter, where a late read would make them Alt with the letter.
TEST(Terminal, EscTypedDuringAChimeIsEscAndNotAlt) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start("BBS");
    // The driver configuration's questions, the last one's Enter ringing
    // the "Created" chime.
    std::vector<std::string> prompts;
    for (const golden::Wait &w : golden::stage("PPPDRC.CFG").waits)
        if (!w.only_if_saved)
            prompts.push_back(w.shown);
    prompts.pop_back();
    const std::string last = prompts.back();
    for (const std::string &prompt : prompts) {
        ASSERT_TRUE(shows(s, prompt));
        int bells = s.bells();
        s.type("\r");
        if (prompt == last) {
            // The bell rings as the chime begins.
            ASSERT_TRUE(s.wait_until([&] { return s.bells() > bells; }, WAIT_SECONDS));
            s.type("\r\x1b");
            pause_ms(60);
            s.type("a");
        } else {
            ASSERT_TRUE(s.wait_gone(prompt));
        }
    }
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    s.type("tz\r");
    ASSERT_TRUE(script_defaults_from(s, "Modem Init String 2:"));
    std::vector<std::string> expected = golden::lines(golden::script());
    expected[5] = "'' ATZ"; // the first init string
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::join(expected));
}

// The same PC colours on terminals with 16 colours and on those with 8
// and bold for the bright ones; none on a terminal without colour; and
// each given back as it was.
TEST(Terminal, ColoursMapToWhatTheTerminalHas) {
    struct Sample {
        int row, col, attr;
    } samples[] = {
        {BANNER_SUPPORT_ROW, 0, ATTR_BANNER}, {1, 1, ATTR_TILE}, {BANNER_TITLE_ROW, 20, ATTR_ATTENTION},
        {BANNER_BOTTOM, 30, ATTR_SHADE},      {PANEL_ROW, PANEL_TEXT_COL, ATTR_PROMPT},
        {PANEL_ROW, field_col(PROMPT), FIELD_BG << 4 | FIELD_FG},
    };
    for (const char *term : {"xterm-256color", "xterm", "xterm-color", "screen", "linux"}) {
        SCOPED_TRACE(term);
        Lwsetup run;
        Options o = run.options();
        env_set(o.env, "TERM", term);
        Session &s = run.start(o);
        ASSERT_TRUE(shows(s, PROMPT));
        for (const Sample &x : samples)
            EXPECT_EQ(dos_attr(s.cell(x.row, x.col)), x.attr) << "row " << x.row << " col " << x.col;
        s.type("\x03");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
    Lwsetup run;
    Options o = run.options();
    env_set(o.env, "TERM", "vt100");
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    for (const Sample &x : samples) {
        Cell c = s.cell(x.row, x.col);
        EXPECT_TRUE(c.fg == -1 && c.bg == -1) << "vt100 row " << x.row << " col " << x.col;
    }
    s.type("\x03");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// With many colours the PC's own palette shows: brown is brown, not the
// terminal's dark yellow.  256 colours have no #AA5500: there it is entry
// 130, #AF5F00 in xterm's palette, the nearest.
TEST(Terminal, ManyColoursShowThePcsPalette) {
    const struct {
        const char *term, *colorterm;
    } direct[] = {{"xterm-256color", "truecolor"}, {"xterm", "24bit"}, {"xterm-direct", nullptr}};
    auto tile = [](const char *term, const char *colorterm) {
        Lwsetup run;
        Options o = run.options();
        env_set(o.env, "TERM", term);
        env_set(o.env, "COLORTERM", colorterm);
        Session &s = run.start(o);
        EXPECT_TRUE(shows(s, PROMPT));
        Cell c = s.cell(1, 1); // bright cyan on brown
        s.type("\x03");
        EXPECT_TRUE(ends(s));
        EXPECT_EQ(s.terminal_left_behind(), "");
        return c;
    };
    Cell c = tile("xterm-256color", nullptr);
    EXPECT_EQ(c.bg, 130);
    EXPECT_EQ(c.fg, 87);
    for (auto &x : direct) {
        SCOPED_TRACE(std::string(x.term) + " COLORTERM=" + (x.colorterm ? x.colorterm : ""));
        c = tile(x.term, x.colorterm);
        EXPECT_EQ(c.bg_rgb, 0xAA5500u) << std::hex << c.bg_rgb;
        EXPECT_EQ(c.fg_rgb, 0x55FFFFu) << std::hex << c.fg_rgb;
    }
}

// The terminal is given back as the operator had it, not in some
// standard state: odd settings survive a run.
TEST(Terminal, TheOperatorsOwnTerminalSettingsComeBack) {
    Lwsetup run;
    Options o = run.options();
    o.termios_setup = [](struct termios &t) {
        t.c_lflag &= ~tcflag_t(ECHOE | ECHOCTL);
        t.c_iflag |= IXOFF;
        t.c_iflag &= ~tcflag_t(IUTF8);
        t.c_oflag &= ~tcflag_t(ONLCR);
        t.c_cc[VERASE] = 8;
        t.c_cc[VKILL] = 24;
    };
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    ASSERT_TRUE(abort_at_the_bbs_path(s));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// The other waits cost nothing either: a notice waiting for its key and
// a yes/no question.
TEST(Terminal, NoticesAndQuestionsCostNoCpuAndNoWakeUps) {
    auto idle = [](Session &s, const char *where) {
        s.settle(0.2);
        long long ticks = cpu_ticks(s.pid()), woken = wakeups(s.pid());
        s.settle(1.0);
        EXPECT_EQ(cpu_ticks(s.pid()) - ticks, 0) << "clock ticks " << where;
        EXPECT_LE(wakeups(s.pid()) - woken, 2) << "wake-ups " << where;
    };
    Lwsetup run;
    run.bbs_with_driver();
    run.tree.file("BBS/PPPDRC.CFG", "old\r\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(shows(s, "Current file saved as"));
    idle(s, "at a notice");
    s.type("\r");
    ASSERT_TRUE(accept_every_default(s));
    idle(s, "at a yes/no question");
}

// The terminal's size is what the terminal says, not what LINES and
// COLUMNS left in the environment claim.
TEST(Terminal, StaleLinesAndColumnsDoNotDecideTheSize) {
    Lwsetup run;
    Options o = run.options();
    env_set(o.env, "LINES", "10");
    env_set(o.env, "COLUMNS", "40");
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, PROMPT));
    EXPECT_FALSE(s.contains("80x25"));
}
