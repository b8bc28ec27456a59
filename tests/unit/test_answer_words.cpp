// The dial script the dialogue writes, played by Debian's chat (package
// ppp) on a raw pseudo-terminal whose other end is the demo's simulated
// modem and provider, and by the demo driver's own player: both send the
// modem and the provider every answer byte for byte as typed, and end the
// same way.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

#include <cctype>
#include <chrono>
#include <sstream>

#include "demo/dial.h"
#include "fixture.h"
#include "tests/question_rows.h"

using namespace lwtest;

namespace {

const char CHAT[] = "/usr/sbin/chat";

// One further exchange after the password: the prompt to wait for and what to send then. An empty
// response is still an answer; it sends a bare CR.
struct Pair {
    std::string prompt, response;
};

const std::string INIT1 = rows::default_of("Modem Init String 1:"), INIT2 = rows::default_of("Modem Init String 2:"),
                  PHONE = rows::default_of("ISP Telephone Number :"), LOGIN = rows::default_of("Login Prompt for Scripting :"),
                  PASSWORD_PROMPT = rows::default_of("Password Prompt for Scripting :");

// What the operator types; each answer left at its default unless given.
struct Answers {
    std::string init1 = INIT1, init2 = INIT2, phone = PHONE, login = LOGIN, user, password_prompt = PASSWORD_PROMPT,
                password;
    std::vector<Pair> pairs;
};

// Enter alone accepts the default. Other text needs Esc first, to empty the field; otherwise the
// typing would not replace what is offered. An empty text over a filled default gives Esc, Enter.
Keys answer(const std::string &text, const std::string &default_text) {
    return text == default_text ? Keys{ENTER} : cat({{ESC}, t(text), {ENTER}});
}

Keys dialogue_keys(const Answers &a) {
    Keys k = cat({answer(a.init1, INIT1), answer(a.init2, INIT2), answer(a.phone, PHONE), answer(a.login, LOGIN)});
    if (!a.login.empty()) {
        k = cat({k, answer(a.user, ""), answer(a.password_prompt, PASSWORD_PROMPT)});
        if (!a.password_prompt.empty())
            k = cat({k, answer(a.password, "")});
        for (const Pair &p : a.pairs)
            k = cat({k, answer(p.prompt, ""), answer(p.response, "")});
        k.push_back(ENTER);
    }
    k.push_back(' '); // the closing notice
    return k;
}

// The script as the dialogue leaves it: written, then its echo turned off
// by the rewrite that ends a completed run.
std::string written_script(const Answers &a) {
    Tree c;
    c.dir("BBS");
    start(c, "BBS");
    std::strcpy(setup_state.bbs_dir, "C:\\BBS");
    WizardTexts w;
    std::memset(&w, 0, sizeof w);
    keys(dialogue_keys(a));
    Ending e = run([&] {
        begin_stage(&w, "SCRIPT.INI");
        write_stage(&w, stage_of("SCRIPT.INI"));
        EXPECT_EQ(rewrite_echo_off(&w), 0);
    });
    EXPECT_TRUE(e.returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    return c.read("BBS/SCRIPT.INI");
}

// The result of either player, in one shape so that a row can be compared with both. A status of
// -1 means chat was ended by a signal, which no row expects.
struct Played {
    int status = -1;  // chat's exit status
    std::string sent; // every byte sent to the line
    std::string log;  // chat's own messages
};

// Waiting in read() on its line, with nothing there: only a timeout can
// end that wait, so the test ends it at once instead of after TIMEOUT's
// seconds.
bool waits_for_the_line(pid_t pid) {
    // The kernel gives the number of the system call the process is blocked in, then its arguments
    // in hex. On x86-64 a read of descriptor 0 starts "0 0x0". A process that is running shows the
    // word "running" instead, so the number fails to parse and the answer is false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    in >> number >> fd;
    return in && number == SYS_read && fd == "0x0";
}

// Runs the real chat as a child with the pseudo-terminal as its standard input and output, and
// passes bytes between the master end and the simulated modem until chat ends. The modem's record
// of received bytes becomes the result.
Played play_with_chat(const std::string &script, bool powered) {
    Played r;
    Tree d;
    std::string lf = script;
    // Line ends become LF alone. Erasing at i removes the CR and leaves the LF; as each search
    // starts from the front again, a run of several CRs before an LF goes too.
    for (std::size_t i; (i = lf.find("\r\n")) != std::string::npos;)
        lf.erase(i, 1);
    d.file("script.lf", lf);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    // The slave end cannot be opened until the master has been granted and unlocked.
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios tio;
    tcgetattr(slave, &tio);
    // Without raw mode the terminal would echo the modem's replies back, turn CR into LF and hold
    // input until a line is complete, so the bytes compared would not be chat's own. It is set
    // before the fork, to be in force when chat starts.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    int err[2];
    // Close-on-exec keeps the pipe's own descriptors out of chat. The copy made by dup2 does not
    // inherit the flag, so standard error stays open.
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::string path = d.at("script.lf");
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(err[1], 2);
        // With -s chat logs to standard error, which is the pipe that later fills r.log; -f names
        // the script file.
        execl(CHAT, "chat", "-s", "-f", path.c_str(), (char *)nullptr);
        // Reached when exec fails. _exit leaves the test program's exit handlers and buffered
        // output alone, and 127 matches no row's status.
        _exit(127);
    }
    // The parent drops its copies, so that chat's end closes the last slave descriptor and the
    // last write end of the pipe.
    close(slave);
    close(err[1]);
    // Non-blocking, so that collecting the log at the end cannot hang on an empty pipe.
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    demo::Line line;
    line.powered = powered;
    // An upper limit for a chat that neither ends nor waits in a way the loop recognises.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int quiet_ms = 0, wstatus = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                // The simulated modem takes the bytes and leaves its reply in line.out, which goes
                // back to chat and is then cleared so that it is not sent twice.
                line_send(line, std::string(buf, std::size_t(n)));
                if (!line.out.empty() && write(master, line.out.data(), line.out.size()) < 0)
                    ADD_FAILURE() << "write to the line";
                line.out.clear();
                quiet_ms = 0;
                // While output keeps coming, neither the exit check nor the quiet count is
                // reached.
                continue;
            }
        }
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            break;
        quiet_ms += 20;
        // Five empty polls of 20 ms and a blocked read together show that chat has nothing left to
        // react to. SIGALRM is the signal its own timeout arrives by, so it takes its normal
        // timeout path. The count restarts to give it time to react.
        if (quiet_ms >= 100 && waits_for_the_line(pid)) {
            kill(pid, SIGALRM);
            quiet_ms = 0;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            // A blocking wait reaps the killed child; its status then counts as ended by a signal,
            // giving -1.
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "chat did not end";
            break;
        }
    }
    r.sent = line.received;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.log = read_available(err[0]);
    close(err[0]);
    close(master);
    return r;
}

// Plays the same script text against the same kind of simulated line, without a process or a
// terminal. A script that does not parse sends nothing and gives status 1, as chat does for the
// row with an unclosed quote.
Played play_with_demo(const std::string &script, bool powered) {
    Played r;
    std::vector<demo::ChatStep> steps;
    std::string why;
    demo::Line line;
    if (!demo::chat_parse(script, steps, why)) {
        r.status = 1; // chat's fatal error
        r.log = why;
        return r;
    }
    line.powered = powered;
    demo::play_chat(steps, demo::ChatOptions{}, line, why, &r.status);
    r.sent = line.received;
    r.log = why;
    return r;
}

const std::string init2_sent = "AT&C1&D2&Q6\\N3S0=0S95=47W1\r";
const std::string dialled = "AT&F\r" + init2_sent + "ATDT5551212\r";
// What reaches the line with the first init string sending `init1`.
std::string dialled_after(const std::string &init1) { return init1 + init2_sent + "ATDT5551212\r\r\r"; }

// A prompt and a response that read "echo on": the password prompt after
// the provider has echoed the user id `echo`, and a pair after its
// welcome names that user.
Answers echo_on(const std::string &echo, const std::string &on) {
    Answers a;
    a.user = echo, a.password_prompt = echo, a.password = on;
    a.pairs = {{echo, on}};
    return a;
}

// One case held against both players. A filled script replaces the dialogue, and the answers are
// then not used.
struct Row {
    const char *name;
    Answers answers;
    std::string sent; // what reaches the modem and the provider
    int status;       // chat's: 0, 1 an error, 3 a timeout, 4 + n the n-th ABORT string
    bool powered = true;
    std::string script = {}; // played instead of the dialogue's (lines joined by LF)
};

// GoogleTest finds this by its name and the argument's type, and prints the row's name instead of
// its raw bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// Starts from the defaults, so that a row names just the answers it changes.
Answers with(std::function<void(Answers &)> f) {
    Answers a;
    f(a);
    return a;
}

// ABORT ERROR, BUSY, NO DIALTONE (twice), NO CARRIER, RING.
constexpr int BUSY = 5, NO_CARRIER = 8, TIMEOUT = 3;

const Row rows[] = {
    {"every default", {}, dialled + "\r\r", 0},
    {"user id and password", with([](Answers &a) { a.user = "bob", a.password = "secret"; }),
     dialled + "bob\rsecret\r", 0},
    {"empty user id with a password", with([](Answers &a) { a.password = "pw"; }), dialled + "\rpw\r", 0},
    {"blanks", with([](Answers &a) { a.user = "Bob Smith", a.password = " my  pw"; }),
     dialled + "Bob Smith\r my  pw\r", 0},
    {"quotes", with([](Answers &a) { a.user = "'bob", a.password = "say \"hi\" 'x'"; }),
     dialled + "'bob\rsay \"hi\" 'x'\r", 0},
    {"backslashes, \\c and \\N", with([](Answers &a) { a.user = "a\\zb\\c", a.password = "x\\N\\\\y\\"; }),
     dialled + "a\\zb\\c\rx\\N\\\\y\\\r", 0},
    {"carets and #", with([](Answers &a) { a.user = "#1^M", a.password = "^@#x^"; }), dialled + "#1^M\r^@#x^\r",
     0},
    {"EOT, BREAK and @", with([](Answers &a) { a.user = "EOT", a.password = "BREAK", a.pairs = {{"Welcome", "@x"}}; }),
     dialled + "EOT\rBREAK\r@x\r", 0},
    {"three extra pairs",
     with([](Answers &a) {
         a.user = "bob", a.password = "secret";
         a.pairs = {{"Welcome,", "a b"}, {"PPP mode:", ""}, {"address", "'x' \\d"}};
     }),
     dialled + "bob\rsecret\ra b\r\r'x' \\d\r", 0},
    {"chat's escapes kept in the modem commands, blanks in them and in the number",
     with([](Answers &a) { a.init1 = "ATZ E1", a.init2 = "ATE1\\\\N0^M", a.phone = "555 1212"; }),
     "ATZ E1\rATE1\\N0\r\rATDT555 1212\r\r\r", 0},
    {"login prompt emptied", with([](Answers &a) { a.login = ""; }), dialled, 0},
    {"echo on", echo_on("echo", "on"), dialled + "echo\ron\ron\r", 0},
    {"Echo On", echo_on("Echo", "On"), dialled + "Echo\rOn\rOn\r", 0},
    {"eChO oN", echo_on("eChO", "oN"), dialled + "eChO\roN\roN\r", 0},
    {"echo ON", echo_on("echo", "ON"), dialled + "echo\rON\rON\r", 0},
    {"ECHO on", echo_on("ECHO", "on"), dialled + "ECHO\ron\ron\r", 0},
    {"ECHO ON", echo_on("ECHO", "ON"), dialled + "ECHO\rON\rON\r", 0},
    // The provider never shows echo: chat waits for it until its timeout.
    {"echo on as the login prompt",
     with([](Answers &a) { a.login = "echo", a.user = "on", a.password_prompt = ""; }), dialled, TIMEOUT},
    {"Echo oN as the login prompt",
     with([](Answers &a) { a.login = "Echo", a.user = "oN", a.password_prompt = ""; }), dialled, TIMEOUT},
    // Letters typed into the init strings are capitals but for the one a
    // backslash escapes, so that each of chat's escapes works.
    {"\\r and \\c in an init string", with([](Answers &a) { a.init1 = "at\\r\\c"; }), dialled_after("AT\r"), 0},
    {"\\d, \\p and \\K in an init string", with([](Answers &a) { a.init1 = "at\\d\\p\\Kz"; }),
     dialled_after("ATZ\r"), 0},
    {"\\n, \\\\ and octal in an init string", with([](Answers &a) { a.init1 = "at\\nz\\\\q\\061"; }),
     dialled_after("AT\nZ\\Q1\r"), 0},
    {"@ at the start of an init string is sent", with([](Answers &a) { a.init1 = "@x"; }), "@X\r", 4},
    {"a prompt that never comes", with([](Answers &a) { a.login = "Name-please:"; }), dialled, TIMEOUT},
    {"silent modem", {}, "AT&F\r", TIMEOUT, false},
    {"busy", with([](Answers &a) { a.phone = "5550000"; }), "AT&F\r" + init2_sent + "ATDT5550000\r", BUSY},
    {"no carrier", with([](Answers &a) { a.phone = "5559999"; }), "AT&F\r" + init2_sent + "ATDT5559999\r",
     NO_CARRIER},
    // Scripts written by hand: the player reads what chat reads.
    {"# only at the start of a line", {}, "AT&F\rATDT5551212\r\r#bob\rx#y\r", 0, true,
     "'' AT&F\nOK ATDT5551212\nCONNECT ''\nogin: #bob\n# a comment\nassword: x#y"},
    {"unknown escapes and ^@ drop out", {}, "AT&F\rATZ\r", 0, true, "'' AT\\&F\nOK AT^@Z"},
    {"TIMEOUT 0, ECHO on and a keyword left at the end", {}, "AT&F\rATZ\r", 0, true,
     "TIMEOUT 0 ECHO on\n'' AT&F\nOK ATZ ABORT"},
    {"an empty ABORT string stops at the first character", {}, "AT&F\r", 4, true, "ABORT ''\n'' AT&F\nOK ATZ"},
    {"a quote does not run on to the next line", {}, "", 1, true, "'' 'AT&F\nATZ'"},
    {"EOT and BREAK as commands", {}, "\x04", 0, true, "'' EOT\n'' BREAK"},
    {"a word ends at its closing quote", {}, "AT&F\rATZ\r", 0, true, "'' 'AT&F'OK ATZ"},
};

struct ChatOracle : ::testing::TestWithParam<Row> {};

TEST_P(ChatOracle, EveryAnswerReachesTheLineAsTyped) {
    const Row &row = GetParam();
    std::string script = row.script;
    // Hand-written rows get the CR LF ends of the real file. In "a\nb" the CR goes in at 1, the LF
    // moves to 2 and the search resumes at 3, so no LF is met twice.
    for (std::size_t i = 0; (i = script.find('\n', i)) != std::string::npos; i += 2)
        script.insert(i, "\r");
    // The dialogue is played before the check for chat, so its own expectations hold even where
    // the rest is skipped.
    if (script.empty())
        script = written_script(row.answers);
    if (access(CHAT, X_OK) != 0)
        GTEST_SKIP() << CHAT << " is missing: install Debian's ppp package (make test does, as root)";
    Played chat = play_with_chat(script, row.powered);
    EXPECT_EQ(chat.sent, row.sent) << script << "\n" << chat.log;
    EXPECT_EQ(chat.status, row.status) << script << "\n" << chat.log;
    Played player = play_with_demo(script, row.powered);
    EXPECT_EQ(player.sent, row.sent) << script << "\n" << player.log;
    EXPECT_EQ(player.status, row.status) << script << "\n" << player.log;
}

// GoogleTest wants unique names of letters, digits and underscores: "every default" becomes
// "everydefault". Two rows that differ just in blanks or punctuation would collide.
std::string row_name(const ::testing::TestParamInfo<Row> &info) {
    std::string n;
    for (char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c)))
            n += c;
    return n;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ChatOracle, ::testing::ValuesIn(rows), row_name);

std::string written_word(const char *before, const std::string &text, int kind) {
    char *bytes = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&bytes, &size);
    put_word(f, before, text.c_str(), kind);
    // The buffer's address and size are settled once the stream is closed, so the string is made
    // after that; the buffer is then the caller's to free.
    std::fclose(f);
    std::string word(bytes, size);
    std::free(bytes);
    return word;
}

// Every text of up to three characters from those the readers treat
// specially, and chat's words.
std::vector<std::string> special_texts() {
    const std::string alphabet = " '\"\\^-#@acN";
    std::vector<std::string> texts = {"EOT",    "BREAK",     "ABORT",      "ECHO",   "SAY",  "TIMEOUT", "HANGUP",
                                      "REPORT", "CLR_ABORT", "CLR_REPORT", "EOTX",   "@ x",  "a\\",      "x\\c",
                                      "ogin:",  "it's",      " lead",      "\xe9t\xe9", "a--b", "\\d\\p\\K",
                                      "echo",   "eCHO"};
    for (std::size_t length = 1; length <= 3; ++length) {
        std::vector<std::size_t> at(length, 0);
        for (;;) {
            std::string t;
            for (std::size_t i : at)
                t += alphabet[i];
            texts.push_back(t);
            std::size_t k = 0;
            while (k < length && ++at[k] == alphabet.size())
                at[k++] = 0;
            if (k == length)
                break;
        }
    }
    return texts;
}

// The readers of the two files (the demo's, which the rows above hold to
// chat's) take each text back as typed.
TEST(AnswerWords, EveryTextReadsBackAsTyped) {
    for (const std::string &text : special_texts()) {
        SCOPED_TRACE(text);
        // A prompt at the start of its line and a response after it.
        std::string script = written_word("", text, WORD_EXPECT) + written_word(" ", text, WORD_SEND);
        std::vector<demo::ChatStep> steps;
        std::string error;
        ASSERT_TRUE(demo::chat_parse(script, steps, error)) << script << ": " << error;
        ASSERT_EQ(steps.size(), 1u) << script;
        ASSERT_EQ(steps[0].kind, demo::StepKind::expect) << script;
        std::vector<std::string> parts = demo::chat_subexpects(steps[0].text);
        ASSERT_EQ(parts.size(), 1u) << script;
        EXPECT_EQ(demo::chat_expect_text(parts[0]), text) << script;
        ASSERT_TRUE(steps[0].has_send) << script;
        EXPECT_EQ(demo::chat_send_file(steps[0].send), "") << script;
        EXPECT_EQ(demo::chat_send_text(steps[0].send).bytes, text + "\r") << script;

        std::string config = "COM1\nconnect 'chat -f s'" + written_word("\nuser ", text, WORD_VALUE) +
                             written_word("\npasswd ", text, WORD_VALUE) + "\nmru 296";
        demo::DriverConfig c;
        ASSERT_TRUE(demo::parse_driver_config(config, c, error)) << config << ": " << error;
        EXPECT_EQ(c.passwd, text) << config;
    }
    EXPECT_EQ(written_word("", "", WORD_SEND), "''");
    EXPECT_EQ(written_word("", "", WORD_VALUE), "\"\"");
    EXPECT_EQ(written_word("mru ", "", WORD_VALUE_PART), "mru ");
}

// read_word undoes put_word: the text it gives is written as the same
// word, and is the text typed.  In a modem command chat's escapes are
// kept as typed, so there two texts can make one word (a lone backslash
// at the end of a quoted one, a typed \' beside a quote escaped): the
// text read back writes the same bytes.
TEST(AnswerWords, EveryWordReadsBackAsTheTextWritten) {
    for (const std::string &text : special_texts())
        for (int kind : {WORD_VALUE, WORD_VALUE_PART, WORD_SEND, WORD_EXPECT, WORD_COMMAND}) {
            SCOPED_TRACE(text + " as kind " + std::to_string(kind));
            std::string word = written_word("", text, kind);
            char back[2 * 81 + 4];
            ASSERT_EQ(read_word(word.data(), unsigned(word.size()), kind, back, sizeof back), 0) << word;
            EXPECT_EQ(written_word("", back, kind), word);
            if (kind != WORD_COMMAND || text.find('\\') == std::string::npos) {
                EXPECT_EQ(back, text) << word;
            }
        }
    char small[4];
    EXPECT_EQ(read_word("abcd", 4, WORD_VALUE, small, sizeof small), -1);
}

} // namespace
