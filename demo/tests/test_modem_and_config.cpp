/*
 * Checks the simulated modem and the parser of the driver's configuration without starting a
 * program. The modem tests pass whole commands to modem_result, or send typed bytes to a Line
 * whose state carries over from one send to the next, through a dialled call, a login and a break.
 * The parser tests run tables of texts through parse_driver_config: accepted texts are compared
 * field by field with the resulting DriverConfig, refused ones by a piece of the error message.
 */
#include <gtest/gtest.h>

#include "demo/line.h"
#include "demo/pppdrc_reader.h"
#include "stand_in_harness.h"
#include "tests/golden/golden.h"

using namespace demo;
using demo_test::default_config;

// The number dialled decides the call's result, so the rows pick numbers for a connection, a busy
// line, no answer and no dial tone. The last row holds a real NUL: its literal is split so that \0
// and the 3 are not read as one octal escape, and the length 7 is given because a string built
// from the pointer alone would end at AT&Q6.
TEST(Modem, CommandResults) {
    struct Case {
        std::string command, result;
    } cases[] = {
        {"AT", "OK"},
        {"AT&F", "OK"},
        {"at&f", "OK"},
        {"AT&C1&D2&Q6\\N3S0=0S95=47W1", "OK"},
        {"ATZ E1 V1", "OK"},
        {"ATS0?", "OK"},
        {"ATDT5551212", "CONNECT 57600"},
        {"ATDP 555-1212", "CONNECT 57600"},
        {"ATD9,W(555) 1212", "CONNECT 57600"},
        {"ATDT5550000", "BUSY"},
        {"ATDT5559999", "NO CARRIER"},
        {"ATDT", "NO CARRIER"},
        {"ATDT5551111", "NO DIALTONE"},
        {"HELLO", "ERROR"},
        {"A", "ERROR"},
        {"AT&", "ERROR"},
        {"AT&1", "ERROR"},
        {"ATS=1", "ERROR"},
        {"ATS7", "ERROR"},
        {"AT!", "ERROR"},
        {"ATDTfive", "ERROR"},
        {std::string("AT&Q6\0"
                     "3",
                     7),
         "ERROR"}, // what \N makes of a lone backslash
    };
    for (const Case &c : cases)
        EXPECT_EQ(modem_result(c.command), c.result) << c.command;
}

// The steps depend on their order, since each one goes on with the same Line. The out buffer
// collects replies until it is cleared, so without the clearing an earlier reply could satisfy a
// later check.
TEST(Modem, EchoesCommandsAndHandsTheCallToTheProvider) {
    Line line;
    line_send(line, "ATE0\r");
    EXPECT_EQ(line.out, "ATE0\r\r\nOK\r\n"); // echoed while the command came in
    line.out.clear();
    line_send(line, "AT\r");
    EXPECT_EQ(line.out, "\r\nOK\r\n");
    line.out.clear();
    line_send(line, "ATDT5551212\r");
    EXPECT_TRUE(line.online);
    EXPECT_NE(line.out.find("login: "), std::string::npos);
    line.out.clear();
    // The backspace takes back the x: bobx, then backspace, then b leaves bobb.
    line_send(line, "bobx\bb\r");
    EXPECT_EQ(line.user, "bobb");
    EXPECT_NE(line.out.find("password: "), std::string::npos);
    line.out.clear();
    line_send(line, "Secret1\r");
    EXPECT_EQ(line.provider, Provider::logged_in);
    EXPECT_EQ(line.out.find("Secret1"), std::string::npos); // not echoed
    line_break(line);
    EXPECT_FALSE(line.online);
}

TEST(DriverConfig, ReadsWhatTheUtilityWrites) {
    // The speed lwsetup offers, alone on the second line of its file.
    const long default_speed = std::stol(golden::lines(default_config)[1]);
    // ... and the port, the name server and the MRU of its other lines.
    const int default_com = std::stoi(golden::lines(default_config)[0].substr(3));
    const std::string default_dns = golden::lines(default_config)[6].substr(7);
    const int default_mru = std::stoi(golden::lines(default_config)[7].substr(4));
    // A zero or an empty member is what the parser must leave for something the text does not
    // give: com when the port comes as base and irq, base and irq when it comes as a COM line,
    // speed when there is no speed line.
    struct Case {
        const char *name;
        std::string text;
        int com;
        unsigned base;
        int irq;
        long speed;
        std::string user;
        std::vector<std::string> namsrv;
        int mru;
    } cases[] = {
        {"every default", default_config, default_com, 0, 0, default_speed, "", {default_dns}, default_mru},
        {"base and irq",
         "base 0x3f8\r\nirq 4" + default_config.substr(default_config.find("\r\n")),
         0,
         0x3F8,
         4,
         default_speed,
         "",
         {default_dns},
         default_mru},
        {"no speed, LF lines, any case, a blank before the speed",
         "com2\n\nMODEM\nConnect \"chat -f script.ini\"\nMRU 1500",
         2,
         0,
         0,
         0,
         "",
         {},
         1500},
        {"speed with a leading blank",
         "COM4\r\n 115200\r\nconnect \"chat -f s\"\r\nmru 128",
         4,
         0,
         0,
         115200,
         "",
         {},
         128},
        {"user, two name servers",
         "COM3\r\nconnect \"chat -f script.ini\"\r\nuser \"Bob Smith\"\r\npasswd "
         "\"\"\r\nnamsrv 10.0.0.1\r\nnamsrv 10.0.0.2\r\nmru 296",
         3,
         0,
         0,
         0,
         "Bob Smith",
         {"10.0.0.1", "10.0.0.2"},
         296},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DriverConfig config;
        std::string error;
        ASSERT_TRUE(parse_driver_config(c.text, config, error)) << error;
        EXPECT_EQ(config.com, c.com);
        EXPECT_EQ(config.base, c.base);
        EXPECT_EQ(config.irq, c.irq);
        EXPECT_EQ(config.speed, c.speed);
        EXPECT_EQ(config.user, c.user);
        EXPECT_EQ(config.namsrv, c.namsrv);
        EXPECT_EQ(config.mru, c.mru);
        EXPECT_TRUE(config.has_connect);
    }
    // The script name is taken out of the connect line's chat command, where it follows -f.
    DriverConfig config;
    std::string error;
    ASSERT_TRUE(parse_driver_config(default_config, config, error));
    EXPECT_EQ(config.chat_script, "script.ini");
    EXPECT_TRUE(config.modem && config.crtscts);
    EXPECT_EQ(config.asyncmap, 0u);
}

// Words as pppd reads its options files.
TEST(DriverConfig, QuotesEscapesAndComments) {
    // Quoted and bare pieces that touch make one word, so 'it''s' gives its. In the fourth row \s
    // is a blank, \101 is octal for A, \x42 is hex for B, and \q is plain q. A # opens a comment
    // even right after bob, but not inside quotes or behind a backslash, and a backslash before a
    // line end joins the lines.
    struct Case {
        std::string words, user, passwd;
    } cases[] = {
        {"user bob passwd \"\" mru 296", "bob", ""},
        {"user \"#bob\" passwd \"a\\\"b\\\\c d\" # the rest is a comment", "#bob", "a\"b\\c d"},
        {"user 'it''s' passwd x'y z'\\#", "its", "xy z#"},
        {"user a\\ b passwd \\s\\101\\x42\\q", "a b", " ABq"},
        {"# user x\nuser\tbob#x\npasswd pw", "bob", "pw"},
        {"user \"two\nlines\" passwd a\\\nb", "two\nlines", "ab"},
    };
    for (const Case &c : cases) {
        DriverConfig config;
        std::string error;
        // The port and the connect line come first because the parser refuses a text without them.
        // Each row also sets passwd, as a user without one is refused too.
        ASSERT_TRUE(parse_driver_config("COM1\nconnect 'chat -f s'\n" + c.words, config, error)) << c.words << error;
        EXPECT_EQ(config.user, c.user) << c.words;
        EXPECT_EQ(config.passwd, c.passwd) << c.words;
    }
}

TEST(DriverConfig, RefusesWhatTheDriverCannotUse) {
    const std::string tail = "\r\nconnect \"chat -f script.ini\"\r\nmru 296";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"COM" + tail, "line 1: no such port"},
        {"COMa" + tail, "line 1: no such port"},
        {"COM5" + tail, "line 1: no such port"},
        {"base 0x3f8" + tail, "base needs an irq"},
        {"base 0x3f8\r\nirq 1" + tail, "line 2: irq needs a number from 2 to 15"},
        {"base 3f8x\r\nirq 4" + tail, "line 1: base needs a port address"},
        {"COM1\r\n57601" + tail, "line 2: unsupported port speed"},
        {"COM1\r\nasyncmap zero" + tail, "asyncmap needs"},
        {"COM1\r\nconnect \"ppp-dial\"\r\nmru 296", "only the chat program"},
        {"COM1\r\nconnect \"chat -f\"", "-f needs a script"},
        {"COM1\r\nconnect \"chat -f script.ini", "unterminated quote"},
        // An empty password left unquoted takes the next option as its value.
        {"COM1" + tail + "\r\nuser bob\r\npasswd \r\nnamsrv 0.0.0.0", "line 6: unknown option '0.0.0.0'"},
        {"COM1" + tail + "\r\nuser #bob\r\npasswd x", "line 5: unknown option 'x'"},
        {"COM1\r\nmru 296", "no connect line"},
        {"modem" + tail, "no port given"},
        {"COM1" + tail + "\r\nuser bob", "user bob has no passwd line"},
        {"COM1" + tail + "\r\nnamsrv 1.2.3", "line 4: namsrv needs an address"},
        {"COM1" + tail + "\r\nnamsrv 1.2.3.256", "namsrv needs an address"},
        {"COM1\r\nconnect \"chat -f script.ini\"\r\nmru 2000", "line 3: mru needs a number from 128 to 1500"},
        {"COM1\r\nconnect \"chat -f script.ini\"\r\nmru", "mru needs"},
        {"COM1" + tail + "\r\nlock", "line 4: unknown option 'lock'"},
    };
    for (const Case &c : cases) {
        DriverConfig config;
        std::string error;
        EXPECT_FALSE(parse_driver_config(c.text, config, error)) << c.text;
        // Only a part of the message has to match, so rows may leave out the line number or the
        // end of the sentence.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}
