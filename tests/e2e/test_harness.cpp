// The harness itself, against small shell programs: it must see what a
// program leaves wrong, or the program's own tests prove nothing.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/pty_session.h"
#include "tests/golden/golden.h"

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

// The golden run the tests compare with: each stage that writes a file
// ends at its "Created" panel and has its file, in the program's form
// (CR LF, none after the last line, no LF alone, as a checkout that
// turned the line ends would leave it); a completed run's script differs
// from it in its first line only.
TEST(Harness, GoldenFilesAreAsTheProgramWritesThem) {
    for (const golden::Stage &s : golden::stages()) {
        if (!s.writes_file())
            continue;
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.waits.empty());
        EXPECT_EQ(s.waits.back().shown, "Created");
        std::vector<std::string> lines = golden::lines(golden::bytes("every_default/" + s.name));
        EXPECT_GT(lines.size(), 1u);
        for (const std::string &l : lines) {
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
            EXPECT_FALSE(l.empty());
        }
    }
    std::vector<std::string> written = golden::lines(golden::script()), finished = golden::lines(golden::finished_script());
    ASSERT_EQ(written.size(), finished.size());
    EXPECT_EQ(written[0], "ECHO ON");
    EXPECT_EQ(finished[0], "ECHO OFF");
    EXPECT_TRUE(std::equal(written.begin() + 1, written.end(), finished.begin() + 1));
}
