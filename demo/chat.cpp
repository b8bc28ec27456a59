#include "demo/chat.h"

#include <cstdlib>

namespace demo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The escapes both directions share; `sending` adds those that only make
// sense on the way out.  Unknown escapes keep their backslash, as chat does.
std::string unescape(const std::string &w, bool sending, SendText *send) {
    std::string out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char c = w[i];
        if (c == '^' && i + 1 < w.size()) {
            out += char(w[++i] & 0x1F);
            continue;
        }
        if (c != '\\' || i + 1 == w.size()) {
            out += c;
            continue;
        }
        char e = w[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '-': out += '-'; break;
        case '^': out += '^'; break;
        case '\'': out += '\''; break;
        case '"': out += '"'; break;
        default:
            if (is_octal(e)) {
                int v = e - '0';
                for (int k = 0; k < 2 && i + 1 < w.size() && is_octal(w[i + 1]); ++k)
                    v = v * 8 + (w[++i] - '0');
                out += char(v & 0xFF);
            } else if (sending && e == 'c' && i + 1 == w.size()) {
                send->carriage_return = false;
            } else if (sending && e == 'd') {
                send->pause_ms += 1000;
            } else if (sending && e == 'p') {
                send->pause_ms += 100;
            } else if (sending && e == 'K') {
                send->line_break = true;
            } else if (sending && e == 'N') {
                out += '\0';
            } else if (sending && e == 'q') {
                // Hides the text from chat's log; this one keeps no log.
            } else {
                out += '\\';
                out += e;
            }
        }
    }
    return out;
}

bool parse_number(const std::string &s, int &v) {
    if (s.empty() || s.size() > 6)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    v = std::atoi(s.c_str());
    return v > 0;
}

} // namespace

bool chat_words(const std::string &script, std::vector<ChatWord> &words, std::string &error) {
    int line = 1;
    std::size_t i = 0, n = script.size();
    while (i < n) {
        char c = script[i];
        if (is_blank(c)) {
            if (c == '\n')
                ++line;
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        ChatWord w{"", line};
        if (c == '\'' || c == '"') {
            char quote = c;
            ++i;
            while (i < n && script[i] != quote) {
                if (script[i] == '\n')
                    ++line;
                if (script[i] == '\\' && i + 1 < n)
                    w.text += script[i++];
                w.text += script[i++];
            }
            if (i == n) {
                error = "line " + std::to_string(w.line) + ": unterminated " + quote + " quote";
                return false;
            }
            ++i;
        } else {
            while (i < n && !is_blank(script[i])) {
                if (script[i] == '\\' && i + 1 < n)
                    w.text += script[i++];
                w.text += script[i++];
            }
        }
        words.push_back(w);
    }
    return true;
}

bool chat_parse(const std::string &script, std::vector<ChatStep> &steps, std::string &error) {
    std::vector<ChatWord> words;
    if (!chat_words(script, words, error))
        return false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const ChatWord &w = words[i];
        ChatStep step;
        step.kind = StepKind::expect;
        step.text = w.text;
        step.line = w.line;
        static const struct {
            const char *word;
            StepKind kind;
        } keywords[] = {
            {"ABORT", StepKind::abort_on}, {"REPORT", StepKind::report_on},
            {"TIMEOUT", StepKind::timeout}, {"ECHO", StepKind::echo},
            {"SAY", StepKind::say},         {"HANGUP", StepKind::hangup},
        };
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
        std::string where = "line " + std::to_string(w.line) + ": ";
        if (i + 1 == words.size()) {
            error = where + w.text + " needs an argument";
            return false;
        }
        const std::string &arg = words[++i].text;
        switch (step.kind) {
        case StepKind::timeout:
            if (!parse_number(arg, step.seconds)) {
                error = where + "TIMEOUT needs a number of seconds, not '" + arg + "'";
                return false;
            }
            break;
        case StepKind::echo:
        case StepKind::hangup:
            if (arg != "ON" && arg != "OFF") {
                error = where + w.text + " needs ON or OFF, not '" + arg + "'";
                return false;
            }
            step.on = arg == "ON";
            break;
        default:
            step.text = chat_expect_text(arg);
            if (step.text.empty() && step.kind != StepKind::say) {
                error = where + w.text + " needs a non-empty string";
                return false;
            }
        }
        steps.push_back(step);
    }
    return true;
}

SendText chat_send_text(const std::string &word) {
    SendText s;
    s.bytes = unescape(word, true, &s);
    if (s.carriage_return)
        s.bytes += '\r';
    return s;
}

std::string chat_expect_text(const std::string &word) { return unescape(word, false, nullptr); }

std::vector<std::string> chat_subexpects(const std::string &word) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 1 < word.size()) {
            parts.back() += word[i];
            parts.back() += word[++i];
        } else if (word[i] == '-') {
            parts.emplace_back();
        } else {
            parts.back() += word[i];
        }
    }
    return parts;
}

} // namespace demo
