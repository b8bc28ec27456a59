// Reading a chat script the way the chat program of a PPP package does
// (chat -f): words separated by blanks and tabs, a word that starts with
// ' or " runs to the same quote on its line, a line that starts with # is a
// comment, and words alternate between expect and send places across the
// lines.  In an expect place the keywords ABORT, CLR_ABORT, REPORT,
// CLR_REPORT, TIMEOUT, ECHO, SAY and HANGUP take the next word as their
// argument; in a send place EOT, BREAK and @file mean what chat makes of
// them.  Backslash escapes and ^X are applied when a word is played.
#pragma once

#include <string>
#include <vector>

namespace demo {

enum class StepKind { expect, abort_on, clear_abort, report_on, clear_report, timeout, echo, say, hangup };

struct ChatStep {
    StepKind kind;
    // expect: the expect word as written (sub-expects and escapes are
    // applied when it is played); abort_on, clear_abort, report_on,
    // clear_report: the argument as chat cleans an expect string; say:
    // as chat cleans a send string.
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

// Lines end in LF or CR LF (the DOS driver's files).  Returns false with
// `error` set for an unterminated quote, where chat stops.
bool chat_words(const std::string &script, std::vector<ChatWord> &words, std::string &error);

// As chat_words; a keyword left without its argument at the end does
// nothing, as in chat.
bool chat_parse(const std::string &script, std::vector<ChatStep> &steps, std::string &error);

// chat's clean(): escapes and ^X applied.  Sending, the result keeps the
// marks chat's writer acts on (a backslash before d, K, p, a backslash, a
// NUL or any other escaped character) and ends in CR unless the word ends
// in \c.
std::string chat_clean(const std::string &word, bool sending);

struct SendAction {
    enum Kind { write, pause, line_break } kind;
    char byte = 0;   // write
    unsigned ms = 0; // pause: \d a second, \p a hundredth
};
struct SendText {
    std::vector<SendAction> actions; // in the order chat takes them
    std::string bytes;               // every byte written
    unsigned pause_ms = 0;
    bool line_break = false; // \K (or BREAK) somewhere
};
// A send word as chat sends it: EOT and BREAK, then the cleaned string.
// An @file word is read by the caller (chat_send_file).
SendText chat_send_text(const std::string &word);
std::string chat_expect_text(const std::string &word);
// "@name" (blanks after the @ skipped): the file chat sends the contents
// of; empty when the word is not one.
std::string chat_send_file(const std::string &word);

// "ogin:--ogin:" -> {"ogin:", "", "ogin:"}: expect, send if not seen,
// expect again, ...  A "\-" stays part of its string; a '-' at the end
// adds nothing.
std::vector<std::string> chat_subexpects(const std::string &word);

} // namespace demo
