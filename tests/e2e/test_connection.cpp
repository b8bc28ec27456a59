// The connection test with the stand-ins of the PPP driver package, and
// the end of the run.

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

    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), default_driver_config(dns));
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), default_script("ECHO OFF"));
    EXPECT_FALSE(run.tree.exists("BBS/PPPDRC.TMP"));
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
    Session &s = run.start("BBS");
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "C:\\BBS\\TERMIN.COM not found!  Reinstall PPPD."));
    s.type("\r");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    EXPECT_TRUE(s.contains(SUCCESS)) << dump(s);
    ASSERT_TRUE(save_and_finish(s));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), default_script("ECHO OFF"));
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
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), default_script("ECHO ON"));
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
