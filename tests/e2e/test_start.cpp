// Start-up as the operator meets it: the banner, the refusals that come
// before the terminal is touched, and Ctrl+C.

#include <signal.h>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

const std::string TILE = " Quorvane ";
const std::string TITLE = "     Lanternwick for WWIV Configuration Utility v1.1 ";

std::string tiles(int from, int to) {
    std::string s;
    for (int c = from; c < to; ++c)
        s += TILE[std::size_t(c % 10)];
    return s;
}

std::string repeat(const char *glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += glyph;
    return s;
}

// Every cell of the run has this attribute.
::testing::AssertionResult attrs_are(const Session &s, int row, int from, int to, int attr) {
    for (int c = from; c < to; ++c) {
        int got = dos_attr(s.cell(row, c));
        if (got != attr)
            return ::testing::AssertionFailure() << "row " << row << " col " << c << ": attribute 0x" << std::hex
                                                 << got << ", expected 0x" << attr;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Banner, TilesSupportCreditsAndTheTitleInItsShadowedBox) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));

    std::string support = s.row(BANNER_SUPPORT_ROW);
    EXPECT_EQ(support.substr(0, 32), std::string(11, ' ') + "For support, contact ") << support;
    EXPECT_NE(support.find(" or "), std::string::npos) << support;
    EXPECT_TRUE(attrs_are(s, BANNER_SUPPORT_ROW, 0, SCREEN_COLS, ATTR_BANNER));

    // The panel covers rows PANEL_TOP to PANEL_BOTTOM; the tiles show
    // around it.
    for (int r : {1, 5, PANEL_TOP - 1, PANEL_BOTTOM + 1, BANNER_TOP - 1, BANNER_CREDITS_ROW - 1}) {
        EXPECT_EQ(s.row(r), tiles(0, SCREEN_COLS)) << "row " << r;
        EXPECT_TRUE(attrs_are(s, r, 0, SCREEN_COLS, ATTR_TILE));
    }

    std::string credits = s.row(BANNER_CREDITS_ROW);
    EXPECT_EQ(credits.substr(0, BANNER_CREDITS_COL), std::string(BANNER_CREDITS_COL, ' ')) << credits;
    EXPECT_NE(credits[BANNER_CREDITS_COL], ' ') << credits;
    EXPECT_LT(credits.find_last_not_of(' '), 64u) << credits;
    EXPECT_TRUE(attrs_are(s, BANNER_CREDITS_ROW, 0, SCREEN_COLS, ATTR_BANNER));

    const int width = BANNER_RIGHT - BANNER_LEFT;
    EXPECT_EQ(cells(s, BANNER_TOP, BANNER_LEFT, width), "\u250c" + repeat("\u2500", width - 2) + "\u2510");
    EXPECT_EQ(cells(s, BANNER_TITLE_ROW, BANNER_LEFT, width),
              "\u2502" + std::string(BANNER_TITLE_COL - BANNER_LEFT - 1, ' ') + TITLE + std::string(4, ' ') + "\u2502");
    EXPECT_EQ(cells(s, BANNER_BOTTOM - 1, BANNER_LEFT, width), "\u2514" + repeat("\u2500", width - 2) + "\u2518");
    for (int r = BANNER_TOP; r < BANNER_BOTTOM; ++r)
        EXPECT_TRUE(attrs_are(s, r, BANNER_LEFT, BANNER_RIGHT, ATTR_ATTENTION));

    // The shadow keeps the tiles' letters in light grey on black.
    for (int r = BANNER_TOP + 1; r <= BANNER_BOTTOM; ++r) {
        EXPECT_EQ(s.cell(r, BANNER_RIGHT).text, std::string(1, TILE[BANNER_RIGHT % 10])) << "row " << r;
        EXPECT_TRUE(attrs_are(s, r, BANNER_RIGHT, BANNER_RIGHT + 1, ATTR_SHADE));
    }
    EXPECT_EQ(cells(s, BANNER_BOTTOM, BANNER_LEFT + 1, width), tiles(BANNER_LEFT + 1, BANNER_RIGHT + 1));
    EXPECT_TRUE(attrs_are(s, BANNER_BOTTOM, BANNER_LEFT + 1, BANNER_RIGHT + 1, ATTR_SHADE));
    EXPECT_TRUE(attrs_are(s, BANNER_BOTTOM, 0, BANNER_LEFT + 1, ATTR_TILE));
    EXPECT_TRUE(attrs_are(s, BANNER_BOTTOM, BANNER_RIGHT + 1, SCREEN_COLS, ATTR_TILE));

    // The question's panel casts its shadow over the tiles the same way.
    EXPECT_EQ(cells(s, PANEL_BOTTOM, 0, SCREEN_COLS), tiles(0, SCREEN_COLS));
    EXPECT_TRUE(attrs_are(s, PANEL_BOTTOM, PANEL_LEFT + 1, PANEL_RIGHT + 1, ATTR_SHADE));
    EXPECT_TRUE(attrs_are(s, PANEL_BOTTOM, 0, PANEL_LEFT + 1, ATTR_TILE));
    EXPECT_TRUE(attrs_are(s, PANEL_BOTTOM, PANEL_RIGHT + 1, SCREEN_COLS, ATTR_TILE));
    for (int r = PANEL_TOP + 1; r < PANEL_BOTTOM; ++r) {
        EXPECT_EQ(s.cell(r, PANEL_RIGHT).text, std::string(1, TILE[PANEL_RIGHT % 10])) << "row " << r;
        EXPECT_TRUE(attrs_are(s, r, PANEL_RIGHT, PANEL_RIGHT + 1, ATTR_SHADE));
    }
    EXPECT_TRUE(attrs_are(s, PANEL_TOP, PANEL_RIGHT, SCREEN_COLS, ATTR_TILE));
}

// The banner shows alone, before any panel, while the chime of a first
// notice plays: the moment the operator sees it with the cursor parked.
TEST(Banner, TheCursorIsHiddenWhileTheBannerShowsAlone) {
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.file("BBS/PPPDRC.CFG", "old\r\n");
    Session &s = run.start("BBS");
    bool seen = s.wait_until([&] {
        return s.contains(TITLE) && s.row(PANEL_ROW) == tiles(0, 80) && !s.cursor_visible();
    });
    EXPECT_TRUE(seen) << dump(s);
    ASSERT_TRUE(shows(s, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    EXPECT_TRUE(s.cursor_visible());
}

TEST(Start, CtrlCEndsAsInterruptedAndGivesTheTerminalBack) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));
    EXPECT_TRUE(s.alt_screen());
    s.type("\x03");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_signal(), SIGINT) << s.describe_end();
    EXPECT_TRUE(s.contains("^C")) << dump(s);
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// Keys typed while the program starts, before its first question is
// drawn, wait for it as they would in the PC's keyboard buffer: two Enters
// take the offered BBS path and the port.
TEST(Start, KeysTypedBeforeTheFirstQuestionAreKept) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start();
    s.type("\r\r");
    ASSERT_TRUE(shows(s, "Port Speed [e.g. 115200, 57600, etc.] :"));
}

namespace {

struct Refusal {
    const char *name;
    void (*setup)(const DriveTree &tree, Options &o);
    const char *says; // a word the message must hold ("" for any)
};

const Refusal refusals[] = {
    {"TERM not set", [](const DriveTree &, Options &o) { env_set(o.env, "TERM", nullptr); }, "TERM"},
    {"TERM=dumb", [](const DriveTree &, Options &o) { env_set(o.env, "TERM", "dumb"); }, "dumb"},
    {"unknown TERM", [](const DriveTree &, Options &o) { env_set(o.env, "TERM", "no-such-terminal-x"); },
     "no-such-terminal-x"},
    {"unknown TERM with the keys from a pipe",
     [](const DriveTree &, Options &o) {
         env_set(o.env, "TERM", "no-such-terminal-x");
         o.stdin_pipe = "\r";
     },
     "no-such-terminal-x"},
    {"working directory outside every drive",
     [](const DriveTree &tree, Options &o) {
         tree.dir("BBS");
         env_set(o.env, "LWSETUP_DRIVE_C", tree.at("BBS").c_str());
     },
     "LWSETUP_DRIVE_"},
    {"working directory deeper than DOS allows",
     [](const DriveTree &tree, Options &o) {
         std::string deep = "DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6/DIRNAME7/DIRNAME8";
         tree.dir(deep);
         o.cwd = tree.at(deep);
     },
     "LWSETUP_DRIVE_"},
    {"speaker recording that cannot be written",
     [](const DriveTree &tree, Options &o) {
         env_set(o.env, "LWSETUP_SPEAKER_WAV", tree.at("no-such-dir/speaker.wav").c_str());
     },
     "no-such-dir"},
    {"drive mapped to a missing directory",
     [](const DriveTree &tree, Options &o) {
         env_set(o.env, "LWSETUP_DRIVE_D", tree.at("gone").c_str());
     },
     "gone"},
    // Names and settings that hold control bytes (a title sequence, a
    // clear, a C1 CSI in UTF-8, a byte that is no character) are shown,
    // never sent as they are; what the locale shows stays.
    {"working directory outside every drive, named with control bytes",
     [](const DriveTree &tree, Options &o) {
         tree.dir("BBS");
         tree.dir("\xc3\xa9\x1b]0;owned\x07\x1b[2J");
         o.cwd = tree.at("\xc3\xa9\x1b]0;owned\x07\x1b[2J");
         env_set(o.env, "LWSETUP_DRIVE_C", tree.at("BBS").c_str());
     },
     "/\xc3\xa9\\033]0;owned\\007\\033[2J is on no drive"},
    {"working directory outside every drive, in a locale without UTF-8",
     [](const DriveTree &tree, Options &o) {
         tree.dir("BBS");
         tree.dir("\xc3\xa9t\xc3\xa9");
         o.cwd = tree.at("\xc3\xa9t\xc3\xa9");
         env_set(o.env, "LWSETUP_DRIVE_C", tree.at("BBS").c_str());
         env_set(o.env, "LANG", "C");
     },
     "/\\303\\251t\\303\\251 is on no drive"},
    {"working directory with no DOS name and control bytes",
     [](const DriveTree &tree, Options &o) {
         tree.dir("a\\b\xc2\x9b" "2J\xff");
         o.cwd = tree.at("a\\b\xc2\x9b" "2J\xff");
     },
     "a\\b\\302\\233" "2J\\377 has no DOS name"},
    {"drive mapped to a missing directory named with control bytes",
     [](const DriveTree &tree, Options &o) {
         env_set(o.env, "LWSETUP_DRIVE_D", tree.at("gone\x1b[2J\r").c_str());
     },
     "gone\\033[2J\\015 is not a directory"},
    {"TERM with control bytes",
     [](const DriveTree &, Options &o) { env_set(o.env, "TERM", "x\x1b]0;t\x07"); },
     "terminal type 'x\\033]0;t\\007'"},
    {"speaker recording named with control bytes",
     [](const DriveTree &tree, Options &o) {
         env_set(o.env, "LWSETUP_SPEAKER_WAV", tree.at("no-such\x1b[2J/speaker.wav").c_str());
     },
     "no-such\\033[2J/speaker.wav"},
};

} // namespace

TEST(Start, RefusalsAreOneClearLineWithExitCode1AndTheTerminalUntouched) {
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        Lwsetup run;
        Options o = run.options();
        r.setup(run.tree, o);
        Session &s = run.start(o);
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_code(), 1) << s.describe_end();
        std::string out = s.output();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << out;
        std::string line = out.substr(0, out.size() - 2);
        EXPECT_EQ(line.find('\n'), std::string::npos) << out;
        for (unsigned char c : line)
            ASSERT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c) << " in " << out;
        EXPECT_NE(line.find(r.says), std::string::npos) << out;
        EXPECT_EQ(s.terminal_left_behind(), "");
    }
}

// Standard input that is no terminal gives the keys: from /dev/null there
// are none, so the program ends at the first question as the DOS build
// does, with the output a terminal or not.
TEST(Start, WithInputFromNullTheKeysRunOutAtOnce) {
    Lwsetup run;
    Options o = run.options();
    o.stdin_null = true;
    Session &s = run.start(o);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 2) << s.describe_end();
    EXPECT_TRUE(s.contains("lwsetup: no more keys in the redirected input")) << dump(s);
    EXPECT_EQ(s.terminal_left_behind(), "");

    PlainRun r = run_plain(run.options());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_NE(r.out.find("BBS path: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "lwsetup: no more keys in the redirected input\n");
}
