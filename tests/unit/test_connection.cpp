/*
 * Covers what happens after the configuration is written: finding a packet driver, running child
 * programs, turning the script's echo off and the loop of test, save and retry. Small shell
 * scripts stand in for the DOS programs and leave files in the scratch directory that show whether
 * and how they were run. Packet drivers are planted in the emulated memory after each start, since
 * a start begins with fresh memory. Many tests run a case twice, first with too few keys to read a
 * notice on the panel, then with the missing key to see how the program ends.
 */
#include <algorithm>

#include "fixture.h"

using namespace lwtest;

namespace {

using Keys = std::vector<uint16_t>;
// In the key lists E accepts the default at a question and ANY dismisses a notice.
constexpr uint16_t E = ENTER;
const uint16_t ANY = ' ';

// A real-mode vector is four bytes at segment 0, the offset word first and the segment after it:
// for 0x60 they lie at 0x180 and 0x182.
void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
    pc_pokew(far_ptr(0, uint16_t(n * 4)), off);
    pc_pokew(far_ptr(0, uint16_t(n * 4 + 2)), seg);
}

// The signature starts three bytes past the handler's entry point. The offset wraps within the
// segment: from FFF9h the text starts at FFFCh, so "PKT " fills the segment's end and "DRVR"
// continues at 0000h. The terminating NUL is not written.
void put_signature(uint16_t seg, uint16_t off, const char *sig) {
    FarPtr p = far_add(far_ptr(seg, off), 3);
    for (int i = 0; sig[i]; ++i)
        pc_pokeb(far_add(p, uint16_t(i)), uint8_t(sig[i]));
}

// The scan covers 0x60 to 0x7F and gives the lowest match; 0x80, one past the range, means none.
// The case and every letter of the signature count.
TEST(PacketDriver, Scan) {
    struct Handler {
        uint8_t n;
        uint16_t seg, off;
        const char *sig;
    };
    struct Case {
        const char *name;
        std::vector<Handler> handlers;
        uint8_t found;
    } cases[] = {
        {"none", {}, 0x80},
        {"one at 0x60", {{0x60, 0x1000, 0x0100, "PKT DRVR"}}, 0x60},
        {"one at 0x7F", {{0x7F, 0x1000, 0x0100, "PKT DRVR"}}, 0x7F},
        {"two: the lower wins", {{0x7A, 0x1000, 0x0100, "PKT DRVR"}, {0x65, 0x2000, 0x0200, "PKT DRVR"}}, 0x65},
        {"lower-case signature", {{0x61, 0x1000, 0x0100, "pkt drvr"}}, 0x80},
        {"one byte off", {{0x61, 0x1000, 0x0100, "PKT DRVX"}}, 0x80},
        {"below and above the range", {{0x5F, 0x1000, 0x0100, "PKT DRVR"}, {0x80, 0x1000, 0x0100, "PKT DRVR"}}, 0x80},
        {"signature wrapping at the end of its segment", {{0x70, 0x3000, 0xFFF9, "PKT DRVR"}}, 0x70},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Started anew for each case, so that a driver planted by the case before is not found
        // again.
        host::headless_start({});
        for (const Handler &h : k.handlers) {
            set_vector(h.n, h.seg, h.off);
            put_signature(h.seg, h.off, h.sig);
        }
        EXPECT_EQ(find_packet_driver(), k.found);
    }
    // The wrapped signature is read inside segment 3000h, not past its end.
    host::headless_start({});
    // 3000:FFFF is linear 3FFFFh and 4000:0000 is the byte after it, so a scan that ran on
    // linearly would see a whole signature here. One that wraps does not, and reports none.
    set_vector(0x70, 0x3000, 0xFFF9);
    put_signature(0x3000, 0xFFF9, "PKT ");
    for (int i = 0; i < 4; ++i)
        pc_pokeb(far_ptr(0x4000, uint16_t(i)), uint8_t("DRVR"[i]));
    EXPECT_EQ(find_packet_driver(), 0x80);
}

// Shows each argument in brackets, so that empty ones are visible, and leaves ARGS.RAN as proof
// that it ran. Exit code 7 differs from both success and the 255 of a failed start.
const char args_child[] = "#!/bin/sh\n"
                          "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                          "printf '%s' \"$#\" > ARGS.RAN\n"
                          "exit 7\n";

struct Programs : ::testing::Test {
    Tree c;
    void SetUp() override {
        c.file("bbs/ARGS.EXE", args_child, 0755);
        start(c, "BBS");
        con_clear();
    }
};

// The arguments are the tail cut at every blank; the program's path is
// taken whole, blanks and all.
TEST_F(Programs, ArgumentsSplitAtEveryBlankThePathWhole) {
    c.file("bbs/MY DIR/ARGS.EXE", args_child, 0755);
    struct Case {
        const char *path, *tail;
        const char *shown;
    } cases[] = {
        {"C:\\BBS\\ARGS.EXE", "one", "[one]"},
        {"C:\\BBS\\ARGS.EXE", " word", "[][word]"},
        {"C:\\BBS\\ARGS.EXE", "", "[]"},
        {"C:\\BBS\\ARGS.EXE", nullptr, ""},
        {"C:\\BBS\\ARGS.EXE", "a\tb %s", "[a      b][%s]"}, // the tab as DOS shows it
        {"C:\\BBS\\ARGS.EXE", "1 2 3 4 5 6 7 8", "[1][2][3][4][5][6][7][8]"},
        {"C:\\BBS\\MY DIR\\ARGS.EXE", "0x60", "[0x60]"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.path) + " | " + (k.tail ? k.tail : "(none)"));
        // A new start and a cleared screen put each child's output at the top row, where it is
        // read back.
        start(c, "BBS");
        con_clear();
        EXPECT_EQ(run_program(k.path, k.tail), 7);
        std::string row = host::headless_row(0);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // the empty string the null tail expects.
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), k.shown);
    }
}

// Eight arguments run in the test above; nine are refused. The missing ARGS.RAN shows that the
// child was not started with a shortened list.
TEST_F(Programs, WhatCannotBeRunGives255) {
    struct Case {
        const char *name, *path, *tail;
    } cases[] = {
        {"nine arguments, more than the table holds", "C:\\BBS\\ARGS.EXE", "1 2 3 4 5 6 7 8 9"},
        {"a missing program", "C:\\BBS\\NONE.EXE", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(run_program(k.path, k.tail), 255);
        EXPECT_FALSE(c.exists("bbs/ARGS.RAN"));
    }
}

TEST_F(Programs, ChildGetsTheEnvironmentSnapshot) {
    // ${V20-unset} prints "unset" for a variable that is not there at all, which an empty value
    // would not do.
    c.file("bbs/ENV.EXE", "#!/bin/sh\nprintf '%s|%s|%s' \"$V0\" \"$V19\" \"${V20-unset}\" > ENV.OUT\n", 0755);
    std::vector<std::string> env;
    for (int i = 0; i < 25; ++i)
        env.push_back("V" + std::to_string(i) + "=" + std::to_string(i));
    // Of the 25 variables the child gets the first twenty, V0 to V19.
    start_platform(c, "", nullptr, 'C', env);
    // The whole program is run just as far as a refused directory: c:\none does not exist, and the
    // two notices are dismissed. The environment it started with is then used by the run_program
    // call below.
    keys({ESC});
    type("c:\\none");
    keys({ENTER, ANY, ANY});
    run([] { setup_run(); });
    char bbs[] = "C:\\BBS";
    // The child writes ENV.OUT by a relative name, so the current directory decides where the test
    // finds it.
    change_dir(bbs);
    EXPECT_EQ(run_program("C:\\BBS\\ENV.EXE", nullptr), 0);
    EXPECT_EQ(c.read("bbs/ENV.OUT"), "0|19|unset");
}

// finish_script over a given SCRIPT.INI.
struct Finish : ::testing::Test {
    Tree c;
    WizardTexts w;
    // Rebuilds the directory around the given script and puts the program where finish_script
    // expects it: the script stage checked, and C:\BBS current. The directory is removed first so
    // that leftovers of the previous case cannot affect this one.
    void begin(const std::string &script) {
        fs::remove_all(c.at("bbs"));
        c.file("bbs/SCRIPT.INI", script);
        start(c, "");
        std::strcpy(setup_state.bbs_dir, "C:\\BBS");
        std::memset(&w, 0, sizeof w);
        run([&] { check_stage(&w, STAGE_SCRIPT, 0); });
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
    // The explicit lengths keep the NUL bytes, at which a plain literal would be cut. The result
    // is one byte longer, 18 for 17, because ECHO OFF has one letter more than ECHO ON.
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
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin(k.in);
        // A temporary file left by an earlier run must neither stop the copy nor end up in it.
        c.file("bbs/PPPDRC.TMP", "left over");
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
    // Without a key the run stops at the completion screen, so the panel, the tones and the
    // restored start directory can be checked before the exit.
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

// Whatever step fails, SCRIPT.INI has to keep its old contents, echo line included, and the
// program has to end with code 1 after its notice.
TEST_F(Finish, ScriptNeverLost) {
    const std::string script = "ECHO ON\r\nTIMEOUT 10";
    const char *update = "Unable to update C:\\BBS\\SCRIPT.INI", *temporary = "Unable to change C:\\BBS\\PPPDRC.TMP";
    struct Case {
        const char *name;
        std::function<void(Tree &)> make;
        long fail_write, fail_at;
        const char *message;
    } cases[] = {
        {"temporary file cannot be removed", [](Tree &c) { c.file("bbs/PPPDRC.TMP", "old", 0444); }, 0, 0, temporary},
        {"temporary name taken by a directory", [](Tree &c) { c.dir("bbs/PPPDRC.TMP"); }, 0, 0, temporary},
        {"the write fails", [](Tree &) {}, 1, 0, update},
        {"the read fails", [](Tree &) {}, 0, 1, update},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin(script);
        k.make(c);
        // The failures are armed after begin, which writes the script and checks the stage itself
        // and would otherwise use them up.
        host::files_fail_write(k.fail_write);
        host::files_fail_at(k.fail_at);
        ASSERT_TRUE(finish({}).keys_ran_out);
        EXPECT_EQ(panel_text(), k.message);
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), script);

        // Everything is built and armed again, because the first run has already used the failure
        // and stopped at the notice.
        begin(script);
        k.make(c);
        host::files_fail_write(k.fail_write);
        host::files_fail_at(k.fail_at);
        Ending e = finish({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), script);
        host::files_fail_at(0);
        // The check below is for the failed write; in the first two cases the PPPDRC.TMP on disk
        // was put there by the case itself.
        if (!k.fail_write)
            continue;
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
    }
}

// The whole program from a BBS directory with stand-ins for the driver
// and the terminator.
struct Whole : ::testing::Test {
    Tree c;
    void begin(int driver_code = 0, bool terminator = true) {
        fs::remove_all(c.at("bbs"));
        c.file("bbs/NETWORK.EXE");
        c.file("bbs/CONFIG.DAT");
        c.file("bbs/EPPPDD.EXE",
               "#!/bin/sh\nprintf 'driver here\\n'\necho x >> DRIVER.RAN\nexit " + std::to_string(driver_code) + "\n",
               0755);
        if (terminator)
            c.file("bbs/TERMIN.COM", "#!/bin/sh\nprintf '%s' \"$*\" > TERMIN.ARG\nprintf 'unloaded\\n'\n", 0755);
        start_platform(c, "BBS");
    }
    Ending program(const Keys &k) {
        keys(k);
        return run([] { setup_run(); });
    }
};

// Six defaults and a notice for the driver's configuration.
const Keys config_keys = {E, E, E, E, E, E, ANY};
// Eight defaults and a notice for the dial script: modem commands, number, login and password
// answers, then the empty prompt that ends the pairs. A new question in either stage means a new
// key here.
const Keys pass_keys = {E, E, E, E, E, E, E, E, ANY};
Keys join(std::initializer_list<Keys> parts) {
    Keys k;
    for (auto &p : parts)
        k.insert(k.end(), p.begin(), p.end());
    return k;
}

// Looks for each part from the end of the one before, so the parts must appear in this order
// without overlapping. Gives npos at the first one missing.
std::size_t find_in_order(const std::string &page, const std::vector<std::string> &parts) {
    std::size_t at = 0;
    for (auto &p : parts) {
        at = page.find(p, at);
        if (at == std::string::npos)
            return at;
        at += p.size();
    }
    return at;
}

TEST_F(Whole, TestOutputAndTheQuestionsAfterIt) {
    begin();
    ASSERT_TRUE(program(join({config_keys, pass_keys, {'y'}})).keys_ran_out);
    std::string page = page_text();
    EXPECT_NE(find_in_order(page, {"Dialing your provider...\n\ndriver here\n\n\n",
                                   "Connection test completed - PPPD returned 0.\n\nunloaded\n\n\n",
                                   "Connection appears to have succeeded.\n\nSave this configuration? [y/N]"}),
              std::string::npos)
        << page;
    // With no packet driver in memory the terminator is still run, and gets the scan's value for
    // none.
    EXPECT_EQ(c.read("bbs/TERMIN.ARG"), "0x80");
    EXPECT_EQ(attr_at(0, 0), 0x07); // the operator's attribute
}

TEST_F(Whole, DriverResultPacketDriverAndMissingTerminator) {
    begin(3, false);
    // Planted after begin, whose start would otherwise wipe it out.
    set_vector(0x6C, 0x1234, 0x0010);
    put_signature(0x1234, 0x0010, "PKT DRVR");
    ASSERT_TRUE(program(join({config_keys, pass_keys, {'y'}})).keys_ran_out);
    EXPECT_EQ(panel_text(), "C:\\BBS\\TERMIN.COM not found!  Reinstall PPPD.");
    begin(3, false);
    // The missing terminator is a notice and not the end: after the key the page shows the
    // driver's code 3, no word of success, and still the question whether to save.
    ASSERT_TRUE(program(join({config_keys, pass_keys, {'y', ANY}})).keys_ran_out);
    std::string page = page_text();
    EXPECT_NE(page.find("PPPD returned 3."), std::string::npos) << page;
    EXPECT_EQ(page.find("succeeded"), std::string::npos) << page;
    EXPECT_NE(page.find("Save this configuration? [y/N]"), std::string::npos) << page;

    begin(0);
    set_vector(0x6C, 0x1234, 0x0010);
    put_signature(0x1234, 0x0010, "PKT DRVR");
    ASSERT_TRUE(program(join({config_keys, pass_keys, {'y'}})).keys_ran_out);
    // The vector found reaches the terminator as 0x and two upper-case hex digits.
    EXPECT_EQ(c.read("bbs/TERMIN.ARG"), "0x6C");
}

TEST_F(Whole, MissingDriverEndsTheProgram) {
    begin();
    fs::remove(c.at("bbs/EPPPDD.EXE"));
    ASSERT_TRUE(program(join({config_keys, pass_keys, {'y'}})).keys_ran_out);
    EXPECT_EQ(panel_text(), "C:\\BBS\\EPPPDD.EXE not found!  Install PPPD first.");
    begin();
    fs::remove(c.at("bbs/EPPPDD.EXE"));
    Ending e = program(join({config_keys, pass_keys, {'y', ANY}}));
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    // The exit comes after the script was written but before it was finished, so the echo line is
    // still ON.
    EXPECT_EQ(c.read("bbs/SCRIPT.INI").substr(0, 9), "ECHO ON\r\n");
}

TEST_F(Whole, TestAndRepeatLoop) {
    // Accepts both modem commands, then Esc and 42 replace the number; the remaining defaults and
    // the notice follow. The different number shows which pass ended up in the file.
    const Keys second_pass = {E, E, ESC, '4', '2', E, E, E, E, E, E, ANY};
    struct Case {
        const char *name;
        Keys after_first_pass; // up to the key at the completion screen
        int driver_runs;
        const char *phone;     // of the pass kept
    } cases[] = {
        {"test, save", {'y', 'y', ANY}, 1, "5551212"},
        {"test, do not save, no retry", {'y', 'n', 'n', ANY}, 1, "5551212"},
        {"Enter at both closing questions", {'y', E, E, ANY}, 1, "5551212"},
        {"decline the test, then test and save", join({{'n'}, second_pass, {'y', 'y', ANY}}), 1, "42"},
        {"Enter at the test question", join({{E}, second_pass, {'y', 'y', ANY}}), 1, "42"},
        {"do not save, try again, then save", join({{'y', 'n', 'y'}, second_pass, {'y', 'y', ANY}}), 2, "42"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        c.file("bbs/SCRIPT.INI", "old script");
        // The extra key is for the notice that the existing script brings up, which tests without
        // an old SCRIPT.INI do not need. It is not repeated in second_pass.
        Ending e = program(join({config_keys, {ANY}, pass_keys, k.after_first_pass}));
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        std::string runs = c.read("bbs/DRIVER.RAN");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 'x'), k.driver_runs);
        // Still the operator's original after two passes: the second one does not replace it with
        // the script of the first.
        EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "old script");
        std::string script = c.read("bbs/SCRIPT.INI");
        EXPECT_EQ(script.substr(0, 10), "ECHO OFF\r\n");
        EXPECT_NE(script.find("\r\nOK ATDT" + std::string(k.phone) + "\r\n"), std::string::npos);
        // The finished script is 235 bytes with the seven-digit default number, so with 42 it is
        // 235 - 7 + 2 = 230. A doubled or lost line would change the size.
        EXPECT_EQ(script.size(), 235u - 7 + std::strlen(k.phone));
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
        char out[161];
        current_dir(out);
        EXPECT_STREQ(out, "C:\\BBS");
        EXPECT_EQ(host::con_attr(), 0x07);
    }
}

} // namespace
