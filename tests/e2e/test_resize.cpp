// Resizing the terminal while a field is open.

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


// A resize while a child program writes: its output is kept in the page
// and shows again once the terminal is large enough.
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
    ASSERT_TRUE(shows(s, "80x25"));
    s.type("\r");
    s.settle(0.2);
    EXPECT_FALSE(s.contains("after the resize"));
    s.resize(25, 80);
    ASSERT_TRUE(shows(s, "after the resize"));
    EXPECT_TRUE(s.contains("first line"));
    EXPECT_TRUE(s.contains("Dialing your provider..."));
    s.type("\r");
    EXPECT_TRUE(shows(s, "Save this configuration? "));
}
