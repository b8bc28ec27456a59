// Answers by name instead of keystrokes: the answers file read and checked
// whole before the program starts, the key sources that answer the
// question the page shows (--answers) or open its field on the file's
// value (--defaults), and the answers read back from the files in effect
// (--print-answers).
//
// The dialogue itself is not touched: the keys given are those an
// operator reading the page would type, so the same editor and the same
// writers run.  A question is known by the prompt its panel shows, as the
// operator knows it.

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"
#include "setup/questions.h"

namespace host {

namespace {

// The dialogue's questions, in the order it asks them, by the names the
// manual gives them beside each one.  The files' questions are
// setup/questions.h's rows, named here in the rows' order.
enum class Kind { field, yes_no };
struct Question {
    const char *name;   // "prompt" and "response" take a pair's number
    const char *prompt; // as its panel shows it, without the blank after it
    unsigned max_len;
    bool has_default;   // the field opens on a text of its own
    Kind kind = Kind::field;
    // The questions whose answers open this one, outermost first, and
    // whether 0 opens it (else any answer but an empty one).
    std::vector<std::pair<const char *, bool>> opened_by = {};
};
// nullptr for a row that asks nothing.
const char *const config_names[] = {"port", "base", "irq", "speed", nullptr, "user", "password", "dns1", "dns2", "mru"};
const char *const script_names[] = {nullptr,           "init1",      "init2",          "phone",  nullptr,   "login_prompt",
                                    "login_user",      "password_prompt", "login_password", "prompt", "response"};
static_assert(std::size(config_names) == std::size(config_questions));
static_assert(std::size(script_names) == std::size(script_questions));

template <std::size_t N>
void add_rows(std::vector<Question> &out, const char *const (&names)[N], const ::Question (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!names[i] != !rows[i].prompt) {
            std::fprintf(stderr, "lwsetup: the answers' names and the questions' rows disagree at %s\n",
                         names[i] ? names[i] : rows[i].prompt);
            std::abort();
        }
        if (!names[i])
            continue;
        out.push_back({names[i], rows[i].prompt, rows[i].max_len, rows[i].default_text != nullptr});
        for (std::size_t j = 0; j < i; ++j)
            if (i <= j + rows[j].opens)
                out.back().opened_by.emplace_back(names[j], (rows[j].kind & ASK_ZERO_OPENS) != 0);
    }
}

std::vector<Question> all_questions() {
    std::vector<Question> q = {{"bbs", "BBS path:", 40, true}};
    add_rows(q, config_names, config_questions);
    add_rows(q, script_names, script_questions);
    q.push_back({"test", "Test Configuration?", 3, false, Kind::yes_no});
    q.push_back({"save", "Save this configuration?", 3, false, Kind::yes_no});
    return q;
}
const std::vector<Question> questions = all_questions();
// Asked after a save declined; a second pass would be answered the same.
const char try_again[] = "Try script information again?";
const char completed[] = "Configuration completed...";

const Question *question_named(const std::string &base) {
    for (const Question &q : questions)
        if (base == q.name)
            return &q;
    return nullptr;
}

const Question *question_shown(const std::string &prompt) {
    for (const Question &q : questions)
        if (prompt == q.prompt)
            return &q;
    return nullptr;
}

bool numbered(const Question *q) { return q && (!std::strcmp(q->name, "prompt") || !std::strcmp(q->name, "response")); }

// "prompt12" as "prompt" and 12; a name without a number as itself and 0.
std::string name_base(const std::string &name, unsigned &number) {
    number = 0;
    for (const char *base : {"prompt", "response"}) {
        std::size_t n = std::strlen(base);
        if (name.compare(0, n, base) != 0 || name.size() == n || name[n] == '0' || name.size() > n + 6)
            continue;
        for (std::size_t i = n; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9')
                return name;
            number = number * 10 + unsigned(name[i] - '0');
        }
        return base;
    }
    return name;
}

struct Answer {
    std::string value; // in code page 437, as the keys typed
    int line;
};

enum class Mode { none, answers, defaults, print };
Mode mode = Mode::none;
std::string answers_path;
std::map<std::string, Answer> answers;

// The file, the line (none for the file as a whole) and what is wrong.
[[noreturn]] void bad_answer(int line, const std::string &what) {
    std::string where = printable(answers_path == "-" ? "(standard input)" : answers_path);
    if (line > 0)
        where += ":" + std::to_string(line);
    std::fprintf(stderr, "lwsetup: %s: %s\n", where.c_str(), printable(what).c_str());
    std::exit(2);
}

// A line's text in the locale's encoding as code page 437, as the
// terminal's keys are mapped; false (with `why`) for bytes that are no
// character of the locale or a character the PC lacks.
bool to_code_page(const std::string &text, std::string &out, std::string &why) {
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) {
            why = "not text in the locale's encoding (" + std::string(nl_langinfo(CODESET)) + ")";
            return false;
        }
        // Control characters stand as themselves, for the field to refuse.
        int code = wc < 32 || wc == 127 ? int(wc) : cp437_from_unicode(uint32_t(wc));
        // Where, not which: the value may be a password.
        if (code < 0) {
            why = "character " + std::to_string(out.size() + 1) + " is not in the PC's character set";
            return false;
        }
        out += char(code);
        i += n;
    }
    return true;
}

std::string trimmed(const std::string &s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// What a field would do with the value typed into it: the characters it
// takes are 32 to 254, and it drops blanks at the end.  Why the value is
// not one the field gives, or "".
std::string misfit(const Question &q, const std::string &value) {
    if (q.kind == Kind::yes_no)
        return value == "yes" || value == "no" ? "" : "'" + value + "' is neither yes nor no";
    for (unsigned char c : value)
        if (c < 32 || c == 255)
            return "a character the field does not take (code " + std::to_string(c) + ")";
    if (value.size() > q.max_len)
        return std::to_string(value.size()) + " characters, and the field takes " + std::to_string(q.max_len);
    if (!value.empty() && value.back() == ' ')
        return "a blank at the end, which the field drops";
    return "";
}

void parse(const std::string &text) {
    int line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(at, end - at);
        at = end + 1;
        ++line;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string t = trimmed(raw);
        if (t.empty() || t[0] == '#')
            continue;
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            bad_answer(line, "not 'name = value'");
        std::string name = trimmed(t.substr(0, eq));
        std::string given = trimmed(t.substr(eq + 1));
        unsigned number;
        std::string base = name_base(name, number);
        const Question *q = question_named(base);
        if (!q || numbered(q) != (number > 0))
            bad_answer(line, "unknown name '" + name + "'");
        if (answers.count(name))
            bad_answer(line, name + " given twice (first on line " + std::to_string(answers[name].line) + ")");
        // Quotes keep the blanks at the start of a value.
        if (!given.empty() && given[0] == '"') {
            if (given.size() < 2 || given.back() != '"')
                bad_answer(line, name + ": a value that opens with a quote must end with one");
            given = given.substr(1, given.size() - 2);
        }
        std::string value, why;
        if (!to_code_page(given, value, why))
            bad_answer(line, name + ": " + why);
        std::string wrong = misfit(*q, value);
        if (!wrong.empty())
            bad_answer(line, name + ": " + wrong);
        answers[name] = {value, line};
    }
}

// The value the dialogue will have for a question: the answer, else
// whether its default is empty.
bool given_empty(const std::string &name) {
    auto a = answers.find(name);
    if (a != answers.end())
        return a->second.value.empty();
    unsigned n;
    const Question *q = question_named(name_base(name, n));
    return !q || !q->has_default;
}

// Why the dialogue never asks the question `name` with these answers, or
// "" when it does.
std::string not_asked(const std::string &name) {
    unsigned n;
    std::string base = name_base(name, n);
    const Question *q = question_named(base);
    for (const auto &[opener, on_zero] : q ? q->opened_by : std::vector<std::pair<const char *, bool>>{}) {
        // A pair's prompt opens the response of its own number.
        std::string by = numbered(question_named(opener)) ? opener + std::to_string(n) : opener;
        auto a = answers.find(by);
        if (on_zero && (a == answers.end() || a->second.value[0] != '0'))
            return by + " is not 0";
        if (!on_zero && given_empty(by))
            return by + " is empty";
    }
    if (base == "prompt" && n > 1 && given_empty("prompt" + std::to_string(n - 1)))
        return "prompt" + std::to_string(n - 1) + " is empty";
    if (base == "save") {
        auto test = answers.find("test");
        if (test == answers.end() || test->second.value != "yes")
            return "test is not yes";
    }
    return "";
}

// Far more than any dialogue's answers: a device or a wrong file named
// by mistake is refused, not read without end.
constexpr std::size_t ANSWERS_MAX = 1 << 20;

std::string read_all(int fd, bool &ok) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while (text.size() <= ANSWERS_MAX && (n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            return text;
        }
        text.append(buf, std::size_t(n));
    }
    ok = true;
    return text;
}


// What the page shows where the program waits for a key.
struct Screen {
    enum { field, yes_no, notice, unknown } what = unknown;
    std::string prompt;
};

uint8_t page_char(int row, int col) { return mem()[page_base(active_page()) + uint32_t(row * COLS + col) * 2]; }
uint8_t page_attr(int row, int col) { return mem()[page_base(active_page()) + uint32_t(row * COLS + col) * 2 + 1]; }

std::string page_text(int row, int from, int to) {
    std::string s;
    for (int c = from; c < to && c < COLS; ++c)
        s += char(page_char(row, c));
    return s.erase(s.find_last_not_of(' ') + 1);
}

// The panel's message row, its frame and the attention panel's colours
// (screen.h's, which the host does not include).
constexpr int PANEL_ROW = 13, PANEL_LEFT = 2, PANEL_TEXT = 6;
constexpr uint8_t ATTENTION = 0x4E;

Screen read_screen() {
    Screen s;
    int row, col;
    cursor_get(active_page(), row, col);
    if (row == PANEL_ROW && page_char(PANEL_ROW, PANEL_LEFT) == 179 && page_char(PANEL_ROW - 1, PANEL_LEFT) == 218) {
        // The prompt and, after a blank, the field or "[y/N]".
        std::string text = page_text(PANEL_ROW, PANEL_TEXT, COLS - 3);
        for (const Question &q : questions) {
            std::size_t n = std::strlen(q.prompt);
            if (text.compare(0, n, q.prompt) == 0 && (text.size() == n || text[n] == ' ') &&
                page_attr(PANEL_ROW, PANEL_LEFT) != ATTENTION) {
                s.what = q.kind == Kind::yes_no ? Screen::yes_no : Screen::field;
                s.prompt = q.prompt;
                return s;
            }
        }
        if (page_attr(PANEL_ROW, PANEL_LEFT) == ATTENTION || text == completed)
            s.what = Screen::notice;
        s.prompt = text;
        return s;
    }
    // A question of the connection test's, written where its output ended.
    std::string text = page_text(row, 0, col);
    const std::string yn = "[y/N]";
    if (text.size() >= yn.size() && text.compare(text.size() - yn.size(), yn.size(), yn) == 0) {
        s.what = Screen::yes_no;
        s.prompt = trimmed(text.substr(0, text.size() - yn.size()));
    }
    return s;
}

// The field emptied and the value typed into it, as an operator would.
void type_value(const std::string &value) {
    keys_push(KEY_ESC);
    for (char c : value)
        keys_push(uint8_t(c));
}

// The answer's name for the field on the page: a pair's by its place in
// the pass (the pairs counted since the pass's first question).
struct PairCount {
    unsigned pairs = 0;
    // Called once as each field opens.
    std::string name(const Question &q) {
        if (!std::strcmp(q.name, "init1"))
            pairs = 0;
        if (!std::strcmp(q.name, "prompt"))
            ++pairs;
        return numbered(&q) ? q.name + std::to_string(pairs) : q.name;
    }
};

// --answers: every key the dialogue takes comes from the answers; none is
// read from the terminal.
struct AnswerKeys final : KeySource {
    PairCount count;
    const char *exhausted = nullptr;
    void wait_for_key() override {
        if (keys_pending())
            return;
        draw();
        Screen s = read_screen();
        const Question *q = question_shown(s.prompt);
        switch (s.what) {
        case Screen::notice:
            keys_push(KEY_ENTER);
            return;
        case Screen::field: {
            auto a = answers.find(count.name(*q));
            if (a != answers.end())
                type_value(a->second.value);
            keys_push(KEY_ENTER);
            return;
        }
        case Screen::yes_no: {
            if (q || s.prompt == try_again) {
                auto a = q ? answers.find(q->name) : answers.end();
                // No test unless asked for; a test's configuration is kept.
                bool yes = a != answers.end() ? a->second.value == "yes" : q && !std::strcmp(q->name, "save");
                keys_push(yes ? 'y' : 'n');
                return;
            }
            break;
        }
        case Screen::unknown:
            break;
        }
        exhausted = "lwsetup: the answers do not say what to answer here";
        keys_exhausted();
    }
    [[noreturn]] void keys_exhausted() override {
        redirected_exit_note(exhausted ? exhausted : "lwsetup: a program the test ran waited for keys the answers do not give");
        sys_exit(2);
    }
    bool ctrl_c_breaks() override { return false; }
    bool take_in_for_child(int) override { return false; }
    void sleep_beside_child(int events, bool) override { term_wait(events, 10); }
};

AnswerKeys answer_keys;

// --defaults: the keys are the operator's, but each field first has the
// file's value typed into it and the cursor put back at its start, so it
// opens as it would on that value as its default.
struct DefaultKeys final : KeySource {
    KeySource *keys = nullptr;
    PairCount count;
    std::string last; // what the page asked at the last wait
    void seed() {
        Screen s = read_screen();
        std::string asked = std::to_string(int(s.what)) + s.prompt;
        bool new_question = asked != last;
        last = asked;
        if (!new_question || s.what != Screen::field)
            return;
        auto a = answers.find(count.name(*question_shown(s.prompt)));
        if (a == answers.end())
            return;
        // Keys typed ahead come after the field has opened on its value.
        std::vector<uint8_t> ahead;
        while (keys_pending())
            ahead.push_back(keys_pop());
        type_value(a->second.value);
        keys_push(0);
        keys_push(SCAN_HOME);
        for (uint8_t k : ahead)
            keys_push(k);
    }
    void wait_for_key() override {
        seed();
        keys->wait_for_key();
    }
    [[noreturn]] void keys_exhausted() override {
        keys->keys_exhausted();
        std::abort();
    }
    bool ctrl_c_breaks() override { return keys->ctrl_c_breaks(); }
    bool take_in_for_child(int master) override { return keys->take_in_for_child(master); }
    void sleep_beside_child(int events, bool soon) override { keys->sleep_beside_child(events, soon); }
    void draw() override { keys->draw(); }
    void pass_time(unsigned ms) override { keys->pass_time(ms); }
    void run_ends(int code) override { keys->run_ends(code); }
};

DefaultKeys default_keys;

} // namespace

bool answers_option(const std::string &option, const char *value) {
    Mode m = option == "--answers" ? Mode::answers : option == "--defaults" ? Mode::defaults
             : option == "--print-answers" ? Mode::print : Mode::none;
    if (m == Mode::none)
        return false;
    if (mode != Mode::none) {
        std::fprintf(stderr, "lwsetup: only one of --answers, --defaults and --print-answers\n"
                             "Try 'lwsetup --help' for more information.\n");
        std::exit(2);
    }
    mode = m;
    if (value)
        answers_path = value;
    return true;
}

bool answers_option_takes_file(const std::string &option) { return option == "--answers" || option == "--defaults"; }

void answers_boot() {
    answers.clear();
    if (mode != Mode::answers && mode != Mode::defaults)
        return;
    std::setlocale(LC_CTYPE, "");
    int fd = answers_path == "-" ? STDIN_FILENO : open(answers_path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    std::string text = ok ? read_all(fd, ok) : std::string();
    if (!ok) {
        std::fprintf(stderr, "lwsetup: %s: %s\n", printable(answers_path).c_str(), std::strerror(errno));
        std::exit(2);
    }
    if (fd != STDIN_FILENO)
        close(fd);
    if (text.size() > ANSWERS_MAX)
        bad_answer(0, "more than " + std::to_string(ANSWERS_MAX) + " bytes: no answers file");
    parse(text);
    if (mode == Mode::answers)
        for (const auto &[name, a] : answers) {
            std::string why = not_asked(name);
            if (!why.empty())
                bad_answer(a.line, name + " is never asked: " + why);
        }
}

std::string answers_misfit(const std::string &name, const std::string &value) {
    unsigned n;
    const Question *q = question_named(name_base(name, n));
    std::string why = q ? misfit(*q, value) : "no such question";
    return why.empty() ? why : name + ": " + why;
}

bool answers_scripted() { return mode == Mode::answers; }
bool answers_printing() { return mode == Mode::print; }

KeySource &answers_keys(KeySource &operator_keys) {
    if (mode == Mode::answers)
        return answer_keys;
    if (mode == Mode::defaults) {
        default_keys.keys = &operator_keys;
        return default_keys;
    }
    return operator_keys;
}

} // namespace host

extern "C" int con_scripted(void) { return host::answers_scripted(); }
