#include "fixture.h"

using namespace lwtest;

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t E = ENTER;
const uint16_t ANY = ' '; // the key at a notice

// The question on the panel and what its field shows, while the field
// waits for its first key.
std::string asked() {
    std::string row = host::headless_row(PANEL_TEXT_ROW);
    return row.substr(PANEL_TEXT_COL, std::size_t(host::headless_cursor_col() - PANEL_TEXT_COL - 1));
}
std::string field() {
    std::string row = host::headless_row(PANEL_TEXT_ROW), s;
    for (int c = host::headless_cursor_col(); c < SCREEN_COLS && uint8_t(row[c]) != FILLER && row[c] != ' '; ++c)
        s += row[c];
    return s;
}

struct Stage : ::testing::Test {
    Tree c;
    WizardTexts w;
    void SetUp() override { begin(); }
    void begin() {
        fs::remove_all(c.at("bbs"));
        c.dir("bbs");
        start(c, "BBS");
        std::strcpy(setup_state.bbs_dir, "C:\\BBS");
        std::memset(&w, 0, sizeof w);
    }
    Ending driver(const Keys &k) {
        keys(k);
        return run([&] { write_driver_config(&w); });
    }
    Ending script(const Keys &k, bool backup = true) {
        keys(k);
        return run([&] {
            if (backup)
                backup_dial_script(&w);
            write_dial_script(&w);
        });
    }
};

const Lines config_tail = {"modem", "crtscts", "asyncmap 0", "connect \"chat -f script.ini\""};

Lines config(const Lines &port, const std::string &speed, const Lines &rest) {
    Lines l = port;
    l.push_back(speed);
    l.insert(l.end(), config_tail.begin(), config_tail.end());
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

TEST_F(Stage, DriverConfigFiles) {
    struct Case {
        const char *name;
        Keys keys; // up to the key at the closing notice
        Lines lines;
    } cases[] = {
        {"every default", {E, E, E, E, E, E, ANY}, config({"COM1"}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"port 0", {'0', E, E, E, E, E, E, E, E, ANY},
         config({"base 0x3f8", "irq 4"}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"port 0 with its own address; two IRQ digits", cat({{'0', E, ESC}, t("0x2e80"), {E, ESC, '1', '5', '0', E, E, E, E, E, E, ANY}}),
         config({"base 0x2e8", "irq 15"}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"port 0, address and IRQ emptied", {'0', E, ESC, E, ESC, E, E, E, E, E, E, ANY},
         config({"base \"\"", "irq \"\""}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"empty port", {ESC, E, E, E, E, E, E, ANY}, config({"COM"}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"a letter as typed", {'a', E, E, E, E, E, E, ANY}, config({"COMa"}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"a comment sign kept in the word", {'#', E, E, E, E, E, E, ANY},
         config({"COM\"#\""}, "57600", {"namsrv 0.0.0.0", "mru 296"})},
        {"empty speed", {E, ESC, E, E, E, E, E, ANY}, config({"COM1"}, "", {"namsrv 0.0.0.0", "mru 296"})},
        {"leading blank kept in quotes, trailing dropped, six at most", cat({{E, ESC}, t(" 9600  "), {E, E, E, E, E, ANY}}),
         config({"COM1"}, "\" 9600\"", {"namsrv 0.0.0.0", "mru 296"})},
        {"speed cut at six", cat({{E, ESC}, t("1152000"), {E, E, E, E, E, ANY}}),
         config({"COM1"}, "115200", {"namsrv 0.0.0.0", "mru 296"})},
        {"user without password", cat({{E, E}, t("bob"), {E, E, E, E, E, ANY}}),
         config({"COM1"}, "57600", {"user bob", "passwd \"\"", "namsrv 0.0.0.0", "mru 296"})},
        {"user and password as typed", cat({{E, E}, t("bob.smith"), {E}, t("s3%s-X"), {E, E, E, E, ANY}}),
         config({"COM1"}, "57600", {"user bob.smith", "passwd s3%s-X", "namsrv 0.0.0.0", "mru 296"})},
        {"blanks, quotes, backslashes and # quoted", cat({{E, E}, t("Bob Smith"), {E}, t("#a\"b\\c'd"), {E, E, E, E, ANY}}),
         config({"COM1"}, "57600", {"user \"Bob Smith\"", "passwd \"#a\\\"b\\\\c'd\"", "namsrv 0.0.0.0", "mru 296"})},
        {"no primary name server", {E, E, E, ESC, E, E, ANY}, config({"COM1"}, "57600", {"mru 296"})},
        {"both name servers", cat({{E, E, E, ESC}, t("192.0.2.1"), {E}, t("255.255.255.2550"), {E, E, ANY}}),
         config({"COM1"}, "57600", {"namsrv 192.0.2.1", "namsrv 255.255.255.255", "mru 296"})},
        {"empty MRU", {E, E, E, E, E, ESC, E, ANY}, config({"COM1"}, "57600", {"namsrv 0.0.0.0", "mru "})},
        {"MRU cut at four", cat({{E, E, E, E, E, ESC}, t("15000"), {E, ANY}}),
         config({"COM1"}, "57600", {"namsrv 0.0.0.0", "mru 1500"})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        Ending e = driver(k.keys);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), dos_lines(k.lines));
        EXPECT_FALSE(c.exists("bbs/PPPDRC.BAK"));
    }
    begin();
    driver({E, E, E, E, E, E, ANY});
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG").size(), 94u);
    begin();
    driver({'0', E, E, E, E, E, E, E, E, ANY});
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG").size(), 107u);
}

// Each question in turn, with its default and, for the passwords, the mask.
TEST_F(Stage, DriverConfigQuestionsInOrder) {
    struct Step {
        Keys before;
        const char *question, *shown;
    } steps[] = {
        {{}, "Communications Port [0 if nonstandard] :", "1"},
        {{'0', E}, "Port Address [e.g. 0x2e8] :", "0x3f8"},
        {{'0', E, E}, "IRQ :", "4"},
        {{E}, "Port Speed [e.g. 115200, 57600, etc.] :", "57600"},
        {{E, E}, "User Name for PAP/CHAP [Enter if none] :", ""},
        {cat({{E, E}, t("u"), {E}}), "Password for PAP/CHAP :", ""},
        {cat({{E, E}, t("u"), {E}, t("pw"), {HOME}}), "Password for PAP/CHAP :", "**"},
        {{E, E, E}, "IP Address for DNS (required for BOOTP) :", "0.0.0.0"},
        {{E, E, E, E}, "Secondary DNS IP Address [Enter for none] :", ""},
        {{E, E, E, E, E}, "Maximum Receive Unit [max 1500] :", "296"},
        {{E, E, E, E, E, E}, "Created C:\\BBS\\PPPDRC.CFG", ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.question);
        begin();
        ASSERT_TRUE(driver(s.before).keys_ran_out);
        if (std::string(s.question).rfind("Created", 0) == 0) {
            EXPECT_EQ(panel_text(), s.question);
            EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
            continue;
        }
        EXPECT_EQ(asked(), s.question);
        EXPECT_EQ(field(), s.shown);
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_PROMPT);
    }
}

const Lines script_head = {"ECHO ON", "ABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'",
                           "ABORT 'NO CARRIER' ABORT RING", "REPORT CONNECT", "TIMEOUT 10"};
const std::string init2 = "AT&C1&D2&Q6\\\\N3S0=0S95=47W1";

Lines script_lines(const Lines &inits, const std::string &phone, const Lines &login) {
    Lines l = script_head;
    l.insert(l.end(), inits.begin(), inits.end());
    l.push_back("OK ATDT" + phone);
    l.push_back("TIMEOUT 60");
    l.push_back("CONNECT \\c");
    l.insert(l.end(), login.begin(), login.end());
    return l;
}

TEST_F(Stage, DialScriptFiles) {
    const Lines inits = {"'' AT&F", "OK " + init2};
    struct Case {
        const char *name;
        Keys keys;
        Lines lines;
    } cases[] = {
        {"every default", {E, E, E, E, E, E, E, E, ANY}, script_lines(inits, "5551212", {"ogin: ''", "assword: ''"})},
        {"first init string emptied", {ESC, E, E, E, E, E, E, E, E, ANY},
         script_lines({"'' ''", "OK " + init2}, "5551212", {"ogin: ''", "assword: ''"})},
        {"init strings upper-cased as typed, the default's backslashes kept",
         cat({{END}, t("s0=1%d"), {E, END}, t("x&k3"), {E, E, E, E, E, E, E, ANY}}),
         script_lines({"'' AT&FS0=1%D", "OK " + init2 + "X&K3"}, "5551212", {"ogin: ''", "assword: ''"})},
        {"own init strings, the second emptied", cat({{ESC}, t("atz"), {E, ESC, E, E, E, E, E, E, E, ANY}}),
         script_lines({"'' ATZ"}, "5551212", {"ogin: ''", "assword: ''"})},
        {"phone emptied", {E, E, ESC, E, E, E, E, E, E, ANY}, script_lines(inits, "", {"ogin: ''", "assword: ''"})},
        {"phone letters as typed, cut at 25", cat({{E, E, ESC}, t("9,555abc-0123456789-0123456789"), {E, E, E, E, E, E, ANY}}),
         script_lines(inits, "9,555abc-0123456789-01234", {"ogin: ''", "assword: ''"})},
        {"login prompt emptied ends with the CONNECT line", {E, E, E, ESC, E, ANY}, script_lines(inits, "5551212", {})},
        {"user id and password", cat({{E, E, E, E}, t("guest"), {E, E}, t("p w%s"), {E, E, ANY}}),
         script_lines(inits, "5551212", {"ogin: guest", "assword: 'p w%s'"})},
        {"password prompt emptied, pairs still asked",
         cat({{E, E, E, E}, t("me"), {E, ESC, E}, t("more:"), {E}, t("yes"), {E, E, ANY}}),
         script_lines(inits, "5551212", {"ogin: me", "more: yes"})},
        {"pairs with blanks and empty responses",
         cat({{E, E, E, E, E, E, E}, t("Press any key"), {E, E}, t("a b"), {E}, t("c d"), {E}, t("menu>"), {E},
              t("x"), {E, E, ANY}}),
         script_lines(inits, "5551212", {"ogin: ''", "assword: ''", "'Press any key' ''", "'a b' 'c d'", "menu> x"})},
        {"login prompt of its own, cut at 15", cat({{E, E, E, ESC}, t("Username please:"), {E, E, E, E, E, ANY}}),
         script_lines(inits, "5551212", {"'Username please' ''", "assword: ''"})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        Ending e = script(k.keys);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), dos_lines(k.lines));
        EXPECT_FALSE(c.exists("bbs/SCRIPT.BAK"));
    }
    begin();
    script({E, E, E, E, E, E, E, E, ANY});
    EXPECT_EQ(c.read("bbs/SCRIPT.INI").size(), 234u);
}

// Answers chat would read otherwise are quoted and escaped; modem
// commands keep the escapes typed in them.
TEST_F(Stage, DialScriptWordsChatReadsBackAsTyped) {
    const Lines inits = {"'' AT&F", "OK " + init2};
    auto dial = [](const Lines &inits, const std::string &dial_word) {
        Lines l = script_head;
        l.insert(l.end(), inits.begin(), inits.end());
        l.insert(l.end(), {"OK " + dial_word, "TIMEOUT 60", "CONNECT \\c"});
        return l;
    };
    struct Case {
        Keys keys; // from the first init string to the closing notice
        Lines lines;
    } cases[] = {
        {cat({{ESC}, t("atz e1\\"), {E, E, ESC}, t("555 1212"), {E, ESC, E, ANY}}),
         dial({"'' 'ATZ E1\\\\'", "OK " + init2}, "'ATDT555 1212'")},
        {cat({{ESC}, t("at\\d'x"), {E, ESC}, t("^m\\c"), {E, E, ESC, E, ANY}}),
         dial({"'' 'AT\\D\\'X'", "OK ^M\\C"}, "ATDT5551212")},
        {cat({{E, E, E, E}, t("#bob"), {E, E}, t("-x^y\\z"), {E, E, ANY}}),
         script_lines(inits, "5551212", {"ogin: #bob", "assword: -x\\^y\\\\z"})},
        {cat({{E, E, E, E},
              t("EOT"),
              {E, E},
              t("BREAK"),
              {E},
              t("SAY"),
              {E},
              t("@x"),
              {E},
              t("a-b"),
              {E},
              t("@"),
              {E, E, ANY}}),
         script_lines(inits, "5551212", {"ogin: E\\OT", "assword: B\\REAK", "S\\AY \\@x", "a\\-b \\@"})},
        {cat({{E, E, E, ESC}, t("#menu"), {E}, t("'bob"), {E, ESC}, t("\"x y"), {E}, t("it's"), {E, E, ANY}}),
         script_lines(inits, "5551212", {"'#menu' '\\'bob'", "'\"x y' 'it\\'s'"})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.lines.back());
        begin();
        Ending e = script(k.keys);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), dos_lines(k.lines));
    }
}

TEST_F(Stage, DialScriptQuestionsInOrder) {
    struct Step {
        Keys before;
        const char *question, *shown;
    } steps[] = {
        {{}, "Modem Init String 1:", "AT&F"},
        {{E}, "Modem Init String 2:", "AT&C1&D2&Q6\\\\N3S0=0S95=47W1"},
        {{E, E}, "ISP Telephone Number :", "5551212"},
        {{E, E, E}, "Login Prompt for Scripting :", "ogin:"},
        {{E, E, E, E}, "Userid at Login:", ""},
        {{E, E, E, E, E}, "Password Prompt for Scripting :", "assword:"},
        {{E, E, E, E, E, E}, "Password at Login:", ""},
        {cat({{E, E, E, E, E, E}, t("abc"), {HOME}}), "Password at Login:", "***"},
        {{E, E, E, E, E, E, E}, "Additional Script Prompt :", ""},
        {{E, E, E, E, E, E, E, 'p', E}, "Response String :", ""},
        {{E, E, E, E, E, E, E, 'p', E, 'r', E}, "Additional Script Prompt :", ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.question);
        begin();
        ASSERT_TRUE(script(s.before).keys_ran_out);
        EXPECT_EQ(asked(), s.question);
        EXPECT_EQ(field(), s.shown);
    }
}

TEST_F(Stage, BackupRule) {
    // No old file: no notice, no key, an old backup left alone.
    c.file("bbs/PPPDRC.BAK", "older");
    ASSERT_TRUE(driver({E, E, E, E, E, E, ANY}).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "older");

    // Old file and old backup: the backup replaced, one key awaited first.
    begin();
    c.file("bbs/PPPDRC.CFG", "current");
    c.file("bbs/PPPDRC.BAK", "older");
    ASSERT_TRUE(driver({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Current file saved as C:\\BBS\\PPPDRC.BAK");
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    begin();
    c.file("bbs/PPPDRC.CFG", "current");
    c.file("bbs/PPPDRC.BAK", "older");
    ASSERT_TRUE(driver({ANY, E, E, E, E, E, E, ANY}).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG").size(), 94u);

    // A hidden old file counts as there.
    begin();
    c.file("bbs/pppdrc.cfg", "hidden one");
    if (c.attrib("bbs/pppdrc.cfg", "0x22")) {
        ASSERT_TRUE(driver({ANY, E, E, E, E, E, E, ANY}).returned);
        EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "hidden one");
    }
}

TEST_F(Stage, LaterPassesMakeNoNewBackup) {
    c.file("bbs/SCRIPT.INI", "the operator's script");
    const Keys pass = {E, E, E, E, E, E, E, E, ANY};
    ASSERT_TRUE(script(cat({{ANY}, pass})).returned);
    EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "the operator's script");
    ASSERT_TRUE(script(cat({{E, E, ESC}, t("123"), {E, E, E, E, E, E, ANY}}), false).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/SCRIPT.BAK"), "the operator's script");
    EXPECT_NE(c.read("bbs/SCRIPT.INI").find("OK ATDT123\r\n"), std::string::npos);
}

TEST_F(Stage, BackupThatCannotBeMadeEndsTheProgramWithBothFilesKept) {
    struct Case {
        const char *name;
        std::function<void(Tree &)> make;
    } cases[] = {
        {"old backup read-only", [](Tree &c) { c.file("bbs/PPPDRC.BAK", "older", 0444); }},
        {"backup name taken by a directory", [](Tree &c) { c.dir("bbs/PPPDRC.BAK"); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        c.file("bbs/PPPDRC.CFG", "current");
        k.make(c);
        ASSERT_TRUE(driver({}).keys_ran_out);
        EXPECT_EQ(panel_text(), "Unable to save current file as C:\\BBS\\PPPDRC.BAK");
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
        Ending e = driver({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), "current");
        if (!fs::is_directory(c.at("bbs/PPPDRC.BAK"))) {
            EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "older");
        }
    }
}

TEST_F(Stage, FileThatCannotBeCreated) {
    c.dir("bbs/PPPDRC.CFG");
    ASSERT_TRUE(driver({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Unable to create C:\\BBS\\PPPDRC.CFG");
    EXPECT_EQ(driver({ANY}).code, 1);
    begin();
    c.dir("bbs/SCRIPT.INI");
    ASSERT_TRUE(script({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Unable to create C:\\BBS\\SCRIPT.INI");
    EXPECT_EQ(script({ANY}).code, 1);
}

TEST_F(Stage, WriteThatFailsIsReported) {
    struct Case {
        const char *name;
        long nth; // the first write that fails
        bool dial_script;
    } cases[] = {{"first line", 1, false}, {"a middle line", 4, false}, {"the last line", 5, false},
                 {"script head", 1, true},  {"script answer", 7, true}};
    const Keys driver_keys = {E, E, E, E, E, E};
    const Keys script_keys = {E, E, E, E, E, E, E, E};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        host::files_fail_write(k.nth);
        Ending e = k.dial_script ? script(script_keys) : driver(driver_keys);
        ASSERT_TRUE(e.keys_ran_out);
        std::string path = k.dial_script ? "C:\\BBS\\SCRIPT.INI" : "C:\\BBS\\PPPDRC.CFG";
        EXPECT_EQ(panel_text(), "Unable to write " + path);
        begin();
        host::files_fail_write(k.nth);
        e = k.dial_script ? script(cat({script_keys, {ANY}})) : driver(cat({driver_keys, {ANY}}));
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
    }
}

// A file put at the name while the questions are asked, where none stood
// when the stage began, is never replaced: the stage stops naming it, and
// the file stays as it was put there.
TEST_F(Stage, AFileThatAppearsMeanwhileIsNeverReplaced) {
    for (bool dial_script : {false, true}) {
        const char *name = dial_script ? "SCRIPT.INI" : "PPPDRC.CFG";
        SCOPED_TRACE(name);
        begin();
        std::string put = c.at(std::string("bbs/") + name);
        host::headless_after_resolve([&](const std::string &host) {
            if (host.size() > 4 && host.compare(host.size() - 4, 4, ".NEW") == 0 && !fs::exists(put))
                c.file(std::string("bbs/") + name, "copied in");
        });
        Ending e = dial_script ? script({E, E, E, E, E, E, E, E}) : driver({E, E, E, E, E, E});
        host::headless_after_resolve(nullptr);
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text(), std::string("Unable to write C:\\BBS\\") + name);
        EXPECT_EQ(c.read(std::string("bbs/") + name), "copied in");
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
    }
}

} // namespace
