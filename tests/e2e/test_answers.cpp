// Answers by name: --answers runs the dialogue from a file, --print-answers
// reads the files in effect back as that file, --defaults opens each field
// on the file's value.

#include "tests/e2e/lwsetup_run.h"
#include "tests/question_rows.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

using namespace e2e;

namespace {

// The answers in the order the dialogue asks them.
using AnswerList = std::vector<std::pair<std::string, std::string>>;

// What --print-answers prints for the every-default files: the questions
// a run at the defaults asks, with their defaults.
const AnswerList every_default = [] {
    AnswerList a;
    for (auto [name, prompt] : std::initializer_list<std::pair<const char *, const char *>>{
             {"port", "Communications Port [0 if nonstandard] :"},
             {"speed", "Port Speed [e.g. 115200, 57600, etc.] :"},
             {"user", "User Name for PAP/CHAP [Enter if none] :"},
             {"dns1", "IP Address for DNS (required for BOOTP) :"},
             {"dns2", "Secondary DNS IP Address [Enter for none] :"},
             {"mru", "Maximum Receive Unit [max 1500] :"},
             {"init1", "Modem Init String 1:"},
             {"init2", "Modem Init String 2:"},
             {"phone", "ISP Telephone Number :"},
             {"login_prompt", "Login Prompt for Scripting :"},
             {"login_user", "Userid at Login:"},
             {"password_prompt", "Password Prompt for Scripting :"},
             {"login_password", "Password at Login:"},
         })
        a.emplace_back(name, rows::default_of(prompt));
    return a;
}();

const std::vector<std::string> order = {
    "port", "base", "irq", "speed", "user", "password", "dns1", "dns2", "mru", "init1", "init2", "phone",
    "login_prompt", "login_user", "password_prompt", "login_password"};

int place_of(const std::string &name) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == name)
            return int(i);
    return int(order.size()); // the pairs, in the order given
}

// The every-default answers with `changes` made: a value set, or a
// question the changed answers no longer ask left out (nullopt).
AnswerList with(const std::vector<std::pair<std::string, std::optional<std::string>>> &changes) {
    AnswerList list = every_default;
    for (const auto &[name, value] : changes) {
        auto at = std::find_if(list.begin(), list.end(), [&](const auto &a) { return a.first == name; });
        if (!value) {
            if (at != list.end())
                list.erase(at);
            continue;
        }
        if (at != list.end()) {
            at->second = *value;
            continue;
        }
        auto before = std::find_if(list.begin(), list.end(),
                                   [&](const auto &a) { return place_of(a.first) > place_of(name); });
        list.insert(before, {name, *value});
    }
    return list;
}

// The answers file as --print-answers writes it.
std::string answers_text(const AnswerList &list) {
    std::string text;
    for (const auto &[name, value] : list) {
        bool quote = !value.empty() && (value[0] == ' ' || value[0] == '"');
        text += name + " =" + (value.empty() ? "" : " " + (quote ? "\"" + value + "\"" : value)) + "\n";
    }
    return text;
}

std::string header(const std::string &bbs = "C:\\BBS") {
    return "# The answers that write PPPDRC.CFG and SCRIPT.INI of " + bbs + " again.\n";
}

std::map<std::string, std::string> files_of(const Lwsetup &run, const std::string &dir = "BBS") {
    std::map<std::string, std::string> files;
    for (const std::string &name : run.tree.list(dir))
        files[name] = run.tree.read(dir + "/" + name);
    return files;
}

PlainRun lwsetup(const Lwsetup &run, const std::vector<std::string> &args, const std::string &dir = "BBS") {
    Options o = run.options(dir);
    o.args = args;
    return run_plain(o, 30);
}

// --answers with `text` on a tree that holds a WWIV installation at
// C:\BBS, the program started there.
PlainRun answered(const Lwsetup &run, const std::string &text) {
    run.tree.file("answers.txt", text);
    return lwsetup(run, {"--answers", run.tree.at("answers.txt")});
}

} // namespace

// Every field, each quoting case of the two writers, empty values, the
// pairs and the port-0 form: the answers run, read back, give the same
// answers, and those answers run again write the same files.
TEST(Answers, RoundTripThroughTheFiles) {
    struct Case {
        const char *what;
        AnswerList answers;
    } cases[] = {
        {"every default", every_default},
        {"port 0", with({{"port", "0"}, {"base", "0x2e8"}, {"irq", "10"}})},
        {"pppd's quoting",
         with({{"port", ""}, {"speed", ""}, {"mru", ""}, {"user", "Bob Smith"}, {"password", "pa\"ss\\wo'rd#"},
               {"dns1", "#1.2.3.4"}, {"dns2", "\"x y"}})},
        {"an empty password", with({{"user", "u"}, {"password", ""}, {"dns1", ""}, {"dns2", std::nullopt}})},
        {"blanks in front", with({{"speed", " 57600"}, {"mru", " 296"}, {"login_user", "  x"}, {"base", std::nullopt}})},
        {"chat's quoting",
         with({{"init1", "AT 'Q\"\\N3"}, {"init2", "\"ATZ\\\\"}, {"phone", "555 1212"}, {"login_prompt", "-ogin:"},
               {"login_user", "@bob"}, {"password_prompt", "ABORT"}, {"login_password", "^p\\'w d"}})},
        {"keywords and pairs",
         with({{"login_prompt", "TIMEOUT"}, {"login_user", "'q'"}, {"password_prompt", "\"ass"},
               {"prompt1", "#menu"}, {"response1", "1"}, {"prompt2", "a b"}, {"response2", ""},
               {"prompt3", "ECHO"}, {"response3", "x"}, {"prompt4", "a\\b"}, {"response4", "\"x"}})},
        {"no login", with({{"login_prompt", ""}, {"login_user", std::nullopt}, {"password_prompt", std::nullopt},
                           {"login_password", std::nullopt}})},
        {"no password prompt", with({{"login_user", "x"}, {"password_prompt", ""}, {"login_password", std::nullopt}})},
        {"empty init strings and number", with({{"init1", ""}, {"init2", ""}, {"phone", ""}})},
        {"every field at its longest",
         with({{"speed", "115200"}, {"user", std::string(20, 'u')}, {"password", std::string(20, 'p')},
               {"dns1", "255.255.255.255"}, {"dns2", "100.100.100.100"}, {"mru", "1500"},
               {"init1", std::string(20, 'I')}, {"init2", std::string(40, 'J')}, {"phone", std::string(25, '9')},
               {"login_prompt", std::string(15, 'l')}, {"login_user", std::string(20, 'U')},
               {"password_prompt", std::string(20, 'w')}, {"login_password", std::string(20, 'W')},
               {"prompt1", std::string(35, 'q')}, {"response1", std::string(35, 'r')}})},
        {"the PC's letters",
         with({{"user", "Jos\u00e9 M\u00fcller"}, {"password", "\u00f1"}, {"login_password", "\u00f1\u00f1"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = answers_text(c.answers);
        Lwsetup first;
        first.tree.bbs("BBS");
        PlainRun r = answered(first, text);
        ASSERT_EQ(r.exit_code(), 0) << r.err << r.out;
        PlainRun printed = lwsetup(first, {"--print-answers"});
        ASSERT_EQ(printed.exit_code(), 0) << printed.err;
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(printed.out, header() + text);

        Lwsetup second;
        second.tree.bbs("BBS");
        ASSERT_EQ(answered(second, printed.out).exit_code(), 0);
        EXPECT_EQ(files_of(second), files_of(first));
    }
}

// What the key scripts of the dialogue's own tests write, from their
// answers given by name: no key counted, whatever the tree holds.
TEST(Answers, TheDialoguesCasesByName) {
    std::vector<std::string> fixed = golden::lines(golden::script());
    fixed[0] = "ECHO OFF";
    fixed.resize(5);
    struct Case {
        const char *what;
        std::string answers;
        std::map<std::string, std::string> before; // the BBS directory's files but the installation's
        std::map<std::string, std::string> after;
    } cases[] = {
        {"every default", "", {},
         {{"PPPDRC.CFG", golden::config()}, {"SCRIPT.INI", golden::finished_script()}}},
        {"earlier files kept", "# no answer but the comment\n\n",
         {{"PPPDRC.CFG", "old configuration\r\n"}, {"PPPDRC.BAK", "older configuration\r\n"},
          {"SCRIPT.INI", "old script\r\n"}},
         {{"PPPDRC.CFG", golden::config()}, {"PPPDRC.BAK", "old configuration\r\n"},
          {"SCRIPT.INI", golden::finished_script()}, {"SCRIPT.BAK", "old script\r\n"}}},
        {"answers as typed",
         "port = 0\nirq = 5\nspeed = 115200\nuser = SysOp\npassword = s3 cr%t\ndns1 = 10.0.0.1\n"
         "dns2 = 10.0.0.2\nmru = 1500\ninit1 = at&f1\ninit2 =\nphone = 9,555-1234\nlogin_user = guest\n"
         "login_password = pa ss\nprompt1 = Menu?\nresponse1 = ppp  default\n",
         {},
         {{"PPPDRC.CFG", "base 0x3f8\r\nirq 5\r\n115200\r\nmodem\r\ncrtscts\r\nasyncmap 0\r\n"
                         "connect \"chat -f script.ini\"\r\nuser SysOp\r\npasswd \"s3 cr%t\"\r\n"
                         "namsrv 10.0.0.1\r\nnamsrv 10.0.0.2\r\nmru 1500"},
          {"SCRIPT.INI", golden::join(fixed) + "\r\n'' AT&F1\r\nOK ATDT9,555-1234\r\nTIMEOUT 60\r\nCONNECT \\c\r\n"
                                               "ogin: guest\r\nassword: 'pa ss'\r\nMenu? 'ppp  default'"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lwsetup run;
        run.tree.bbs("BBS");
        for (const auto &[name, bytes] : c.before)
            run.tree.file("BBS/" + name, bytes);
        PlainRun r = answered(run, c.answers);
        ASSERT_EQ(r.exit_code(), 0) << r.err << r.out;
        std::map<std::string, std::string> want = c.after;
        for (const char *name : {"CONFIG.DAT", "NETWORK.EXE"})
            want[name] = run.tree.read(std::string("BBS/") + name);
        EXPECT_EQ(files_of(run), want);
        EXPECT_NE(r.out.find("Configuration completed..."), std::string::npos) << r.out;
    }

    // The BBS directory asked for, on another drive, as the dialogue asks
    // it when the start directory is not one.
    Lwsetup run;
    run.tree.dir("c");
    run.tree.bbs("d/WWIV");
    run.tree.file("answers.txt", "bbs = d:\\wwiv\\\n");
    Options o = run.options("c");
    o.args = {"--answers", run.tree.at("answers.txt")};
    env_set(o.env, "LWSETUP_DRIVE_C", run.tree.at("c").c_str());
    env_set(o.env, "LWSETUP_DRIVE_D", run.tree.at("d").c_str());
    PlainRun r = run_plain(o, 30);
    ASSERT_EQ(r.exit_code(), 0) << r.err << r.out;
    EXPECT_EQ(run.tree.read("d/WWIV/PPPDRC.CFG"), golden::config());
    EXPECT_EQ(run.tree.read("d/WWIV/SCRIPT.INI"), golden::finished_script());
}

// The connection test and the save from the answers; the exit codes are
// the dialogue's.
TEST(Answers, TheTestAndTheExitCodes) {
    {
        Lwsetup run;
        run.bbs_with_driver();
        PlainRun r = answered(run, "test = yes\nsave = no\n");
        EXPECT_EQ(r.exit_code(), 0) << r.err << r.out;
        EXPECT_NE(r.err.find("PPPD returned 0"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Save this configuration? \nTry script information again? "), std::string::npos) << r.err;
        EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());
    }
    {
        // No driver: the test's failure ends the run as it ends the
        // dialogue, with the script as the pass wrote it.
        Lwsetup run;
        run.tree.bbs("BBS");
        PlainRun r = answered(run, "test = yes\n");
        EXPECT_EQ(r.exit_code(), 1) << r.err << r.out;
        EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
    }
}

// A file the answers cannot run: one line naming the file and the line,
// exit code 2, and nothing in the tree touched.
TEST(Answers, BrokenAnswersChangeNothing) {
    struct Case {
        std::string text;
        int line;
        const char *error; // what the line says after the file and line
    } cases[] = {
        {"speed = 9600\nsped = 1\n", 2, "unknown name 'sped'"},
        {"prompt0 = x\n", 1, "unknown name 'prompt0'"},
        {"init2 = x\n# again\ninit2 = y\n", 3, "init2 given twice (first on line 1)"},
        {"user = " + std::string(21, 'u') + "\n", 1, "user: 21 characters, and the field takes 20"},
        {"port = 12\n", 1, "port: 2 characters, and the field takes 1"},
        {"test = maybe\n", 1, "test: 'maybe' is neither yes nor no"},
        {"phone = 555\t1212\n", 1, "phone: a character the field does not take (code 9)"},
        {"user = \"bob \"\n", 1, "user: a blank at the end, which the field drops"},
        {"user = \"bob\n", 1, "user: a value that opens with a quote must end with one"},
        {"just words\n", 1, "not 'name = value'"},
        {"user = b\xffob\n", 1, "user: not text in the locale's encoding (UTF-8)"},
        {"password = pa\u20ac\n", 1, "password: character 3 is not in the PC's character set"},
        {"password = x\n", 1, "password is never asked: user is empty"},
        {"port = 1\nirq = 5\n", 2, "irq is never asked: port is not 0"},
        {"login_prompt =\nlogin_user = x\n", 2, "login_user is never asked: login_prompt is empty"},
        {"prompt2 = x\n", 1, "prompt2 is never asked: prompt1 is empty"},
        {"dns1 =\ndns2 = x\n", 2, "dns2 is never asked: dns1 is empty"},
        {"password_prompt =\nlogin_password = x\n", 2, "login_password is never asked: password_prompt is empty"},
        {"login_prompt =\nprompt1 = x\n", 2, "prompt1 is never asked: login_prompt is empty"},
        {"prompt1 = x\nresponse2 = y\n", 2, "response2 is never asked: prompt2 is empty"},
        {"save = yes\n", 1, "save is never asked: test is not yes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Lwsetup run;
        run.tree.bbs("BBS");
        run.tree.file("BBS/PPPDRC.CFG", "old configuration\r\n");
        run.tree.file("BBS/SCRIPT.INI", "old script\r\n");
        auto before = files_of(run);
        PlainRun r = answered(run, c.text);
        EXPECT_EQ(r.exit_code(), 2);
        EXPECT_EQ(r.err, "lwsetup: " + run.tree.at("answers.txt") + ":" + std::to_string(c.line) + ": " + c.error +
                             "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files_of(run), before);
    }

    // From standard input, named as such.
    Lwsetup run;
    run.tree.bbs("BBS");
    Options o = run.options("BBS");
    o.args = {"--answers", "-"};
    o.stdin_pipe = "mru = 12345\n";
    PlainRun r = run_plain(o, 30);
    EXPECT_EQ(r.exit_code(), 2);
    EXPECT_EQ(r.err, "lwsetup: (standard input):1: mru: 5 characters, and the field takes 4\n");
    EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE"}));
}

// Files the program did not write as they stand are named with the line
// it cannot read back; nothing goes to standard output.
TEST(Answers, PrintAnswersRefusesWhatItDidNotWrite) {
    std::string script = golden::finished_script();
    std::string config = golden::config();
    struct Case {
        const char *what;
        std::string config, script;
        std::string error;
    } cases[] = {
        {"a line added", config + "\r\ndefaultroute", script, "PPPDRC.CFG:9: not as lwsetup writes it"},
        {"quotes where none are written",
         golden::lines(config)[0] + "\r\n\"" + golden::lines(config)[1] + "\"" + config.substr(config.find("\r\nmodem")), script,
         "PPPDRC.CFG:2: not as lwsetup writes it"},
        {"a port the field cannot take", "COM12" + config.substr(4), script,
         "PPPDRC.CFG:1: port: 2 characters, and the field takes 1"},
        {"lines ended by LF", golden::join(golden::lines(config)).replace(4, 2, "\n"), script,
         "PPPDRC.CFG:1: port: a character the field does not take (code 10)"},
        {"the script of a run cut short", config, golden::script(),
         "SCRIPT.INI:1: ECHO ON: the script of a run that did not complete"},
        {"a chat line edited", config, script + "\r\nexpect", "SCRIPT.INI:13: not as lwsetup writes it"},
        {"a dial line without ATDT", config, std::string(script).replace(script.find("ATDT"), 4, "ATDP"),
         "SCRIPT.INI:8: not as lwsetup writes it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lwsetup run;
        run.tree.bbs("BBS");
        run.tree.file("BBS/PPPDRC.CFG", c.config);
        run.tree.file("BBS/SCRIPT.INI", c.script);
        PlainRun r = lwsetup(run, {"--print-answers"});
        EXPECT_EQ(r.exit_code(), 1);
        EXPECT_EQ(r.err, "lwsetup: C:\\BBS\\" + c.error + "\n");
        EXPECT_EQ(r.out, "");
    }

    // What stands at a name in the BBS directory may be another user's:
    // neither a link nor a second name of a file is read through.
    struct Link {
        const char *what;
        int (*make)(const char *, const char *);
        const char *error;
    } links[] = {
        {"a symbolic link", symlink, "a link, which lwsetup does not read through"},
        {"a hard link", link, "not a file of its own (a link), which lwsetup does not read through"},
    };
    for (const Link &l : links) {
        SCOPED_TRACE(l.what);
        Lwsetup run;
        run.tree.bbs("BBS");
        run.tree.file("BBS/PPPDRC.CFG", config);
        run.tree.file("elsewhere", script);
        ASSERT_EQ(l.make(run.tree.at("elsewhere").c_str(), run.tree.at("BBS/SCRIPT.INI").c_str()), 0);
        PlainRun r = lwsetup(run, {"--print-answers"});
        EXPECT_EQ(r.exit_code(), 1);
        EXPECT_EQ(r.err, "lwsetup: C:\\BBS\\SCRIPT.INI: " + std::string(l.error) + "\n");
        EXPECT_EQ(r.out, "");
    }

    Lwsetup run;
    run.tree.bbs("BBS");
    PlainRun r = lwsetup(run, {"--print-answers"});
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_EQ(r.err, "lwsetup: C:\\BBS\\PPPDRC.CFG: cannot be read\n");
    Lwsetup elsewhere;
    elsewhere.tree.dir("WWIV");
    r = lwsetup(elsewhere, {"--print-answers"}, "");
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_EQ(r.err, "lwsetup: C:\\ is no BBS directory (it lacks NETWORK.EXE or CONFIG.DAT)\n");
}

// The options on the command line: one of the three, a file where one
// is needed.
TEST(Answers, TheOptions) {
    struct Case {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"--answers"}, "lwsetup: option '--answers' needs a FILE"},
        {{"--answers", "a", "--defaults", "b"}, "lwsetup: only one of --answers, --defaults and --print-answers"},
        {{"--print-answers=x"}, "lwsetup: unknown option '--print-answers=x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        Lwsetup run;
        Options o = run.options();
        o.args = c.args;
        PlainRun r = run_plain(o);
        EXPECT_EQ(r.exit_code(), 2);
        EXPECT_EQ(r.err, c.error + std::string("\nTry 'lwsetup --help' for more information.\n"));
    }
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.file("answers.txt", "phone = 123\n");
    PlainRun r = lwsetup(run, {"--answers=" + run.tree.at("answers.txt")});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_NE(run.tree.read("BBS/SCRIPT.INI").find("\r\nOK ATDT123\r\n"), std::string::npos);
    r = lwsetup(run, {"--help"});
    for (const char *option : {"--answers FILE", "--defaults FILE", "--print-answers"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// --defaults: the dialogue as usual on the terminal, each field opened on
// the file's value as on its default: shown, the cursor at its start, in
// overwrite mode.
TEST(Answers, DefaultsOpenEachFieldOnTheFilesValue) {
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.file("now.txt", "port = 0\nbase = 0x2e8\nspeed = 115200\nuser = bob\npassword = pw\nphone = 5550000\n"
                             "prompt1 = Menu?\nresponse1 = ppp\n");
    Options o = run.options("BBS");
    o.args = {"--defaults", run.tree.at("now.txt")};
    Session &s = run.start(o);
    struct Step {
        const char *prompt;
        std::string shown; // the field as it opens
        int width;
        std::string keys;  // typed then, before Enter
    } steps[] = {
        {"Communications Port [0 if nonstandard] :", "0", 1, ""},
        {"Port Address [e.g. 0x2e8] :", "0x2e8", 5, "9"},
        {"IRQ :", rows::default_of("IRQ :"), 2, ""},
        {"Port Speed [e.g. 115200, 57600, etc.] :", "115200", 6, ""},
        {"User Name for PAP/CHAP [Enter if none] :", "bob", 20, ""},
        {"Password for PAP/CHAP :", "**", 20, ""},
        {DNS_PROMPT, rows::default_of(DNS_PROMPT), 15, ""},
        {"Secondary DNS IP Address [Enter for none] :", "", 15, ""},
        {"Maximum Receive Unit [max 1500] :", rows::default_of("Maximum Receive Unit [max 1500] :"), 4, ""},
        {"Created C:\\BBS\\PPPDRC.CFG", "", 0, ""},
        {"Modem Init String 1:", rows::default_of("Modem Init String 1:"), 20, ""},
        {"Modem Init String 2:", rows::default_of("Modem Init String 2:"), 40, ""},
        {"ISP Telephone Number :", "5550000", 25, ""},
        {"Login Prompt for Scripting :", rows::default_of("Login Prompt for Scripting :"), 15, ""},
        {"Userid at Login:", "", 20, ""},
        {"Password Prompt for Scripting :", rows::default_of("Password Prompt for Scripting :"), 20, ""},
        {"Password at Login:", "", 20, ""},
        {"Additional Script Prompt :", "Menu?", 35, ""},
        {"Response String :", "ppp", 35, ""},
        {"Additional Script Prompt :", "", 35, ""},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.prompt);
        ASSERT_TRUE(shows(s, step.prompt));
        int col = field_col(step.prompt);
        if (step.width) {
            std::string want = field_look(step.shown, step.width);
            ASSERT_TRUE(s.wait_until([&] { return cells(s, PANEL_ROW, col, step.width) == want; }))
                    << cells(s, PANEL_ROW, col, step.width) << dump(s);
            EXPECT_TRUE(s.wait_until([&] { return s.cursor_col() == col; })) << dump(s);
        }
        s.type(step.keys + "\r");
        ASSERT_TRUE(s.wait_gone(step.prompt)) << dump(s);
    }
    ASSERT_TRUE(shows(s, "Created C:\\BBS\\SCRIPT.INI"));
    std::string cfg = run.tree.read("BBS/PPPDRC.CFG");
    EXPECT_EQ(cfg.substr(0, 27), "base 9x2e8\r\nirq 4\r\n115200\r\n");
    EXPECT_NE(cfg.find("\r\nuser bob\r\npasswd pw\r\n"), std::string::npos) << cfg;
    EXPECT_NE(run.tree.read("BBS/SCRIPT.INI").find("\r\nOK ATDT5550000\r\n"), std::string::npos);
    EXPECT_NE(run.tree.read("BBS/SCRIPT.INI").find("\r\nMenu? ppp"), std::string::npos);
}

// The answers printed hold the passwords: the user's file that the shell
// sent them to becomes readable by the user alone before they are written.
TEST(Answers, PrintedPasswordsAreTheUsersAlone) {
    Lwsetup run;
    run.tree.bbs("BBS");
    ASSERT_EQ(answered(run, "user = u\npassword = secret\n").exit_code(), 0);
    run.tree.file("now", "", 0644);
    Options o = run.options("BBS");
    o.program = "/bin/sh";
    o.args = {"-c", "exec \"$0\" --print-answers >> \"$1\"", LWSETUP_PATH, run.tree.at("now")};
    PlainRun r = run_plain(o, 30);
    ASSERT_EQ(r.exit_code(), 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(run.tree.at("now").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(run.tree.read("now").find("\npassword = secret\n"), std::string::npos);
}

// On a terminal the run draws as it goes and reads no key: what is typed
// meanwhile answers nothing, Ctrl+C there still stops a run (the
// terminal keeps its signals, as with keys from a pipe), and the terminal
// is given back.
TEST(Answers, OnATerminalNoKeyIsRead) {
    {
        Lwsetup run;
        run.bbs_with_driver();
        run.tree.file("answers.txt", "phone = 5550100\ntest = yes\n");
        Options o = run.options("BBS");
        o.args = {"--answers", run.tree.at("answers.txt")};
        Session &s = run.start(o);
        s.type("0\x1b[B2\r\ry\r");
        ASSERT_TRUE(ends(s, 30));
        EXPECT_EQ(s.exit_code(), 0) << s.describe_end();
        EXPECT_NE(s.output().find("Configuration completed..."), std::string::npos);
        EXPECT_EQ(s.terminal_left_behind(), "");
        EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
        std::string script = golden::finished_script();
        EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), script.replace(script.find("ATDT") + 4, rows::default_of("ISP Telephone Number :").size(), "5550100"));
    }
    {
        Lwsetup run;
        run.bbs_with_driver();
        // A driver that waits for ever: only the break ends the run.
        run.tree.script("BBS/EPPPDD.EXE", "echo waiting\nexec sleep 60");
        run.tree.file("answers.txt", "test = yes\n");
        Options o = run.options("BBS");
        o.args = {"--answers", run.tree.at("answers.txt")};
        Session &s = run.start(o);
        ASSERT_TRUE(shows(s, "waiting", 20));
        s.type("\x03");
        ASSERT_TRUE(ends(s, 20));
        EXPECT_EQ(s.exit_signal(), SIGINT) << s.describe_end();
        EXPECT_EQ(s.terminal_left_behind(), "");
        EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
    }
}

// Keys typed ahead of a field go to it once it has opened on the file's
// value, not under it.
TEST(Answers, DefaultsKeepKeysTypedAhead) {
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.file("now.txt", "port = 0\nbase = 0x2e8\n");
    Options o = run.options("BBS");
    o.args = {"--defaults", run.tree.at("now.txt")};
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "Communications Port [0 if nonstandard] :"));
    s.type("\r9");
    ASSERT_TRUE(shows(s, "Port Address [e.g. 0x2e8] :"));
    const char *prompt = "Port Address [e.g. 0x2e8] :";
    EXPECT_TRUE(s.wait_until([&] { return cells(s, PANEL_ROW, field_col(prompt), 5) == "9x2e8"; })) << dump(s);
}
