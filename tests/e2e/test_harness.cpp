// The harness itself, against small shell programs: it must see what a
// program leaves wrong, or the program's own tests prove nothing.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/pty_session.h"

using namespace e2e;

namespace {

Options shell(const std::string &script) {
    Options o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    return o;
}

} // namespace

TEST(Harness, ReadsScreenAttributesAndSeesWhatIsLeftBehind) {
    Session s(shell("printf '\\033[?1049h\\033[?25l\\033[3;5H\\033[1;31;44mhello'; stty raw -echo; read x; exit 7"));
    ASSERT_TRUE(s.wait_for("hello")) << s.text();
    EXPECT_TRUE(s.alt_screen());
    EXPECT_FALSE(s.cursor_visible());
    Cell c = s.cell(2, 4);
    EXPECT_EQ(c.text, "h");
    EXPECT_EQ(c.fg, 1);
    EXPECT_EQ(c.bg, 4);
    EXPECT_TRUE(c.bold);
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_col(), 9);
    s.type("x\n");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 7);
    std::string left = s.terminal_left_behind();
    EXPECT_NE(left.find("alternate screen"), std::string::npos) << left;
    EXPECT_NE(left.find("cursor hidden"), std::string::npos) << left;
    EXPECT_NE(left.find("bold"), std::string::npos) << left;
    EXPECT_NE(left.find("c_lflag"), std::string::npos) << left;
}

TEST(Harness, ATerminalGivenBackShowsNoDifference) {
    Session s(shell("printf '\\033[?1049h\\033[?25l\\033[7mX'; old=$(stty -g); stty raw -echo; sleep 0.1; stty \"$old\"; "
                    "printf '\\033[m\\033[?25h\\033[?1049l'"));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.terminal_left_behind(), "");
}

TEST(Harness, ResizeReachesTheProgramAndSignalsEndIt) {
    Session s(shell("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(s.wait_for("ready"));
    s.resize(20, 60);
    EXPECT_TRUE(s.wait_for("20 60")) << s.text();
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_signal(), SIGTERM) << s.describe_end();
}

TEST(Harness, PlainRunAndNullInputHaveNoTerminal) {
    Options o = shell("test -t 0 || echo no-tty-in; echo err >&2; exit 3");
    PlainRun r = run_plain(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 3);
    EXPECT_EQ(r.out, "no-tty-in\n");
    EXPECT_EQ(r.err, "err\n");

    o.stdin_null = true;
    Session s(o);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.contains("no-tty-in"));
}

TEST(Harness, ExpectedFilesHaveTheirDocumentedSizes) {
    EXPECT_EQ(default_driver_config("1.2.3.4").size(), 94u);
    EXPECT_EQ(default_script().size(), 234u);
}
