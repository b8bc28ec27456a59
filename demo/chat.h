// Reading a chat script the way the chat program of a PPP package does:
// blank-separated words, '' and "" quoting, backslash escapes, and the
// keywords ABORT, REPORT, TIMEOUT, ECHO, SAY and HANGUP in the place of an
// expect string.  Every other word is an expect string, and the word after
// it the text sent once it was seen.
#pragma once

#include <string>
#include <vector>

namespace demo {

enum class StepKind { expect, abort_on, report_on, timeout, echo, say, hangup };

struct ChatStep {
    StepKind kind;
    // expect: the expect word as written (sub-expects and escapes are
    // applied when it is played); abort_on, report_on, say: the argument
    // with escapes applied.
    std::string text;
    bool has_send = false; // expect only: a send word followed
    std::string send;      // as written
    int seconds = 0;       // timeout
    bool on = false;       // echo, hangup
    int line = 0;          // where the step's first word starts
};

struct ChatWord {
    std::string text; // quotes removed, backslash escapes kept as written
    int line;
};

// Returns false with `error` set for an unterminated quote.
bool chat_words(const std::string &script, std::vector<ChatWord> &words, std::string &error);

// Returns false with `error` ("line N: ...") for a keyword without its
// argument, or a TIMEOUT, ECHO or HANGUP argument it cannot use.
bool chat_parse(const std::string &script, std::vector<ChatStep> &steps, std::string &error);

struct SendText {
    std::string bytes;         // what goes down the line, carriage return included
    bool carriage_return = true; // false after a closing \c
    unsigned pause_ms = 0;     // \d (one second) and \p (a tenth) add up here
    bool line_break = false;   // \K
};
SendText chat_send_text(const std::string &word);
std::string chat_expect_text(const std::string &word);

// "ogin:--ogin:" -> {"ogin:", "", "ogin:"}: expect, send if not seen,
// expect again, ...  A "\-" stays part of its string.
std::vector<std::string> chat_subexpects(const std::string &word);

} // namespace demo
