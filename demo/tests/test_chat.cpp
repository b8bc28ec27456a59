#include <gtest/gtest.h>

#include "demo/chat.h"
#include "stand_in_harness.h"

using namespace demo;

namespace {

// One step as a short text: "E<expect>|<send>", "E<expect>" without a send,
// "A<abort>", "R<report>", "T<seconds>", "O1"/"O0" for ECHO, "S<say>".
std::string describe(const ChatStep &s) {
    switch (s.kind) {
    case StepKind::expect: return "E" + s.text + (s.has_send ? "|" + s.send : "");
    case StepKind::abort_on: return "A" + s.text;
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
    ASSERT_EQ(script.size(), 230u);
    // The empty user id leaves "ogin:" and "assword:" as one expect/send
    // pair, as chat reads it.
    EXPECT_EQ(parse(script), (Steps{"O1", "AERROR", "ABUSY", "ANO DIALTONE", "ANO DIALTONE", "ANO CARRIER",
                                    "ARING", "RCONNECT", "T10", "E|AT&F", "EOK|AT&C1&D2&Q6\\\\N3S0=0S95=47W1",
                                    "EOK|ATDT5551212", "T60", "ECONNECT|\\c", "Eogin:|assword:"}));
}

TEST(ChatReader, WordsQuotingAndKeywords) {
    struct Case {
        const char *script;
        Steps steps;
    } cases[] = {
        {"'' ATZ", {"E|ATZ"}},
        {"\"\" ATZ", {"E|ATZ"}},
        {"'two words' \"and more\"", {"Etwo words|and more"}},
        {"'it\\'s' ok", {"Eit\\'s|ok"}},            // a quote escaped inside its quotes
        {"a\\ b c", {"Ea\\ b|c"}},                   // an escaped blank joins the word
        {"OK\tATDT1\r\n\r\nCONNECT", {"EOK|ATDT1", "ECONNECT"}},
        {"# a comment line\nOK ATZ # and a trailing one\n", {"EOK|ATZ"}},
        {"OK ABORT", {"EOK|ABORT"}}, // a keyword in the send place is sent
        {"abort x", {"Eabort|x"}},   // keywords are upper case
        {"TIMEOUT 5 ECHO OFF ECHO ON HANGUP OFF", {"T5", "O0", "O1", "H0"}},
        {"SAY 'Dialing...\\n' REPORT 'CONNECT'", {"SDialing...\n", "RCONNECT"}},
        {"ABORT '\\sBUSY'", {"A BUSY"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.script), c.steps) << c.script;
}

TEST(ChatReader, RefusesWhatChatCannotPlay) {
    struct Case {
        const char *script;
        const char *error;
    } cases[] = {
        {"OK 'ATZ", "line 1: unterminated ' quote"},
        {"OK\n\"ATZ\n", "line 2: unterminated \" quote"},
        {"OK ATZ ABORT", "line 1: ABORT needs an argument"},
        {"TIMEOUT soon", "TIMEOUT needs a number"},
        {"TIMEOUT 0", "TIMEOUT needs a number"},
        {"ECHO on", "ECHO needs ON or OFF"},
        {"REPORT ''", "REPORT needs a non-empty string"},
    };
    for (const Case &c : cases) {
        std::vector<ChatStep> steps;
        std::string error;
        EXPECT_FALSE(chat_parse(c.script, steps, error)) << c.script;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " -> " << error;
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
        {"a\\cb", "a\\cb\r", 0, false}, // \c counts only at the end
        {"AT&Q6\\\\N3", "AT&Q6\\N3\r", 0, false},
        {"AT\\N3", std::string("AT\0" "3\r", 5), 0, false},
        {"\\d\\dATZ\\p", "ATZ\r", 2100, false},
        {"\\K", "\r", 0, true},
        {"a\\sb\\tc\\nd\\re", "a b\tc\nd\re\r", 0, false},
        {"\\101\\1012", "AA2\r", 0, false}, // octal takes at most three digits
        {"^C^m", "\x03\r\r", 0, false},
        {"\\q\\z", "\\z\r", 0, false},
        {"end\\", "end\\\r", 0, false},
    };
    for (const Case &c : cases) {
        SendText s = chat_send_text(c.word);
        EXPECT_EQ(s.bytes, c.bytes) << c.word;
        EXPECT_EQ(s.pause_ms, c.pause_ms) << c.word;
        EXPECT_EQ(s.line_break, c.line_break) << c.word;
    }
}

TEST(ChatReader, ExpectEscapesAndSubExpects) {
    EXPECT_EQ(chat_expect_text("ogin:"), "ogin:");
    EXPECT_EQ(chat_expect_text("a\\sb\\\\"), "a b\\");
    // The send-only escapes mean nothing in an expect string.
    EXPECT_EQ(chat_expect_text("\\c\\d\\N"), "\\c\\d\\N");

    EXPECT_EQ(chat_subexpects("ogin:"), (std::vector<std::string>{"ogin:"}));
    EXPECT_EQ(chat_subexpects("ogin:--ogin:"), (std::vector<std::string>{"ogin:", "", "ogin:"}));
    EXPECT_EQ(chat_subexpects("a-\\r-b-BREAK-c"), (std::vector<std::string>{"a", "\\r", "b", "BREAK", "c"}));
    EXPECT_EQ(chat_subexpects("NO\\-CARRIER"), (std::vector<std::string>{"NO\\-CARRIER"}));
    EXPECT_EQ(chat_expect_text("NO\\-CARRIER"), "NO-CARRIER");
}
