// Resizing the terminal while a field is open.

#include <chrono>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

TEST(Terminal, ResizeBelow80x25ShowsANoticeAndBackRestoresTheSameScreen) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));
    s.type("\x1b[FQ");
    ASSERT_TRUE(shows(s, "C:\\BBSQ"));
    s.settle(0.1);
    std::string before = s.text();
    int row = s.cursor_row(), col = s.cursor_col();

    s.resize(20, 60);
    ASSERT_TRUE(shows(s, "80x25"));
    EXPECT_FALSE(s.contains("BBS path"));

    s.resize(25, 80);
    ASSERT_TRUE(s.wait_until([&] { return s.text() == before; })) << dump(s);
    EXPECT_EQ(s.cursor_row(), row);
    EXPECT_EQ(s.cursor_col(), col);
    EXPECT_TRUE(s.cursor_visible());

    // The editor carries on where it was.
    s.type("R");
    EXPECT_TRUE(shows(s, "C:\\BBSQR"));
}

// What is typed while the notice shows is dropped, as the notice says: no
// answer is taken that nobody could see.
TEST(Terminal, KeysTypedWhileTheNoticeShowsAreDropped) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));
    s.settle(0.1);
    std::string before = s.text();
    s.resize(24, 80);
    ASSERT_TRUE(shows(s, "80x25"));
    EXPECT_TRUE(s.contains("keys typed now are ignored"));
    s.type("\x1b[FQ\r");
    s.settle(0.3);
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_until([&] { return s.text() == before; })) << dump(s);
    s.settle(0.2);
    EXPECT_EQ(s.text(), before);
    s.type("\x1b[FR");
    EXPECT_TRUE(shows(s, "C:\\BBSR"));
}

// A resize while a child program writes: its output is kept in the page
// and shows again once the terminal is large enough.  What is typed while
// the notice shows reaches neither the program nor the child.
TEST(Terminal, ResizeWhileAChildRunsKeepsItsOutput) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/EPPPDD.EXE",
                    "echo first line\nread go\necho after the resize\nread go\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "first line"));
    s.resize(20, 60);
    ASSERT_TRUE(shows(s, "keys typed now are ignored"));
    s.type("\r");
    s.settle(0.2);
    s.resize(25, 80);
    ASSERT_TRUE(shows(s, "first line"));
    s.settle(0.2);
    EXPECT_FALSE(s.contains("after the resize"));
    s.type("\r");
    ASSERT_TRUE(shows(s, "after the resize"));
    EXPECT_TRUE(s.contains("first line"));
    EXPECT_TRUE(s.contains("Dialing your provider..."));
    s.type("\r");
    EXPECT_TRUE(shows(s, "Save this configuration? "));
}

namespace {

// Every cell's glyph and PC attribute in the top-left 25x80.
std::vector<std::pair<std::string, int>> page_of(const Session &s) {
    std::vector<std::pair<std::string, int>> cells_seen;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            Cell cell = s.cell(r, c);
            cells_seen.emplace_back(cell.text.empty() ? " " : cell.text, dos_attr(cell));
        }
    return cells_seen;
}

std::string first_difference(const std::vector<std::pair<std::string, int>> &a,
                             const std::vector<std::pair<std::string, int>> &b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(i / 80) + " col " + std::to_string(i % 80) + ": \"" + a[i].first +
                   "\" in " + std::to_string(a[i].second) + " against \"" + b[i].first + "\" in " +
                   std::to_string(b[i].second);
    return a.size() == b.size() ? "" : "sizes differ";
}

// The whole demo run up to "Save this configuration? ".
::testing::AssertionResult to_the_closing_question(Session &s) {
    auto r = accept_every_default(s);
    if (!r)
        return r;
    s.type("y");
    return shows(s, "Save this configuration? ");
}

} // namespace

// What the terminal shows after a run of scrolling output and updates,
// sent as differences, equals the page drawn afresh: in colour and in
// monochrome, with UTF-8 and with the line-drawing set of a terminal
// without it.
TEST(Terminal, TheScreenSentAsDifferencesEqualsAFullRedraw) {
    const std::pair<const char *, const char *> variants[] = {
        {"TERM", "xterm-256color"}, {"LANG", "C"}, {"TERM", "xterm"}, {"NO_COLOR", "1"}};
    for (auto [name, value] : variants) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        Lwsetup run;
        run.bbs_with_driver();
        Options o = run.options("BBS");
        env_set(o.env, name, value);
        Session &s = run.start(o);
        ASSERT_TRUE(to_the_closing_question(s));
        auto incremental = page_of(s);
        s.resize(20, 60);
        ASSERT_TRUE(shows(s, "80x25"));
        s.resize(25, 80);
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_EQ(first_difference(incremental, page_of(s)), "") << dump(s);

        // The next pass's panel is drawn over the test's output, which
        // stays around it.
        s.type("n");
        ASSERT_TRUE(shows(s, "Try script information again? "));
        s.type("y");
        ASSERT_TRUE(shows(s, "Modem Init String 1:"));
        EXPECT_TRUE(s.contains("Connection appears to have succeeded.")) << dump(s);
        incremental = page_of(s);
        s.resize(20, 60);
        ASSERT_TRUE(shows(s, "80x25"));
        s.resize(25, 80);
        ASSERT_TRUE(shows(s, "Modem Init String 1:"));
        EXPECT_EQ(first_difference(incremental, page_of(s)), "") << dump(s);
    }
}

// On a larger terminal the same run shows the same page at the top left,
// scrolling within it, with nothing below or beside it.
TEST(Terminal, OnALargerTerminalOutputScrollsWithinThePage) {
    std::vector<std::pair<std::string, int>> pages[2];
    for (int big = 0; big < 2; ++big) {
        Lwsetup run;
        run.bbs_with_driver();
        Options o = run.options("BBS");
        if (big) {
            o.rows = 35;
            o.cols = 100;
        }
        Session &s = run.start(o);
        ASSERT_TRUE(to_the_closing_question(s));
        pages[big] = page_of(s);
        if (big) {
            for (int r = 25; r < 35; ++r)
                EXPECT_EQ(s.row(r), std::string(100, ' ')) << "row " << r;
            for (int r = 0; r < 25; ++r)
                EXPECT_EQ(cells(s, r, 80, 20), std::string(20, ' ')) << "row " << r;
        }
    }
    EXPECT_EQ(first_difference(pages[0], pages[1]), "");
}

// A storm of resizes is drawn once it stops: it costs no more than two
// frames, whatever the sizes it passes through.
TEST(Terminal, AStormOfResizesIsDrawnOnceItStops) {
    Lwsetup run;
    run.bbs_with_driver();
    Session &s = run.start("BBS");
    ASSERT_TRUE(to_the_closing_question(s));
    auto page = page_of(s);
    s.settle(0.3);
    std::size_t before = s.output().size();
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_until([&] { return s.output().size() > before; }));
    s.settle(0.3);
    std::size_t frame = s.output().size() - before;

    before = s.output().size();
    for (int i = 0; i < 20; ++i) {
        s.resize(25 + i % 3, 80 + 10 * (i % 2));
        pause_ms(10);
    }
    s.resize(25, 80);
    s.settle(0.5);
    std::size_t storm = s.output().size() - before;
    EXPECT_LE(storm, 2 * frame) << "one frame is " << frame << " bytes";
    EXPECT_EQ(first_difference(page, page_of(s)), "") << dump(s);
}

// A shrink and a return to the same size within the wait for a resize to
// settle: the terminal dropped what the smaller size cut off, so the page
// is drawn again, whole and once.
TEST(Terminal, AShrinkUndoneBeforeItSettlesRedrawsThePage) {
    Lwsetup run;
    run.bbs_with_driver();
    Session &s = run.start("BBS");
    ASSERT_TRUE(to_the_closing_question(s));
    s.settle(0.3);
    auto page = page_of(s);
    std::size_t before = s.output().size();
    auto shrunk = std::chrono::steady_clock::now();
    s.resize(20, 60);
    pause_ms(20);
    s.resize(25, 80);
    bool within_the_wait = std::chrono::steady_clock::now() - shrunk < std::chrono::milliseconds(50);
    ASSERT_NE(first_difference(page, page_of(s)), "") << "the shrink dropped nothing";
    ASSERT_TRUE(s.wait_until([&] { return first_difference(page, page_of(s)).empty(); })) << dump(s);
    s.settle(0.3);
    std::string sent = s.output().substr(before);
    int clears = 0;
    for (std::size_t at = sent.find("\x1b[2J"); at != std::string::npos; at = sent.find("\x1b[2J", at + 1))
        ++clears;
    // A machine too busy to restore the size in time may see the shrink
    // settle and drawn as well.
    if (within_the_wait) {
        EXPECT_EQ(clears, 1);
    }
}
