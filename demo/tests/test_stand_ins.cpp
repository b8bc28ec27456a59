#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "stand_in_harness.h"
#include "tests/golden/golden.h"

using namespace demo_test;

namespace {

const std::string EPPPDD = EPPPDD_PATH;
const std::string TERMIN = TERMIN_PATH;

// A real-mode address. The members are in segment, offset order, the reverse of how a vector is
// stored in memory.
struct Far {
    uint16_t seg, off;
};

// Each vector takes four bytes at n * 4, offset first, then segment, both low byte first. Vector
// 0x60 lies at 0x180, and the bytes 34 12 00 F0 there read as F000:1234.
Far vector_of(const Image &m, int n) {
    const uint8_t *v = m.bytes + n * 4;
    return Far{uint16_t(v[2] | v[3] << 8), uint16_t(v[0] | v[1] << 8)};
}

void set_vector(Image &m, int n, Far f) {
    uint8_t *v = m.bytes + n * 4;
    v[0] = uint8_t(f.off);
    v[1] = uint8_t(f.off >> 8);
    v[2] = uint8_t(f.seg);
    v[3] = uint8_t(f.seg >> 8);
}

// Sixteen times the segment plus the offset, so 2000:0010 is 0x20010. The sum is not wrapped at
// one megabyte, so a vector near the top can give an index above 0xFFFFF.
uint32_t linear(Far f) { return (uint32_t(f.seg) << 4) + f.off; }

// The text begins three bytes into the handler, and the nine bytes compared include its closing
// NUL.
bool signature_at(const Image &m, int n) {
    return std::memcmp(m.bytes + linear(vector_of(m, n)) + 3, "PKT DRVR", 9) == 0;
}

bool vector_is_zero(const Image &m, int n) {
    Far f = vector_of(m, n);
    return f.seg == 0 && f.off == 0;
}

// A line of 80 characters would wrap on the utility's screen and leave a
// blank line behind it.
std::size_t longest_line(const std::string &output) {
    // Lengths leave out the line end. In "ab\ncdef" the loop measures 2, and the return line adds
    // the unfinished last line with 4; an empty output gives 0.
    std::size_t longest = 0, start = 0;
    for (std::size_t at; (at = output.find('\n', start)) != std::string::npos; start = at + 1)
        longest = std::max(longest, at - start);
    return std::max(longest, output.size() - start);
}

bool has(const std::string &output, const std::string &text) { return output.find(text) != std::string::npos; }

// Changes the first occurrence only. A text that lacks the pattern fails the test but comes back
// unchanged, so a default that has been reworded cannot quietly turn a special case into the plain
// one.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The framework builds a new fixture for each test, so directory and image start afresh there.
// Within one test both programs get the same image, which is how the unloader finds what the
// driver left.
struct Driver : ::testing::Test {
    ScratchDir dir;
    Image image;
    void files(const std::string &config, const std::string &script) {
        dir.file("PPPDRC.CFG", config);
        dir.file("SCRIPT.INI", script);
    }
    Result driver() { return run_program(EPPPDD, {}, dir.root, &image); }
    Result termin(const std::string &arg) { return run_program(TERMIN, {arg}, dir.root, &image); }
};

} // namespace

TEST_F(Driver, EveryDefaultConnectsAndLeavesThePacketDriverAt0x60) {
    files(default_config, default_script);
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "CONNECT 57600")) << r.output;
    EXPECT_TRUE(has(r.output, "AT&C1&D2&Q6\\N3S0=0S95=47W1")) << r.output; // the modem's echo
    EXPECT_TRUE(has(r.output, "IPCP")) << r.output;
    EXPECT_TRUE(has(r.output, "Packet driver loaded at 0x60")) << r.output;
    EXPECT_TRUE(signature_at(image, 0x60));
    // Just one vector may be taken, so the next one must still be empty.
    EXPECT_TRUE(vector_is_zero(image, 0x61));
    // Teletype output: plain lines, no escape sequences or carriage returns.
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.output.find('\r'), std::string::npos);
    EXPECT_LT(longest_line(r.output), 80u) << r.output;
}

TEST_F(Driver, WithEchoOffShowsOnlyTheReportAndTheLink) {
    // The script as the utility leaves it at the end.
    files(default_config, replaced(default_script, "ECHO ON", "ECHO OFF"));
    // With echo off the modem's echo and the login prompt disappear, while the report line with
    // the speed stays.
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_FALSE(has(r.output, "AT&F")) << r.output;
    EXPECT_FALSE(has(r.output, "login:")) << r.output;
    EXPECT_TRUE(has(r.output, "chat:  CONNECT 57600")) << r.output;
    EXPECT_TRUE(has(r.output, "Packet driver loaded at 0x60")) << r.output;

    // A script that ends on CONNECT still reports the speed.
    files(default_config, default_script.substr(0, default_script.find("\r\nogin:")));
    // The image still holds the driver of the first run, so this one loads beside it; no interrupt
    // number is checked here.
    r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "chat:  CONNECT 57600")) << r.output;
}

TEST_F(Driver, FindsItsFilesInAnyCase) {
    dir.file("pppdrc.cfg", default_config);
    dir.file("Script.Ini", default_script);
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(signature_at(image, 0x60));

    // Of two names that differ only in case, the one DOS would see: the
    // upper-case name (the one the utility wrote), else the lowest.
    dir.file("script.ini", replaced(default_script, "5551212", "5550000"));
    dir.file("SCRIPT.INI", default_script);
    // The lower-case script dials a number that is busy, which would end with code 3. A zero
    // therefore proves that another file was read. This needs a host file system that tells upper
    // from lower case.
    EXPECT_EQ(driver().code, 0);
    std::remove((dir.root + "/SCRIPT.INI").c_str());
    EXPECT_EQ(driver().code, 0); // Script.Ini sorts before script.ini
}

TEST_F(Driver, SecondDriverTakesTheNextInterrupt) {
    files(default_config, default_script);
    ASSERT_EQ(driver().code, 0);
    Result r = driver();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.output, "Packet driver loaded at 0x61")) << r.output;
    EXPECT_TRUE(signature_at(image, 0x60));
    EXPECT_TRUE(signature_at(image, 0x61));
    // Two signatures could also come from two vectors sharing one block, so the addresses must
    // differ.
    EXPECT_NE(linear(vector_of(image, 0x60)), linear(vector_of(image, 0x61)));
}

TEST_F(Driver, HooksAVectorWithoutSignatureAndTerminRestoresIt) {
    // An unrelated handler on 0x60: taken over, and given back on unload.
    set_vector(image, 0x60, Far{0xF000, 0x1234});
    files(default_config, default_script);
    ASSERT_EQ(driver().code, 0);
    EXPECT_TRUE(signature_at(image, 0x60));
    // Kept before the unload, which puts the old vector back and so loses the block's address. The
    // bounds place the block's 32 bytes above the first 64K and below 0xA0000, where conventional
    // memory ends.
    Far block = vector_of(image, 0x60);
    EXPECT_GE(linear(block), 0x10000u);
    EXPECT_LT(linear(block) + 32, 0xA0000u);

    Result t = termin("0x60");
    EXPECT_EQ(t.code, 0) << t.output;
    EXPECT_TRUE(has(t.output, "0x60")) << t.output;
    Far back = vector_of(image, 0x60);
    EXPECT_EQ(back.seg, 0xF000);
    EXPECT_EQ(back.off, 0x1234);
    // Unloading has to wipe the block as well, so that no signature stays behind in memory.
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_EQ(image.bytes[linear(block) + i], 0) << "block byte " << i;

    // Gone now: a second unload finds nothing.
    Result again = termin("0x60");
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(has(again.output, "no packet driver at 0x60")) << again.output;
}

TEST_F(Driver, TerminUnloadsOnlyTheInterruptItIsGiven) {
    files(default_config, default_script);
    ASSERT_EQ(driver().code, 0);
    ASSERT_EQ(driver().code, 0);
    // The later driver goes first, and the earlier one must survive that.
    EXPECT_EQ(termin("0x61").code, 0);
    EXPECT_TRUE(vector_is_zero(image, 0x61));
    EXPECT_TRUE(signature_at(image, 0x60));
    // The upper-case hex the utility passes and lower case both work.
    EXPECT_EQ(termin("0x60").code, 0);
    EXPECT_TRUE(vector_is_zero(image, 0x60));
    // The first free interrupt is 0x60 again.
    EXPECT_TRUE(has(driver().output, "loaded at 0x60"));
}

TEST_F(Driver, TerminRefusesAVectorWithoutItsPacketDriver) {
    Result none = termin("0x80"); // what the utility passes when it found none
    EXPECT_NE(none.code, 0);
    EXPECT_TRUE(has(none.output, "no packet driver at 0x80")) << none.output;

    // A handler without the signature stays hooked.
    set_vector(image, 0x62, Far{0x2000, 0x0010});
    // 2000:0010 is 0x20010, and three bytes on is 0x20013, where the signature would start. Only
    // its last letter is wrong here, so a comparison that stopped short would take this handler
    // for a packet driver.
    std::memcpy(image.bytes + 0x20013, "PKT DRVX", 8);
    EXPECT_EQ(termin("0x62").code, 1);
    EXPECT_EQ(vector_of(image, 0x62).seg, 0x2000);

    // The signature, but not a block this stand-in wrote: left in place.
    std::memcpy(image.bytes + 0x20013, "PKT DRVR", 9);
    Result foreign = termin("0x62");
    // Code 4 sets a foreign packet driver apart from code 1, where no signature is found.
    EXPECT_EQ(foreign.code, 4) << foreign.output;
    EXPECT_EQ(vector_of(image, 0x62).seg, 0x2000);
    EXPECT_EQ(std::memcmp(image.bytes + 0x20013, "PKT DRVR", 9), 0);
}

TEST_F(Driver, TerminRejectsBadArguments) {
    // The form is strict: 0x, then exactly two hex digits. The rows break it by a missing or wrong
    // prefix, too few or too many digits, a letter beyond F, and a sign in front.
    for (const char *arg : {"", "60", "0x6", "0x600", "0x6G", "x60", "0y60", "-0x60"}) {
        Result r = termin(arg);
        EXPECT_EQ(r.code, 2) << arg;
        EXPECT_TRUE(has(r.output, "0x and two hex digits")) << arg;
        EXPECT_LT(longest_line(r.output), 80u) << r.output;
    }
    EXPECT_EQ(run_program(TERMIN, {}, dir.root, &image).code, 2);
    EXPECT_EQ(run_program(TERMIN, {"0x60", "0x61"}, dir.root, &image).code, 2);
    // Code 2 is for a malformed argument and 1 for a proper one that finds nothing, so this shows
    // that lower-case hex got past the check.
    EXPECT_EQ(termin("0x7f").code, 1); // well-formed, lower case: just nothing there
}

// With a null image neither program has a memory to work on. The two report it with different
// codes, 1 and 3, and the driver's message names the descriptor.
TEST_F(Driver, WithoutTheMemoryImageNeitherCanWork) {
    files(default_config, default_script);
    Result d = run_program(EPPPDD, {}, dir.root, nullptr);
    EXPECT_EQ(d.code, 1) << d.output;
    EXPECT_TRUE(has(d.output, "fd 3")) << d.output;
    Result t = run_program(TERMIN, {"0x60"}, dir.root, nullptr);
    EXPECT_EQ(t.code, 3) << t.output;
}

TEST_F(Driver, LeavesOtherHandlersIntact) {
    // 0x60 points into the block the driver would write for it: taking 0x60
    // would overwrite that handler, so 0x61 is used.
    set_vector(image, 0x60, Far{0x9000, 0x0008});
    // 9000:0008 is 0x90008, inside the 32 bytes filled here. The pattern is neither zero nor a
    // signature, so any write to the block shows up in the loop below.
    std::memset(image.bytes + 0x90000, 0xCC, 32);
    files(default_config, default_script);
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "loaded at 0x61")) << r.output;
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_EQ(image.bytes[0x90000 + i], 0xCC) << i;

    // Every interrupt already serves a packet driver: none can be added.
    std::memcpy(image.bytes + 0x20003, "PKT DRVR", 9);
    // All 32 vectors may share one handler, because the signature is looked up through each vector
    // separately. This also replaces what the run above left on 0x60 and 0x61.
    for (int n = 0x60; n <= 0x7F; ++n)
        set_vector(image, n, Far{0x2000, 0});
    Result full = driver();
    EXPECT_EQ(full.code, 1) << full.output;
    EXPECT_TRUE(has(full.output, "every interrupt from 0x60 to 0x7F")) << full.output;
    for (int n = 0x60; n <= 0x7F; ++n)
        EXPECT_EQ(vector_of(image, n).seg, 0x2000) << n;
}

// The exit code tells the kind of failure: 2 no carrier or dial tone, 3 busy, 4 a prompt that
// never came, 5 the modem, 6 the configuration or script, 7 the login. Two rows drop an ABORT
// word, so chat only times out, yet the code must still name the real cause. In the PAP row the
// quoted empty password passes the parser and fails at the login.
TEST_F(Driver, FailedCallsSayWhyAndLeaveNoHandler) {
    struct Case {
        const char *name;
        std::string config, script;
        int code;
        const char *says;
    } cases[] = {
        {"wrong login prompt", default_config, replaced(default_script, "ogin: ''", "Username: bob"), 4,
         "'Username:' not seen after 60 seconds"},
        {"busy", default_config, replaced(default_script, "5551212", "5550000"), 3, "aborted on 'BUSY'"},
        {"no answer", default_config, replaced(default_script, "5551212", "5559999"), 2, "'NO CARRIER'"},
        {"no dial tone", default_config, replaced(default_script, "5551212", "5551111"), 2, "'NO DIALTONE'"},
        {"busy without ABORT BUSY times out as busy", default_config,
         replaced(replaced(default_script, "ABORT BUSY ", ""), "5551212", "5550000"), 3, "'CONNECT' not seen"},
        // One backslash: chat sends \N as a NUL, which the modem rejects.
        {"modem error", default_config, replaced(default_script, "Q6\\\\N3", "Q6\\N3"), 5, "aborted on 'ERROR'"},
        {"garbage command", default_config, replaced(default_script, "'' AT&F", "'' HELLO"), 5, "'ERROR'"},
        {"the modem never says OK", default_config,
         replaced(replaced(default_script, "ABORT ERROR ", ""), "'' AT&F", "'' HELLO"), 5,
         "'OK' not seen after 10 seconds"},
        {"password refused", default_config,
         replaced(replaced(default_script, "ogin: ''", "ogin: bob"), "assword: ''", "assword: wrong"), 7,
         "refused the login"},
        {"empty password sent", default_config, replaced(default_script, "ogin: ''", "ogin: bob"), 7,
         "Login incorrect"},
        {"PAP without a password", replaced(default_config, "namsrv", "user bob\r\npasswd \"\"\r\nnamsrv"),
         default_script, 7, "PAP"},
        {"no port", replaced(default_config, golden::lines(default_config)[0], "COMa"), default_script, 6, "line 1: no such port"},
        {"empty mru", replaced(default_config, "mru 296", "mru "), default_script, 6, "line 8: mru needs"},
        {"unknown option", replaced(default_config, "modem", "modme"), default_script, 6, "unknown option"},
        {"no connect line", replaced(default_config, "connect \"chat -f script.ini\"\r\n", ""), default_script, 6,
         "no connect line"},
        {"other script name", replaced(default_config, "script.ini", "dial.scr"), default_script, 6,
         "cannot open dial.scr"},
        {"broken script", default_config, default_script + "\r\nOK 'ATZ", 6, "unterminated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own directory and image in place of the fixture's, so the files or
        // handlers of one row cannot decide the next.
        ScratchDir d;
        Image m;
        d.file("PPPDRC.CFG", c.config);
        d.file("SCRIPT.INI", c.script);
        Result r = run_program(EPPPDD, {}, d.root, &m);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << r.output;
        EXPECT_TRUE(has(r.output, "exit code " + std::to_string(c.code))) << r.output;
        EXPECT_LT(longest_line(r.output), 80u) << r.output;
        // A call that fails must not have hooked any vector in the range, whatever stage it
        // reached.
        for (int n = 0x60; n <= 0x7F; ++n)
            EXPECT_TRUE(vector_is_zero(m, n)) << n;
    }
}

// The script is present, so the missing configuration alone must give code 6, and the message has
// to name the file.
TEST_F(Driver, MissingConfigurationIsAConfigError) {
    dir.file("SCRIPT.INI", default_script);
    Result r = driver();
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(has(r.output, "PPPDRC.CFG")) << r.output;
}

// The script's account answers the login prompts and the configuration's account is used for PAP.
// Different names in the two places show which one was used where.
TEST_F(Driver, LogsInWithTheScriptsAccountAndByPap) {
    files(replaced(default_config, "namsrv 0.0.0.0", "user papuser\r\npasswd PapSecret9\r\nnamsrv 10.1.2.3\r\nnamsrv 10.1.2.4"),
          replaced(replaced(default_script, "ogin: ''", "ogin: bob"), "assword: ''", "assword: Hunter2x"));
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "login: bob")) << r.output;
    EXPECT_TRUE(has(r.output, "PAP as papuser")) << r.output;
    EXPECT_TRUE(has(r.output, "10.1.2.4")) << r.output;
}

// In Username:--assword: the part between the hyphens is what chat sends when the first text does
// not come, here an empty line, and the last part is what it then waits for.
TEST_F(Driver, SubExpectsSendAndLookAgain) {
    // "Username:" never comes; the empty line sent instead makes the
    // provider ask for a (guest's) password.
    files(default_config, replaced(default_script, "ogin: ''\r\nassword: ''", "Username:--assword: pw1"));
    Result r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "guest access")) << r.output;

    // Without a last expect, the send alone ends the step.
    files(default_config, replaced(default_script, "ogin: ''\r\nassword: ''", "Username:-bob \\c assword: pw1"));
    // Here bob is sent when Username: does not come, and that step is over. The \c fills the send
    // place of the pair without sending anything, so assword: is again read as an expect.
    r = driver();
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "logged in as bob")) << r.output;
}

// The exit code is not checked, because only the output matters and the rows end differently. In
// the second row ogin: is answered with assword:, which leaves Hunter2x as the next text to wait
// for. In the third PapSecret9 ends up in that place.
TEST_F(Driver, NeverShowsAPassword) {
    struct Case {
        const char *name;
        std::string config, script;
    } cases[] = {
        {"logged in", replaced(default_config, "namsrv", "user bob\r\npasswd PapSecret9\r\nnamsrv"),
         replaced(replaced(default_script, "ogin: ''", "ogin: bob"), "assword: ''", "assword: Hunter2x")},
        // An empty user id shifts chat's pairs: the password becomes an
        // expect string that is never seen, and is named in the failure.
        {"shifted by an empty user id", default_config,
         replaced(default_script, "ogin: ''\r\nassword: ''", "ogin: \r\nassword: Hunter2x")},
        {"two words", default_config,
         replaced(replaced(default_script, "ogin: ''", "ogin: bob"), "assword: ''", "assword: Hunter2x PapSecret9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        Image m;
        d.file("PPPDRC.CFG", c.config);
        d.file("SCRIPT.INI", c.script);
        Result r = run_program(EPPPDD, {}, d.root, &m);
        EXPECT_FALSE(has(r.output, "Hunter2x")) << r.output;
        EXPECT_FALSE(has(r.output, "PapSecret9")) << r.output;
        // Also catches a password shown cut short.
        EXPECT_FALSE(has(r.output, "Hunter")) << r.output;
    }
}
