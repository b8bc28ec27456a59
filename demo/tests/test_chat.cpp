#include <gtest/gtest.h>

#include "demo/chat.h"
#include "stand_in_harness.h"

using namespace demo;

namespace {

// One step as a short text: "E<expect>|<send>", "E<expect>" without a send,
// "A<abort>", "a<abort cleared>", "R<report>", "r<report cleared>",
// "T<seconds>", "O1"/"O0" for ECHO, "S<say>", "H1"/"H0" for HANGUP.
std::string describe(const ChatStep &s) {
    switch (s.kind) {
    case StepKind::expect: return "E" + s.text + (s.has_send ? "|" + s.send : "");
    case StepKind::abort_on: return "A" + s.text;
    case StepKind::clear_abort: return "a" + s.text;
    case StepKind::clear_report: return "r" + s.text;
    case StepKind::report_on: return "R" + s.text;
    case StepKind::timeout: return "T" + std::to_string(s.seconds);
    case StepKind::echo: return std::string("O") + (s.on ? "1" : "0");
    case StepKind::say: return "S" + s.text;
    case StepKind::hangup: return std::string("H") + (s.on ? "1" : "0");
    }
    return "?";
}

std::vector<std::string> parse(const std::string &script) {
    std::vector<ChatStep> steps;
    std::string error;
    EXPECT_TRUE(chat_parse(script, steps, error)) << error;
    std::vector<std::string> out;
    for (const ChatStep &s : steps)
        out.push_back(describe(s));
    return out;
}

using Steps = std::vector<std::string>;

} // namespace

TEST(ChatReader, TheScriptTheUtilityWritesWithEveryDefault) {
    const std::string &script = demo_test::default_script;
    ASSERT_EQ(script.size(), 234u);
    // The empty user id and password are words of their own.
    EXPECT_EQ(parse(script), (Steps{"O1", "AERROR", "ABUSY", "ANO DIALTONE", "ANO DIALTONE", "ANO CARRIER", "ARING",
                                    "RCONNECT", "T10", "E|AT&F", "EOK|AT&C1&D2&Q6\\\\N3S0=0S95=47W1", "EOK|ATDT5551212",
                                    "T60", "ECONNECT|\\c", "Eogin:|", "Eassword:|"}));
}

TEST(ChatReader, WordsQuotingAndKeywords) {
    struct Case {
        const char *script;
        Steps steps;
    } cases[] = {
        {"'' ATZ", {"E|ATZ"}},
        {"\"\" ATZ", {"E|ATZ"}},
        {"'two words' \"and more\"", {"Etwo words|and more"}},
        {"'it\\'s' ok", {"Eit\\'s|ok"}},      // a quote escaped inside its quotes
        {"a\\ b c", {"Ea\\|b", "Ec"}},        // outside quotes a backslash joins nothing
        {"'a'b ab'c\"", {"Ea|b", "Eab'c\""}}, // a closing quote ends the word; inner quotes are text
        {"OK\tATDT1\r\n\r\nCONNECT", {"EOK|ATDT1", "ECONNECT"}},
        {"# a comment line\nOK ATZ#x\n #not one\n", {"EOK|ATZ#x", "E#not|one"}},
        {"ogin:\nbob assword:\n''", {"Eogin:|bob", "Eassword:|"}}, // the places run on across lines
        {"OK ABORT", {"EOK|ABORT"}},                               // a keyword in the send place is sent
        {"abort x", {"Eabort|x"}},                                 // keywords are upper case
        {"TIMEOUT 5 ECHO OFF ECHO ON HANGUP OFF HANGUP x", {"T5", "O0", "O1", "H0", "H1"}},
        {"SAY 'Dialing...\\n' REPORT 'CONNECT'", {"SDialing...\n\r", "RCONNECT"}},
        {"ABORT '\\sBUSY' CLR_ABORT BUSY CLR_REPORT x", {"A BUSY", "aBUSY", "rx"}},
        // What chat makes of arguments it cannot use.
        {"TIMEOUT 0 TIMEOUT soon TIMEOUT 7x", {"T45", "T45", "T7"}},
        {"ECHO on ABORT '' REPORT ''", {"O0", "A", "R"}},
        {"OK ATZ ABORT", {"EOK|ATZ"}}, // a keyword without its argument does nothing
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.script), c.steps) << c.script;
}

TEST(ChatReader, AnUnterminatedQuoteStopsTheScript) {
    for (const char *script : {"OK 'ATZ", "OK\n\"ATZ\nx\"", "OK 'AT\\'"}) {
        std::vector<ChatStep> steps;
        std::string error;
        EXPECT_FALSE(chat_parse(script, steps, error)) << script;
        EXPECT_NE(error.find("unterminated quote (line "), std::string::npos) << script << " -> " << error;
    }
}

TEST(ChatReader, SendEscapes) {
    struct Case {
        const char *word;
        std::string bytes;
        unsigned pause_ms;
        bool line_break;
    } cases[] = {
        {"ATZ", "ATZ\r", 0, false},
        {"", "\r", 0, false},
        {"\\c", "", 0, false},
        {"ATDT555\\c", "ATDT555", 0, false},
        {"a\\cb", "acb\r", 0, false}, // \c counts only at the end
        {"AT&Q6\\\\N3", "AT&Q6\\N3\r", 0, false},
        {"AT\\N3",
         std::string("AT\0"
                     "3\r",
                     5),
         0, false},
        {"\\d\\dATZ\\p", "ATZ\r", 2010, false},
        {"\\K", "\r", 0, true},
        {"a\\sb\\tc\\nd\\re", "a b\tc\nd\re\r", 0, false},
        {"\\101\\1012\\0", std::string("AA2\0\r", 5), 0, false}, // octal takes at most three digits
        {"^C^m^@x^", "\x03\rx^\r", 0, false},                    // ^@ is nothing
        {"\\q\\z\\#\\'\\^", "z#'^\r", 0, false},                 // an unknown escape is its character
        {"end\\", "end\\\r", 0, false},
        {"EOT", "\x04", 0, false},
        {"BREAK", "", 0, true},
        {"'EOT'", "'EOT'\r", 0, false},
    };
    for (const Case &c : cases) {
        SendText s = chat_send_text(c.word);
        EXPECT_EQ(s.bytes, c.bytes) << c.word;
        EXPECT_EQ(s.pause_ms, c.pause_ms) << c.word;
        EXPECT_EQ(s.line_break, c.line_break) << c.word;
    }
    EXPECT_EQ(chat_send_file("@ secret.txt"), "secret.txt");
    EXPECT_EQ(chat_send_file("@"), "");
    EXPECT_EQ(chat_send_file("\\@x"), "");
}

TEST(ChatReader, ExpectEscapesAndSubExpects) {
    EXPECT_EQ(chat_expect_text("ogin:"), "ogin:");
    EXPECT_EQ(chat_expect_text("a\\sb\\\\"), "a b\\");
    // The send-only escapes are their letters in an expect string.
    EXPECT_EQ(chat_expect_text("\\c\\d\\N\\K\\z\\-\\000"), "cdNKz-");

    EXPECT_EQ(chat_subexpects("ogin:"), (std::vector<std::string>{"ogin:"}));
    EXPECT_EQ(chat_subexpects("ogin:--ogin:"), (std::vector<std::string>{"ogin:", "", "ogin:"}));
    EXPECT_EQ(chat_subexpects("a-\\r-b-BREAK-c"), (std::vector<std::string>{"a", "\\r", "b", "BREAK", "c"}));
    EXPECT_EQ(chat_subexpects("NO\\-CARRIER"), (std::vector<std::string>{"NO\\-CARRIER"}));
    EXPECT_EQ(chat_subexpects("a-"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(chat_subexpects(""), (std::vector<std::string>{}));
    EXPECT_EQ(chat_expect_text("NO\\-CARRIER"), "NO-CARRIER");
}
