// The echo-off step that ends a completed run: finish_script over a
// SCRIPT.INI, its rewrite, the completion screen, and a script never lost.

#include "fixture.h"

using namespace lwtest;

namespace {

using Keys = std::vector<uint16_t>;
const uint16_t ANY = ' ';

// Runs finish_script over a prepared SCRIPT.INI: begin lays out the tree and goes through the
// run's start, then finish queues its keys and runs the step. With no key the run stops at the
// panel, whose text can then be read; with one it goes on to the exit code.
struct Finish : ::testing::Test {
    Tree c;
    WizardTexts w;
    // The run's start, with a temporary left over by a run cut short when
    // `leftover`.
    void begin(const std::string &script, bool leftover = false) {
        // A test may call begin again and again, so what an earlier round left in bbs goes first.
        fs::remove_all(c.at("bbs"));
        c.file("bbs/SCRIPT.INI", script);
        if (leftover)
            c.file("bbs/PPPDRC.TMP", "left over", 0444);
        start(c, "");
        std::strcpy(setup_state.bbs_dir, "C:\\BBS");
        std::memset(&w, 0, sizeof w);
        // Must come after the leftover is placed: only a temporary present at the run's start is
        // taken for an old one and gives way to the rewrite.
        run([&] { start_files(&w); });
        char bbs[] = "C:\\BBS";
        change_dir(bbs);
    }
    Ending finish(const Keys &k) {
        keys(k);
        return run([&] { finish_script(&w); });
    }
};

// Every byte is copied but those of a line that is ECHO ON alone, in any
// case, whatever ends it.
TEST_F(Finish, EchoTurnedOffEverythingElseCopied) {
    const std::string x200(200, 'x');
    // Both lengths are chosen for the 512-byte block. After 510 bytes the E and C of ECHO ON end
    // the first block and the rest opens the next; after 505 bytes its 7 characters end exactly at
    // 512.
    const std::string x510 = std::string(508, 'x') + "\r\n", x505 = std::string(503, 'x') + "\r\n";
    const std::string nul("A\0B\0\0C\r\nECHO ON\r\nD\0", 17);
    struct Case {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"as written", "ECHO ON\r\nTIMEOUT 10\r\nCONNECT \\c", "ECHO OFF\r\nTIMEOUT 10\r\nCONNECT \\c"},
        {"mixed case", "eChO oN\r\nX", "ECHO OFF\r\nX"},
        {"more after it is another line", "eChO oN and more\r\nechO One x\r\nECHO ON ", "eChO oN and more\r\nechO One x\r\nECHO ON "},
        {"percent signs", "ECHO ON\r\n%s %d %n %%\r\n", "ECHO OFF\r\n%s %d %n %%\r\n"},
        {"shorter than seven", "ECHO O\r\nECHO\r\nECH", "ECHO O\r\nECHO\r\nECH"},
        {"long lines", x200 + "ECHO ON\r\n" + x200 + "\r\nECHO ON\r\n" + x200, x200 + "ECHO ON\r\n" + x200 + "\r\nECHO OFF\r\n" + x200},
        {"last line without an end", "A\r\necho on", "A\r\nECHO OFF"},
        {"CR alone ends a line", "ECHO ON\rX\rECHO ON\r", "ECHO OFF\rX\rECHO OFF\r"},
        {"LF alone ends a line", "X\nECHO ON\nY\n\n", "X\nECHO OFF\nY\n\n"},
        {"NUL bytes", nul, std::string("A\0B\0\0C\r\nECHO OFF\r\nD\0", 18)},
        {"NUL inside the echo line", std::string("ECHO\0ON\r\n", 10), std::string("ECHO\0ON\r\n", 10)},
        {"empty", "", ""},
        // The copy goes a block of 512 bytes at a time.
        {"ECHO ON across a block's end", x510 + "ECHO ON\r\nX", x510 + "ECHO OFF\r\nX"},
        {"its start across a block's end, then more", x510 + "ECHO ONE\r\n", x510 + "ECHO ONE\r\n"},
        {"the file's end at a block's", x505 + "ECHO ON", x505 + "ECHO OFF"},
        {"a CR at a block's end", std::string(511, 'x') + "\rECHO ON\n", std::string(511, 'x') + "\rECHO OFF\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The leftover is read-only, which must not stop the rewrite either.
        begin(k.in, true);
        Ending e = finish({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), k.out);
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
        EXPECT_FALSE(c.exists("bbs/SCRIPT.NEW"));
    }
}

TEST_F(Finish, CompletionScreen) {
    begin("ECHO ON");
    ASSERT_TRUE(finish({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Configuration completed...");
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_PROMPT);
    EXPECT_EQ(host::headless_row(20).substr(17, 11), "Lanternwick");
    ASSERT_EQ(host::tone_log().size(), 3u);
    EXPECT_EQ(host::tone_log()[0].hz, 524u);
    char out[161];
    current_dir(out);
    EXPECT_STREQ(out, "C:\\");
}

TEST_F(Finish, ScriptNeverLost) {
    const std::string script = "ECHO ON\r\nTIMEOUT 10";
    const char *update = "Unable to update C:\\BBS\\SCRIPT.INI";
    // A temporary that appears after the run's start is another's: the
    // rewrite neither removes nor writes it.
    struct Case {
        const char *name;
        std::function<void(Tree &)> make;
        // A 0 leaves that failure off; a 1 makes the first operation of its kind fail.
        long fail_write, fail_at;
        const char *message;
    } cases[] = {
        {"a file at the temporary meanwhile", [](Tree &c) { c.file("bbs/PPPDRC.TMP", "old", 0644); }, 0, 0, update},
        {"a directory at the temporary meanwhile", [](Tree &c) { c.dir("bbs/PPPDRC.TMP"); }, 0, 0, update},
        {"the write fails", [](Tree &) {}, 1, 0, update},
        {"the read fails", [](Tree &) {}, 0, 1, update},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case runs twice from a new tree: first with no key, to look at the panel and at the
        // script while it is up, then with a key for the exit code.
        begin(script);
        // Comes after begin, since a file put there earlier would count as a leftover. The
        // failures are armed late too, so that they strike in finish_script and not in the run's
        // start.
        k.make(c);
        host::files_fail_write(k.fail_write);
        host::files_fail_at(k.fail_at);
        ASSERT_TRUE(finish({}).keys_ran_out);
        EXPECT_EQ(panel_text(), k.message);
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), script);

        begin(script);
        k.make(c);
        host::files_fail_write(k.fail_write);
        host::files_fail_at(k.fail_at);
        Ending e = finish({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), script);
        host::files_fail_at(0);
        // True only for the case that put a file there, which must still hold its own bytes.
        if (fs::is_regular_file(c.at("bbs/PPPDRC.TMP"))) {
            EXPECT_EQ(c.read("bbs/PPPDRC.TMP"), "old");
        }
        // A temporary that finish_script made itself must be gone after its write fails.
        if (!k.fail_write)
            continue;
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
    }
}

} // namespace
