// The connection test: the packet driver found by its signature, a program
// run with its arguments and environment, and the test within whole runs.

#include <algorithm>

#include "fixture.h"
#include "tests/golden/golden.h"

using namespace lwtest;

namespace {

using Keys = std::vector<uint16_t>;
constexpr uint16_t E = ENTER;
const uint16_t ANY = ' ';

// A vector is a four-byte far pointer at segment 0, offset n * 4, with the offset word first and
// the segment word two bytes above it. Vector 0x60 therefore has its offset at 0x180 and its
// segment at 0x182.
void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
    pc_pokew(far_ptr(0, uint16_t(n * 4)), off);
    pc_pokew(far_ptr(0, uint16_t(n * 4 + 2)), seg);
}

// The text goes three bytes past the handler's entry point, where a packet driver carries its
// signature behind the opening jump. The closing zero is not written. With a handler at offset
// 0xFFF9 the text starts at 0xFFFC, so its first four characters fill the segment to its last
// byte.
void put_signature(uint16_t seg, uint16_t off, const char *sig) {
    FarPtr p = far_add(far_ptr(seg, off), 3);
    for (int i = 0; sig[i]; ++i)
        pc_pokeb(far_add(p, uint16_t(i)), uint8_t(sig[i]));
}

TEST(PacketDriver, Scan) {
    struct Handler {
        uint8_t n;
        uint16_t seg, off;
        const char *sig;
    };
    struct Case {
        const char *name;
        std::vector<Handler> handlers;
        // The lowest vector from 0x60 to 0x7F whose handler carries the signature, or 0x80, one
        // past the range, when none does.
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
        // The restart has to clear the vectors of the case before. If 0x60 from the second case
        // were still set, it would point at the signature at 1000:0100 and win over 0x65 in the
        // fourth.
        host::headless_start({});
        for (const Handler &h : k.handlers) {
            set_vector(h.n, h.seg, h.off);
            put_signature(h.seg, h.off, h.sig);
        }
        EXPECT_EQ(find_packet_driver(), k.found);
    }
    // The wrapped signature is read inside segment 3000h, not past its end.
    host::headless_start({});
    set_vector(0x70, 0x3000, 0xFFF9);
    put_signature(0x3000, 0xFFF9, "PKT ");
    // 4000:0000 is the byte that follows 3000:FFFF in linear memory (0x3FFFF + 1 = 0x40000). A
    // scan that ran on past the segment would put "PKT " and "DRVR" together and report 0x70,
    // while one that wraps reads 3000:0000 and finds nothing.
    for (int i = 0; i < 4; ++i)
        pc_pokeb(far_ptr(0x4000, uint16_t(i)), uint8_t("DRVR"[i]));
    EXPECT_EQ(find_packet_driver(), 0x80);
}

// Shows its arguments in brackets, so empty ones can be seen, and leaves ARGS.RAN in the current
// directory as proof that it ran. Exit code 7 can be confused neither with success nor with the
// 255 of a program that could not be run.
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
        // Row 0 of the screen after the run. A null tail passes no argument, whereas an empty tail
        // passes one empty argument. In " word" the leading blank closes an empty first argument,
        // which gives [][word].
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
        // Starting and clearing again makes every child's output begin on row 0, where it is read
        // back.
        start(c, "BBS");
        con_clear();
        EXPECT_EQ(run_program(k.path, k.tail), 7);
        std::string row = host::headless_row(0);
        // The row comes padded with blanks, which are cut before the comparison. On a row of
        // blanks alone find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty,
        // as the null tail expects.
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), k.shown);
    }
}

// Eight arguments pass in the test above, so nine is the first count refused. The return value
// alone would not prove that nothing started, hence the check that the child's ARGS.RAN is absent.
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

// Of the 25 variables handed to the platform the child sees the first 20: V19 arrives and V20 does
// not. The shell's ${V20-unset} prints "unset" only for a variable that is missing, so a V20
// passed on empty would show up as a difference.
TEST_F(Programs, ChildGetsTheEnvironmentSnapshot) {
    c.file("bbs/ENV.EXE", "#!/bin/sh\nprintf '%s|%s|%s' \"$V0\" \"$V19\" \"${V20-unset}\" > ENV.OUT\n", 0755);
    std::vector<std::string> env;
    for (int i = 0; i < 25; ++i)
        env.push_back("V" + std::to_string(i) + "=" + std::to_string(i));
    start_platform(c, "", nullptr, 'C', env);
    keys({ESC});
    type("c:\\none");
    keys({ENTER, ANY, ANY});
    run([] { setup_run(); });
    // The child writes ENV.OUT to its current directory, so that has to be C:\BBS for the file to
    // be found under bbs afterwards.
    char bbs[] = "C:\\BBS";
    change_dir(bbs);
    EXPECT_EQ(run_program("C:\\BBS\\ENV.EXE", nullptr), 0);
    EXPECT_EQ(c.read("bbs/ENV.OUT"), "0|19|unset");
}

// The whole program from a BBS directory with stand-ins for the driver
// and the terminator.
struct Whole : ::testing::Test {
    Tree c;
    // Rebuilds bbs from nothing, so a test can call it several times without meeting files of an
    // earlier run. Files and vectors a test needs on top are therefore set after it. The driver
    // appends one x to DRIVER.RAN per run, which lets runs be counted, and the terminator records
    // its arguments in TERMIN.ARG.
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

// Every file's questions at their defaults, as the golden run answers
// them, up to the test question; a saved panel for the old script.
Keys to_the_test(bool old_script = false) {
    return t(golden::file_keys([old_script](const std::string &name) { return old_script && name == "SCRIPT.INI"; }));
}
Keys join(std::initializer_list<Keys> parts) {
    Keys k;
    for (auto &p : parts)
        k.insert(k.end(), p.begin(), p.end());
    return k;
}

// Each search starts where the previous match ended, so the parts must appear in this order and
// without overlap, with any text between them. Returns the position after the last match, or npos
// as soon as one part is missing.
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
    // The keys stop after the y to the test question. The run ends waiting at the save question,
    // with the whole page still on the screen to be read.
    ASSERT_TRUE(program(join({to_the_test(), {'y'}})).keys_ran_out);
    std::string page = page_text();
    EXPECT_NE(find_in_order(page, {"Dialing your provider...\n\ndriver here\n\n\n",
                                   "Connection test completed - PPPD returned 0.\n\nunloaded\n\n\n",
                                   "Connection appears to have succeeded.\n\nSave this configuration? [y/N]"}),
              std::string::npos)
        << page;
    // With no vector set, the scan's "none found" value is what the terminator is given.
    EXPECT_EQ(c.read("bbs/TERMIN.ARG"), "0x80");
    EXPECT_EQ(attr_at(0, 0), 0x07); // the operator's attribute
}

TEST_F(Whole, DriverResultPacketDriverAndMissingTerminator) {
    begin(3, false);
    set_vector(0x6C, 0x1234, 0x0010);
    put_signature(0x1234, 0x0010, "PKT DRVR");
    ASSERT_TRUE(program(join({to_the_test(), {'y'}})).keys_ran_out);
    EXPECT_EQ(panel_text(), "C:\\BBS\\TERMIN.COM not found!  Reinstall PPPD.");
    // The same run again with one more key, which dismisses the notice about the terminator. The
    // first run had to end at that notice for its text to be read.
    begin(3, false);
    ASSERT_TRUE(program(join({to_the_test(), {'y', ANY}})).keys_ran_out);
    std::string page = page_text();
    EXPECT_NE(page.find("PPPD returned 3."), std::string::npos) << page;
    // A result other than 0 drops the success line, yet the save question is still asked.
    EXPECT_EQ(page.find("succeeded"), std::string::npos) << page;
    EXPECT_NE(page.find("Save this configuration? [y/N]"), std::string::npos) << page;

    begin(0);
    set_vector(0x6C, 0x1234, 0x0010);
    put_signature(0x1234, 0x0010, "PKT DRVR");
    ASSERT_TRUE(program(join({to_the_test(), {'y'}})).keys_ran_out);
    EXPECT_EQ(c.read("bbs/TERMIN.ARG"), "0x6C");
}

TEST_F(Whole, MissingDriverEndsTheProgram) {
    begin();
    fs::remove(c.at("bbs/EPPPDD.EXE"));
    ASSERT_TRUE(program(join({to_the_test(), {'y'}})).keys_ran_out);
    EXPECT_EQ(panel_text(), "C:\\BBS\\EPPPDD.EXE not found!  Install PPPD first.");
    begin();
    fs::remove(c.at("bbs/EPPPDD.EXE"));
    // The extra key closes the notice, and the program then ends with code 1 instead of going on
    // to the save question.
    Ending e = program(join({to_the_test(), {'y', ANY}}));
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    // Nine characters are "ECHO ON" and its line end. The script is already on disk when the test
    // begins, still with ECHO ON, while the completed runs in the next test leave ECHO OFF.
    EXPECT_EQ(c.read("bbs/SCRIPT.INI").substr(0, 9), "ECHO ON\r\n");
}

TEST_F(Whole, TestAndRepeatLoop) {
    // A repeated pass goes through the dial script questions alone: two init strings accepted, the
    // phone number cleared and typed as 42, then login prompt, user id, password prompt, password
    // and an empty additional prompt accepted. ANY closes the notice at the end.
    const Keys second_pass = {E, E, ESC, '4', '2', E, E, E, E, E, E, ANY};
    struct Case {
        const char *name;
        Keys after_first_pass; // up to the key at the completion screen
        int driver_runs;
        const char *phone;     // of the pass kept, nullptr for the default
    } cases[] = {
        {"test, save", {'y', 'y', ANY}, 1, nullptr},
        {"test, do not save, no retry", {'y', 'n', 'n', ANY}, 1, nullptr},
        {"Enter at both closing questions", {'y', E, E, ANY}, 1, nullptr},
        {"decline the test, then test and save", join({{'n'}, second_pass, {'y', 'y', ANY}}), 1, "42"},
        {"Enter at the test question", join({{E}, second_pass, {'y', 'y', ANY}}), 1, "42"},
        {"do not save, try again, then save", join({{'y', 'n', 'y'}, second_pass, {'y', 'y', ANY}}), 2, "42"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        // Has to follow begin(), which deletes the directory.
        c.file("bbs/SCRIPT.INI", "old script");
        Ending e = program(join({to_the_test(true), k.after_first_pass}));
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 0);
        // Keys left over would mean that fewer questions were asked than the case lists.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        std::string runs = c.read("bbs/DRIVER.RAN");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 'x'), k.driver_runs);
        // Holds for the two-pass cases too: the second pass must not replace the backup with the
        // script the first pass wrote.
        EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "old script");
        std::vector<std::string> want = golden::lines(golden::finished_script());
        std::string &dial = want[7];
        ASSERT_EQ(dial.rfind("OK ATDT", 0), 0u) << dial;
        if (k.phone)
            dial = "OK ATDT" + std::string(k.phone);
        std::string script = c.read("bbs/SCRIPT.INI");
        EXPECT_EQ(script.substr(0, 10), "ECHO OFF\r\n");
        EXPECT_NE(script.find("\r\n" + dial + "\r\n"), std::string::npos);
        EXPECT_EQ(script, golden::join(want));
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
        char out[161];
        // The program must hand back the directory it was started in, also after running the
        // driver and the terminator.
        current_dir(out);
        EXPECT_STREQ(out, "C:\\BBS");
        EXPECT_EQ(host::con_attr(), 0x07);
    }
}

} // namespace
