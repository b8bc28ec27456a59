/*
 * Turns the text of a chat script into words and steps, and applies escapes to single words when
 * asked. chat_parse leaves expect and send words as written, because chat_subexpects has to find
 * its dashes while \- is still marked. The pieces then go to chat_expect_text or chat_send_text,
 * which both rest on chat_clean. When sending, chat_clean leaves backslash marks that
 * chat_send_text turns into actions, so a change to the marks must be made in both.
 */
#include "demo/chat.h"

#include <cstdlib>

namespace demo {

namespace {

constexpr int default_timeout = 45;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

} // namespace

std::string chat_clean(const std::string &w, bool sending) {
    std::string out;
    bool add_return = sending;
    std::size_t i = 0, n = w.size();
    while (i < n) {
        char c = w[i++];
        if (c == '^') {
            if (i == n) {
                out += '^';
                break;
            }
            // Keeping the low five bits makes ^D and ^d both 4. ^@ gives 0, which is dropped.
            c = char(w[i++] & 0x1F);
            if (c != 0)
                out += c;
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A lone backslash at the end becomes a marked pair when sending, which chat_send_text
        // writes as one backslash; in an expect string it vanishes.
        if (i == n) {
            if (sending)
                out += "\\\\";
            break;
        }
        c = w[i++];
        switch (c) {
        case 'b': out += '\b'; break;
        case 'c':
            if (sending && i == n)
                add_return = false;
            else
                out += c;
            break;
        case '\\':
        case 'K':
        case 'p':
        case 'd':
            if (sending)
                out += '\\';
            out += c;
            break;
        case 'T':
        case 'U': // the telephone numbers of -T and -U, which the driver never
                  // gives
            out += '\\';
            out += c;
            break;
        case 'q': break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        case 'N':
            // The length 2 is needed, since a string built from the bare literal would stop at the
            // NUL and lose it.
            if (sending)
                out += std::string("\\\0", 2);
            else
                out += 'N';
            break;
        default:
            if (is_octal(c)) {
                int v = c & 7;
                // Two more octal digits at most: \101 goes 1, 8, 65 and gives A. Three digits can
                // exceed a byte; the cast keeps the low eight bits, so \777 is 0xFF.
                for (int k = 0; k < 2 && i < n && is_octal(w[i]); ++k)
                    v = (v << 3) | (w[i++] - '0');
                c = char(v);
                if (c != 0 || sending) {
                    // A backslash made from octal needs its own mark, or chat_send_text would read
                    // \134 followed by d as a pause.
                    if (sending && (c == '\\' || c == 0))
                        out += '\\';
                    out += c;
                }
                break;
            }
            if (sending)
                out += '\\';
            out += c;
        }
    }
    if (add_return)
        out += '\r';
    return out;
}

// Appends to words without clearing it, so words read before an unterminated quote remain there on
// failure. Lines count from 1, comments and empty lines included.
bool chat_words(const std::string &script, std::vector<ChatWord> &words, std::string &error) {
    int line = 0;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        std::string l = script.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (!l.empty() && l[0] == '#')
            continue;
        std::size_t i = 0, n = l.size();
        while (i < n) {
            if (l[i] == ' ' || l[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t a, b;
            if (l[i] == '"' || l[i] == '\'') {
                char quote = l[i++];
                a = i;
                // A backslash takes the next character with it, so \" does not close the quote.
                // Both stay in the word for chat_clean.
                while (i < n && l[i] != quote)
                    if (l[i++] == '\\' && i < n)
                        ++i;
                if (i >= n) {
                    error = "unterminated quote (line " + std::to_string(line) + ")";
                    return false;
                }
                b = i;
            } else {
                a = i;
                while (i < n && l[i] != ' ' && l[i] != '\t')
                    ++i;
                b = i;
            }
            // The character that ended the word goes with it: after a
            // closing quote the next word may start at once.
            if (i < n)
                ++i;
            // Two quotes side by side give a == b and so an empty word, which still takes its
            // expect or send place.
            words.push_back({l.substr(a, b - a), line});
        }
    }
    return true;
}

bool chat_parse(const std::string &script, std::vector<ChatStep> &steps, std::string &error) {
    std::vector<ChatWord> words;
    if (!chat_words(script, words, error))
        return false;
    static const struct {
        const char *word;
        StepKind kind;
    } keywords[] = {
        {"ABORT", StepKind::abort_on},   {"CLR_ABORT", StepKind::clear_abort},
        {"REPORT", StepKind::report_on}, {"CLR_REPORT", StepKind::clear_report},
        {"TIMEOUT", StepKind::timeout},  {"ECHO", StepKind::echo},
        {"SAY", StepKind::say},          {"HANGUP", StepKind::hangup},
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const ChatWord &w = words[i];
        ChatStep step;
        step.kind = StepKind::expect;
        step.text = w.text;
        step.line = w.line;
        // Quotes are gone by now, so a quoted ABORT counts as the keyword too.
        for (const auto &k : keywords)
            if (w.text == k.word)
                step.kind = k.kind;
        if (step.kind == StepKind::expect) {
            if (i + 1 < words.size()) {
                step.has_send = true;
                step.send = words[++i].text;
            }
            steps.push_back(step);
            continue;
        }
        if (i + 1 == words.size())
            break;
        const std::string &arg = words[++i].text;
        switch (step.kind) {
        case StepKind::timeout:
            // atoi gives 0 for text without a number, so that, zero and negative values all become
            // 45.
            step.seconds = std::atoi(chat_clean(arg, false).c_str());
            if (step.seconds <= 0)
                step.seconds = default_timeout;
            break;
        case StepKind::echo: step.on = arg == "ON"; break;
        case StepKind::hangup: step.on = arg != "OFF"; break;
        case StepKind::say: step.text = chat_clean(arg, true); break;
        default: step.text = chat_expect_text(arg);
        }
        steps.push_back(step);
    }
    return true;
}

SendText chat_send_text(const std::string &word) {
    // Both replacements end in \c so that no CR follows: EOT becomes the single byte 4, BREAK the
    // single mark \K.
    std::string cleaned = chat_clean(word == "EOT" ? "^D\\c" : word == "BREAK" ? "\\K\\c" : word, true);
    SendText s;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        SendAction a{SendAction::write};
        a.byte = cleaned[i];
        // A mark and its character make one action: the word a\db gives write a, pause 1000, write
        // b, write CR, and bytes holds only a, b and CR.
        if (a.byte == '\\' && i + 1 < cleaned.size()) {
            a.byte = cleaned[++i];
            if (a.byte == 'd' || a.byte == 'p') {
                a.kind = SendAction::pause;
                a.ms = a.byte == 'd' ? 1000 : 10;
            } else if (a.byte == 'K') {
                a.kind = SendAction::line_break;
            }
        }
        s.actions.push_back(a);
        if (a.kind == SendAction::write)
            s.bytes += a.byte;
        s.pause_ms += a.ms;
        s.line_break = s.line_break || a.kind == SendAction::line_break;
    }
    return s;
}

std::string chat_expect_text(const std::string &word) { return chat_clean(word, false); }

std::string chat_send_file(const std::string &word) {
    if (word.empty() || word[0] != '@')
        return "";
    std::size_t a = word.find_first_not_of(" \t", 1);
    return a == std::string::npos ? "" : word.substr(a);
}

// An empty word gives no parts at all, so play_chat expects nothing and goes straight to the send
// word.
std::vector<std::string> chat_subexpects(const std::string &word) {
    std::vector<std::string> parts;
    std::size_t i = 0, n = word.size();
    while (i < n) {
        std::string part;
        while (i < n && word[i] != '-') {
            // The backslash is copied along with the character after it, so \- does not split; the
            // mark goes when the piece is cleaned or sent.
            if (word[i] == '\\' && i + 1 < n)
                part += word[i++];
            part += word[i++];
        }
        parts.push_back(part);
        if (i < n)
            ++i;
    }
    return parts;
}

} // namespace demo
