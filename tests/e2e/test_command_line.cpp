// The command line, and keys from a file or a pipe instead of a terminal,
// with the screen drawn on a terminal or printed as text at the end.

#include "tests/e2e/lwsetup_run.h"

#include <algorithm>
#include <cstring>

using namespace e2e;

namespace {

const std::string NO_MORE_KEYS = "lwsetup: no more keys in the redirected input";

// Keys that stop in the field of the first question, with a path typed.
const std::string stops_in_field = "\x1b" "C:\\NOWHERE";

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TEST(CommandLine, HelpVersionAndWhatIsRefused) {
    const char *const try_help = "Try 'lwsetup --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *out;   // what standard output starts with
        const char *error; // the first line of standard error ("" for none)
    } cases[] = {
        {{"--help"}, 0, "Usage: lwsetup", ""},
        {{"-h"}, 0, "Usage: lwsetup", ""},
        {{"--version"}, 0, "lwsetup 1.1\nCopyright (C) 2026 the lwsetup developers.\n", ""},
        {{"-V"}, 0, "lwsetup 1.1\n", ""},
        {{"-V", "--help"}, 0, "lwsetup 1.1\n", ""},
        {{"--bogus"}, 2, "", "lwsetup: unknown option '--bogus'"},
        {{"-v"}, 2, "", "lwsetup: unknown option '-v'"},
        {{"-hV"}, 2, "", "lwsetup: unknown option '-hV'"},
        {{"BBS"}, 2, "", "lwsetup: unexpected argument 'BBS'"},
        {{"--help", "extra"}, 2, "", "lwsetup: unexpected argument 'extra'"},
        {{"-"}, 2, "", "lwsetup: unexpected argument '-'"},
        // "--" ends the options: what follows it is an argument.
        {{"--help", "--"}, 0, "Usage: lwsetup", ""},
        {{"--", "--help"}, 2, "", "lwsetup: unexpected argument '--help'"},
        {{"--", "--"}, 2, "", "lwsetup: unexpected argument '--'"},
        // A control byte in an argument is shown, never sent to the terminal.
        {{"\x1b[2J"}, 2, "", "lwsetup: unexpected argument '\\033[2J'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Lwsetup run;
        Options o = run.options();
        o.args = c.args;
        PlainRun r = run_plain(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code(), c.code);
        EXPECT_EQ(r.out.substr(0, std::strlen(c.out)), c.out);
        if (*c.error) {
            // One line and the pointer to --help, as the GNU tools print.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.error + std::string("\n") + try_help);
        } else {
            EXPECT_EQ(r.err, "");
        }
        if (c.out[0] == 'U') {
            for (const char *word : {"LWSETUP_DRIVE_A", "LWSETUP_DRIVE_Z", "LWSETUP_SPEAKER_WAV", "NO_COLOR",
                                     "TERM", "LANG", "man lwsetup", "130"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
            for (const std::string &line : lines_of(r.out))
                EXPECT_LE(line.size(), 79u) << line;
        }
    }
}

// "--" alone ends the options and leaves the normal run.
TEST(CommandLine, DoubleDashAloneIsTheNormalRun) {
    Lwsetup run;
    Options o = run.options();
    o.args = {"--"};
    o.stdin_pipe = stops_in_field;
    PlainRun r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_EQ(r.err, NO_MORE_KEYS + "\n");
    EXPECT_NE(r.out.find("BBS path:  C:\\NOWHERE"), std::string::npos) << r.out;
}

TEST(CommandLine, ARefusedArgumentDrawsNothingOnTheTerminal) {
    Lwsetup run;
    Options o = run.options();
    o.args = {"--bogus"};
    Session &s = run.start(o);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 2) << s.describe_end();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// Keys from a pipe, the screen on the terminal: drawn as it goes, and the
// reason for the end said on standard error once the screen is given back.
TEST(KeyFile, PipedKeysDriveTheScreenOnTheTerminal) {
    Lwsetup run;
    Options o = run.options();
    o.stdin_pipe = stops_in_field;
    Session &s = run.start(o);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 2) << s.describe_end();
    EXPECT_NE(s.output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(s.output().find("BBS path:"), std::string::npos);
    EXPECT_NE(s.output().find("NOWHERE"), std::string::npos);
    EXPECT_TRUE(s.contains(NO_MORE_KEYS)) << dump(s);
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// The whole dialogue from a pipe with the terminal as the screen,
// children included: they read their keys from the same stream.
TEST(KeyFile, WholeDialogueFromAPipeWithTheChildren) {
    Lwsetup run;
    run.bbs_with_driver();
    Options o = run.options("BBS");
    o.stdin_pipe = golden::whole_run();
    Session &s = run.start(o);
    ASSERT_TRUE(ends(s, 60));
    EXPECT_EQ(s.exit_code(), 0) << s.describe_end();
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
    EXPECT_TRUE(run.tree.exists("BBS/PPPDRC.CFG"));
    EXPECT_EQ(s.terminal_left_behind(), "");
}

// With no terminal at all nothing is drawn; the last page comes at the
// end as 25 lines in the locale's characters.  A 3 among the keys is a
// key as on DOS, not a break.
TEST(KeyFile, WithoutATerminalTheLastPageIsPrintedAsText) {
    struct Case {
        const char *locale;
        const char *corner; // the panel's top left corner
        const char *filler; // the field's empty cell
    } cases[] = {
        {"C.UTF-8", "\u250C", "\u2592"},
        {"C", "+", "#"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        Lwsetup run;
        Options o = run.options();
        env_set(o.env, "LANG", c.locale);
        env_set(o.env, "TERM", "no-such-terminal-x");
        o.stdin_pipe = "\x03" + stops_in_field;
        PlainRun r = run_plain(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code(), 2);
        EXPECT_EQ(r.err, NO_MORE_KEYS + "\n");
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 25u) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
        for (const std::string &line : lines)
            EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
        EXPECT_NE(r.out.find(std::string("BBS path:  C:\\NOWHERE") + c.filler), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.corner), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(NO_MORE_KEYS), std::string::npos) << r.out;
    }
}

// What a script that runs set-ups learns from a run without a terminal:
// the page is the last screen the operator would have read before the
// closing clear, the connection test's lines (the program's and the
// children's) come on standard error as they are written, and a refusal
// at start is one line there with nothing on standard output.
TEST(KeyFile, WithoutATerminalTheRunReportsWhatHappened) {
    struct Case {
        const char *name;
        bool driver;      // the stand-ins in the BBS directory
        const char *bbs;  // the directory the run starts in
        std::string keys;
        int code;
        const char *page; // on the page
        std::vector<const char *> err; // on standard error, in this order
    } cases[] = {
        {"completed", true, "BBS", golden::whole_run(), 0, "Configuration completed...",
         {"Connection test completed - PPPD returned 0", "Connection appears to have succeeded."}},
        {"aborted at the BBS path", false, "", "\x1b\r\r", 1, "Installation aborted!", {}},
        {"no driver to test", false, "BBS", golden::file_keys() + "y\r", 1, "EPPPDD.EXE not found!", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lwsetup run;
        if (*c.bbs)
            run.bbs_with_driver(c.driver, c.driver);
        Options o = run.options(c.bbs);
        o.stdin_pipe = c.keys;
        PlainRun r = run_plain(o, 60);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code(), c.code) << r.out << r.err;
        EXPECT_EQ(lines_of(r.out).size(), 25u) << r.out;
        EXPECT_NE(r.out.find(c.page), std::string::npos) << r.out;
        std::size_t at = 0;
        for (const char *line : c.err) {
            at = r.err.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << " in:\n" << r.err;
        }
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
        EXPECT_EQ(r.err.find(NO_MORE_KEYS), std::string::npos) << r.err;
    }
}

TEST(KeyFile, WithoutATerminalARefusalAtStartIsOnStandardErrorOnly) {
    Lwsetup run;
    Options o = run.options();
    env_set(o.env, "LWSETUP_DRIVE_D", (run.tree.root + "/no-such-dir").c_str());
    o.stdin_pipe = "\r";
    PlainRun r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("lwsetup: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Keys that run out in the middle of the dial script: exit code 2, the
// configuration the new one (its "Created" panel was shown), the script
// the old one at its own name, and the next run goes through.
TEST(KeyFile, EndingMidDialogueLosesNoFileAndTheNextRunCompletes) {
    Lwsetup run;
    run.bbs_with_driver();
    const std::string old_cfg = "old cfg\r\n", old_script = "ECHO ON\r\nold script\r\n";
    run.tree.file("BBS/PPPDRC.CFG", old_cfg);
    run.tree.file("BBS/SCRIPT.INI", old_script);
    Options o = run.options("BBS");
    o.stdin_pipe = golden::keys_to("Login Prompt for Scripting :", true);
    PlainRun cut = run_plain(o);
    ASSERT_FALSE(cut.timed_out);
    EXPECT_EQ(cut.exit_code(), 2);
    EXPECT_NE(cut.err.find(NO_MORE_KEYS), std::string::npos) << cut.err;
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.BAK"), old_cfg);
    EXPECT_NE(run.tree.read("BBS/PPPDRC.CFG"), old_cfg);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), old_script);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.BAK"), old_script);

    // Both files stand, so both are saved again, each with its key.
    o.stdin_pipe = golden::whole_run(true);
    PlainRun next = run_plain(o, 60);
    ASSERT_FALSE(next.timed_out);
    EXPECT_EQ(next.exit_code(), 0) << next.out;
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
}
