// The connection test with the stand-ins of the PPP driver package, and
// the end of the run.

#include <signal.h>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

const char *const SUCCESS = "Connection appears to have succeeded.";

// From "Test Configuration? " answered Yes to the end of a run that
// saves: the completion screen, a key, exit code 0.
::testing::AssertionResult save_and_finish(Session &s) {
    auto r = shows(s, "Save this configuration? ");
    if (!r)
        return r;
    s.type("y");
    if (!(r = shows(s, "Configuration completed...")))
        return r;
    if (!(r = shows(s, " Quorvane ")))
        return r;
    s.type("\r");
    return ends(s);
}

// The first row that holds `text`, or the number of rows.
int row_of(const Session &s, const std::string &text) {
    int row = 0;
    while (row < s.rows() && s.row(row).find(text) == std::string::npos)
        ++row;
    return row;
}

} // namespace

TEST(Connection, EveryDefaultConnectsUnloadsThePacketDriverAndTurnsEchoOff) {
    Lwsetup run;
    run.bbs_with_driver();
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));
    s.type("\r");
    std::string dns;
    ASSERT_TRUE(accept_every_default(s, &dns));
    s.type("y");
    // The test's own lines scroll with the driver's output; once the
    // closing question waits, the screen holds still.
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("Connection test completed - PPPD returned 0.")) << dump(s);
    EXPECT_TRUE(s.contains("Packet driver at 0x60 unloaded")) << dump(s);
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    EXPECT_FALSE(s.contains("Quorvane")) << dump(s);
    ASSERT_TRUE(save_and_finish(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.terminal_left_behind(), "");

    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
    EXPECT_FALSE(run.tree.exists("BBS/PPPDRC.TMP"));
    // Both files can hold a password: only their owner may read them.
    EXPECT_EQ(run.tree.mode("BBS/PPPDRC.CFG") & 077, 0u);
    EXPECT_EQ(run.tree.mode("BBS/SCRIPT.INI") & 077, 0u);
}

TEST(Connection, AWrongLoginPromptFailsTheDriverAndNoSuccessShows) {
    Lwsetup run;
    run.bbs_with_driver();
    Session &s = run.start("BBS");
    ASSERT_TRUE(driver_defaults(s));
    for (const char *prompt : {"Modem Init String 1:", "Modem Init String 2:", "ISP Telephone Number :"}) {
        ASSERT_TRUE(shows(s, prompt));
        s.type("\r");
        ASSERT_TRUE(s.wait_gone(prompt));
    }
    ASSERT_TRUE(shows(s, "Login Prompt for Scripting :"));
    s.type("Name?\r");
    for (const char *prompt : {"Userid at Login:", "Password Prompt for Scripting :", "Password at Login:",
                               "Additional Script Prompt :", "Created "}) {
        ASSERT_TRUE(shows(s, prompt));
        s.type("\r");
        ASSERT_TRUE(s.wait_gone(prompt));
    }
    ASSERT_TRUE(shows(s, "Test Configuration? "));
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("Connection test completed - PPPD returned 4.")) << dump(s);
    EXPECT_FALSE(s.contains(SUCCESS)) << dump(s);
    // Enter is No at both closing questions, and the run still completes.
    s.type("\r");
    ASSERT_TRUE(shows(s, "Try script information again? "));
    s.type("\r");
    ASSERT_TRUE(shows(s, "Configuration completed..."));
    s.type("\r");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI").substr(0, 10), "ECHO OFF\r\n");
}

TEST(Connection, AMissingTerminatorIsReportedAndTheRunGoesOn) {
    Lwsetup run;
    run.bbs_with_driver(true, false);
    run.tree.file("BBS/PPPDRC.TMP", "left over from an earlier run\r\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "C:\\BBS\\TERMIN.COM not found!  Reinstall PPPD."));
    s.type("\r");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    ASSERT_TRUE(save_and_finish(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
    EXPECT_FALSE(run.tree.exists("BBS/PPPDRC.TMP"));
}

TEST(Connection, AMissingDriverEndsWithItsPanel) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "C:\\BBS\\EPPPDD.EXE not found!  Install PPPD first."));
    s.type("\r");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.terminal_left_behind(), "");
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
}

TEST(Connection, ChildrenSeeOnlyTheFirstTwentyEnvironmentStrings) {
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.install("BBS/EPPPDD.EXE", ENVDUMP_PATH);
    run.tree.install("BBS/TERMIN.COM", demo_terminator());
    Options o = run.options("BBS");
    for (int i = int(o.env.size()); i < 30; ++i)
        o.env.push_back("E2E_VAR_" + std::to_string(i) + "=value " + std::to_string(i));
    ASSERT_EQ(o.env.size(), 30u);
    Session &s = run.start(o);
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("Connection test completed - PPPD returned 0.")) << dump(s);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += o.env[std::size_t(i)] + "\n";
    EXPECT_EQ(run.tree.read("BBS/ENV.TXT"), expected);
    // No packet driver was left, so the terminator is asked about 0x80.
    EXPECT_TRUE(s.contains("no packet driver at 0x80")) << dump(s);
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
}

// A failed test, the script done again, and a second test that connects:
// the file holds the second pass, the earlier script's backup is kept.
TEST(Connection, TryingTheScriptAgainAfterAFailedTest) {
    Lwsetup run;
    run.bbs_with_driver();
    run.tree.file("BBS/SCRIPT.INI", "the operator's own script\r\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(driver_defaults(s));
    ASSERT_TRUE(shows(s, "Current file saved as C:\\BBS\\SCRIPT.BAK"));
    s.type("\r");
    // First pass: a number that is busy.
    for (const char *prompt : {"Modem Init String 1:", "Modem Init String 2:"}) {
        ASSERT_TRUE(shows(s, prompt));
        s.type("\r");
        ASSERT_TRUE(s.wait_gone(prompt));
    }
    ASSERT_TRUE(shows(s, "ISP Telephone Number :"));
    s.type("\x1b[F\x7f\x7f\x7f\x7f" "0000\r");
    ASSERT_TRUE(s.wait_gone("ISP Telephone Number :"));
    ASSERT_TRUE(script_defaults_from(s, "Login Prompt for Scripting :"));
    ASSERT_TRUE(shows(s, "Test Configuration? "));
    EXPECT_NE(run.tree.read("BBS/SCRIPT.INI").find("OK ATDT5550000"), std::string::npos);
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("PPPD returned 3.")) << dump(s);
    EXPECT_FALSE(s.contains(SUCCESS));
    s.type("n");
    ASSERT_TRUE(shows(s, "Try script information again? "));
    s.type("y");
    // Second pass: every default; no second backup.
    ASSERT_TRUE(script_defaults(s));
    EXPECT_FALSE(s.contains("Current file saved as"));
    ASSERT_TRUE(shows(s, "Test Configuration? "));
    s.type("y");
    // The first test's questions are still on the screen until it clears.
    ASSERT_TRUE(s.wait_gone("Test Configuration? "));
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("Packet driver at 0x60 unloaded")) << dump(s);
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    ASSERT_TRUE(save_and_finish(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.BAK"), "the operator's own script\r\n");
}

// What the driver returns is reported as it is; only 0 is success, and a
// program that cannot be started reads as 255.
TEST(Connection, TheDriversExitCodeIsReported) {
    struct Case {
        const char *name;
        void (*install)(const DriveTree &);
        const char *report;
    } cases[] = {
        {"a driver that fails", [](const DriveTree &t) { t.script("BBS/EPPPDD.EXE", "echo no modem\nexit 7\n"); },
         "PPPD returned 7."},
        {"a driver that returns 1", [](const DriveTree &t) { t.script("BBS/EPPPDD.EXE", "exit 1\n"); },
         "PPPD returned 1."},
        {"a DOS program", [](const DriveTree &t) {
             t.file("BBS/EPPPDD.EXE", std::string("MZ\x90\0\3\0\0\0\4\0", 10) + std::string(502, '\0'));
         },
         "PPPD returned 255."},
        {"a file that cannot be run", [](const DriveTree &t) { t.file("BBS/EPPPDD.EXE", "not a program\n"); },
         "PPPD returned 255."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lwsetup run;
        run.bbs_with_driver(false, true);
        c.install(run.tree);
        Session &s = run.start("BBS");
        ASSERT_TRUE(accept_every_default(s));
        s.type("y");
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_TRUE(s.contains(std::string("Connection test completed - ") + c.report)) << dump(s);
        EXPECT_FALSE(s.contains(SUCCESS)) << dump(s);
    }
}

// Keys typed while the driver runs are the driver's: read as they come,
// or with a time-out, which waits in pselect before it reads.
TEST(Connection, KeysTypedWhileTheDriverRunsReachIt) {
    for (const char *read : {"read pin", "exec bash -c 'read -t 20 pin; echo \"$pin\" > PIN.TXT'"}) {
        SCOPED_TRACE(read);
        Lwsetup run;
        run.bbs_with_driver(false, true);
        run.tree.script("BBS/EPPPDD.EXE", std::string("printf 'Modem PIN? '\n") + read + "\necho \"$pin\" > PIN.TXT\n");
        Session &s = run.start("BBS");
        ASSERT_TRUE(accept_every_default(s));
        s.type("y");
        ASSERT_TRUE(shows(s, "Modem PIN? "));
        s.type("4711\r");
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_EQ(run.tree.read("BBS/PIN.TXT"), "4711\n");
        EXPECT_TRUE(s.contains("Modem PIN? 4711")) << dump(s);
        EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    }
}

// Keys typed while the driver works without reading them are kept,
// unechoed, for the next questions, as the PC's keyboard buffer keeps
// them: here Yes to "Save this configuration?" and the key that ends the
// completion screen.
TEST(Connection, KeysTypedWhileTheDriverWorksAnswerTheNextQuestions) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/EPPPDD.EXE", "echo working\nsleep 1\necho done working\nsleep 1\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "working"));
    s.type("y\r");
    ASSERT_TRUE(shows(s, "done working"));
    int row = row_of(s, "done working");
    ASSERT_TRUE(row > 0 && row < s.rows());
    EXPECT_EQ(s.row(row).substr(0, 13), "done working ") << dump(s);
    EXPECT_EQ(s.row(row - 1).substr(0, 8), "working ") << dump(s);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 0) << s.describe_end();
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
}

// Drivers that wait without reading every key: one that sleeps, one that
// polls its terminal in line mode and exits, one that polls it raw and
// exits, one that polls it raw and reads one key.  With the keys from a file or typed
// while the driver polls, every key it does not read answers the next
// question (Yes to "Save this configuration?", then the key that ends the
// completion screen) and the run completes.
TEST(Connection, KeysADriverWaitingWithoutReadingThemAnswerTheNextQuestions) {
    struct Driver {
        const char *what;
        const char *run;   // lwchild's request
        const char *takes; // the key it reads
        const char *got;   // what it prints
    } drivers[] = {
        {"sleeps", "quiet 800", "", ""},
        {"polls in line mode and exits", "poll line 5000 0", "", "polling\ngot\n"},
        {"polls raw and exits", "poll raw 5000 0", "", "polling\ngot\n"},
        {"polls raw and reads a key", "poll raw 5000 1", "k", "polling\ngot 6b\n"},
    };
    for (const Driver &d : drivers) {
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::string(d.what) + (typed ? ", keys typed" : ", keys from a file"));
            Lwsetup run;
            run.bbs_with_driver(false, true);
            run.tree.script("BBS/EPPPDD.EXE", std::string("\"") + LWCHILD_PATH + "\" " + d.run +
                                                  " | tee GOT.TXT\n: > DONE.TXT\n");
            const std::string after = std::string(d.takes) + "y\r";
            Options o = run.options("BBS");
            if (!typed)
                o.stdin_pipe = golden::file_keys() + "y" + after;
            Session &s = run.start(o);
            if (typed) {
                ASSERT_TRUE(accept_every_default(s));
                s.type("y");
                ASSERT_TRUE(shows(s, *d.got ? "polling" : "Dialing your provider..."));
                s.type(after);
            }
            ASSERT_TRUE(ends(s));
            EXPECT_EQ(s.exit_code(), 0) << s.describe_end();
            EXPECT_EQ(run.tree.read("BBS/GOT.TXT"), d.got);
            EXPECT_TRUE(run.tree.exists("BBS/DONE.TXT"));
            EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
        }
    }
}

// A key typed for a driver that reads its terminal raw reaches it as the
// terminal sent it, an Esc alone too.
TEST(Connection, KeysForADriverReadingItsTerminalRaw) {
    struct Case {
        const char *typed;
        int bytes;
        const char *got;
    } cases[] = {
        {"\x1b", 1, "key: 1b"},
        {"\x1b[A", 3, "key: 1b 5b 41"},
        {"q", 1, "key: 71"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.got);
        Lwsetup run;
        run.bbs_with_driver(false, true);
        run.tree.script("BBS/EPPPDD.EXE", "stty raw -echo\necho ready\nk=$(dd bs=1 count=" + std::to_string(c.bytes) +
                                              " 2>/dev/null | od -An -tx1)\nstty sane\necho \"key:$k\"\n");
        Session &s = run.start("BBS");
        ASSERT_TRUE(accept_every_default(s));
        s.type("y");
        ASSERT_TRUE(shows(s, "ready"));
        s.type(c.typed);
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_TRUE(s.contains(c.got)) << dump(s);
    }
}

// A child's output lands in the PC's text page, byte for byte as glyphs:
// its escape sequences never reach the real terminal.
TEST(Connection, AChildsEscapeSequencesShowAsGlyphs) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/EPPPDD.EXE", "printf '\\033[2J\\033[31mRED\\n'\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains("Dialing your provider...")) << dump(s);
    EXPECT_TRUE(s.contains("\u2190[2J\u2190[31mRED")) << dump(s);
    int row = row_of(s, "RED");
    ASSERT_LT(row, s.rows());
    EXPECT_EQ(s.cell(row, 9).text, "R");
    EXPECT_EQ(dos_attr(s.cell(row, 9)), 0x07);
}

// The driver counts as ended when it exits, even if something it started
// stays behind holding its terminal, as a resident program stays.
TEST(Connection, WhatTheDriverLeavesRunningDoesNotHoldTheRun) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/RESIDENT", "sleep 30\n");
    run.tree.script("BBS/EPPPDD.EXE", "\"$PWD/RESIDENT\" &\necho resident part left\nexit 0\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    EXPECT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    for (pid_t left : processes_from(run.tree))
        kill(left, SIGKILL);
}

// Ctrl+C while the driver runs is the driver's: it ends, and the run goes
// on without a success line.
TEST(Connection, CtrlCWhileTheDriverRunsEndsOnlyTheDriver) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/EPPPDD.EXE", "echo waiting\nwhile :; do sleep 1; done\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "waiting"));
    s.type("\x03");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_FALSE(s.contains("PPPD returned 0.")) << dump(s);
    EXPECT_FALSE(s.contains(SUCCESS)) << dump(s);
    EXPECT_TRUE(processes_from(run.tree).empty());
}

// A driver the host cannot start shows on the page as on DOS, only as its
// result 255; why is said on standard error at the end.
TEST(Connection, WhyTheDriverCannotStartComesOnStandardErrorAtTheEnd) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.file("BBS/EPPPDD.EXE", std::string("MZ\x90\0\3\0\0\0", 8));
    Options o = run.options("BBS");
    o.stdin_pipe = golden::file_keys() + "y";
    PlainRun r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_NE(r.out.find("Connection test completed - PPPD returned 255."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("EPPPDD.EXE:"), std::string::npos) << r.out;
    // Standard error carries the test's lines as they come; the host's own
    // line stands on a line of its own after them.
    EXPECT_NE(r.err.find("\nlwsetup: EPPPDD.EXE: cannot run a DOS program on this host\nlwsetup: no more keys"),
              std::string::npos)
        << r.err;
}

// The PC's memory becomes a file only for the first child, so a file size
// limit below its megabyte leaves the start-up alone and stops only the
// driver, which cannot start, as the run says for any driver that cannot.
TEST(Connection, AFileSizeLimitBelowThePcsMemoryStopsOnlyTheDriver) {
    Lwsetup run;
    run.bbs_with_driver();
    Options o = run.options("BBS");
    o.file_size_limit = 512 * 1024;
    o.stdin_pipe = golden::file_keys() + "y";
    PlainRun r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_NE(r.out.find("Connection test completed - PPPD returned 255."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("\nlwsetup: EPPPDD.EXE: cannot start: File too large\n"), std::string::npos) << r.err;
}

// The driver runs whatever the BBS directory's host path holds: a blank in
// a DOS name, a blank and quotes in the drive's own directory.
TEST(Connection, BlanksAndQuotesInTheBbsPathReachTheDriverIntact) {
    struct Case {
        const char *drive; // the drive's directory below the tree
        const char *bbs;   // the BBS directory below the drive
        const char *shown; // its DOS path
    } cases[] = {
        {"", "MY BBS", "C:\\MY BBS"},
        {"it's a \"drive\"", "BBS", "C:\\BBS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        Lwsetup run;
        std::string bbs = std::string(*c.drive ? c.drive + std::string("/") : "") + c.bbs;
        run.tree.bbs(bbs);
        run.tree.install(bbs + "/EPPPDD.EXE", demo_driver());
        run.tree.install(bbs + "/TERMIN.COM", demo_terminator());
        Options o = run.options(bbs);
        env_set(o.env, "LWSETUP_DRIVE_C", run.tree.at(c.drive).c_str());
        Session &s = run.start(o);
        ASSERT_TRUE(accept_every_default(s));
        s.type("y");
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_TRUE(s.contains("Connection test completed - PPPD returned 0.")) << dump(s);
        EXPECT_TRUE(s.contains("Packet driver at 0x60 unloaded")) << dump(s);
        EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
        ASSERT_TRUE(save_and_finish(s));
        EXPECT_EQ(s.exit_code(), 0);
        EXPECT_EQ(run.tree.read(bbs + "/SCRIPT.INI"), golden::finished_script());
    }
}

// A BBS at the root of its drive: the whole run works on C:\ itself.
TEST(Connection, ABbsAtTheRootOfTheDrive) {
    Lwsetup run;
    run.tree.bbs("");
    run.tree.install("EPPPDD.EXE", demo_driver());
    run.tree.install("TERMIN.COM", demo_terminator());
    Session &s = run.start();
    std::string dns;
    ASSERT_TRUE(accept_every_default(s, &dns));
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    ASSERT_TRUE(save_and_finish(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(run.tree.read("PPPDRC.CFG"), golden::config());
    EXPECT_EQ(run.tree.read("SCRIPT.INI"), golden::finished_script());
}

// Answers the programs reading the files would take apart if they were
// written as they stand: a password with a blank, an empty user id, a
// password that starts with #.  Each reaches the provider as typed, in the
// script and for PAP, and the test connects.
TEST(Connection, PasswordsWithBlanksOrCommentSignsAndAnEmptyUserIdConnect) {
    struct Case {
        const char *user, *password; // for PAP and at the login prompt alike
        const char *shows;
    } cases[] = {
        {"bob", "my pw", "PAP as bob"},
        {"", "", "guest access"},
        {"bob", "#pw", "PAP as bob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        Lwsetup run;
        run.bbs_with_driver();
        Session &s = run.start("BBS");
        auto answer = [&](const char *prompt, const std::string &text) {
            if (!shows(s, prompt))
                return false;
            s.type(text + "\r");
            return s.wait_gone(prompt);
        };
        for (const char *prompt : {"Communications Port", "Port Speed"})
            ASSERT_TRUE(answer(prompt, ""));
        ASSERT_TRUE(answer("User Name for PAP/CHAP", c.user));
        if (*c.user) {
            ASSERT_TRUE(answer("Password for PAP/CHAP", c.password));
        }
        for (const char *prompt : {"IP Address for DNS", "Secondary DNS", "Maximum Receive Unit", "Created ",
                                   "Modem Init String 1:", "Modem Init String 2:", "ISP Telephone Number :",
                                   "Login Prompt for Scripting :"})
            ASSERT_TRUE(answer(prompt, ""));
        ASSERT_TRUE(answer("Userid at Login:", c.user));
        ASSERT_TRUE(answer("Password Prompt for Scripting :", ""));
        ASSERT_TRUE(answer("Password at Login:", c.password));
        ASSERT_TRUE(answer("Additional Script Prompt :", ""));
        ASSERT_TRUE(answer("Created ", ""));
        ASSERT_TRUE(shows(s, "Test Configuration? "));
        s.type("y");
        ASSERT_TRUE(shows(s, "Save this configuration? "));
        EXPECT_TRUE(s.contains("Connection test completed - PPPD returned 0.")) << dump(s);
        EXPECT_TRUE(s.contains(c.shows)) << dump(s);
        EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    }
}
