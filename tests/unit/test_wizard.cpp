/*
 * Runs two wizard stages, the one that writes PPPDRC.CFG and the one that writes SCRIPT.INI, on
 * scripted keys and checks the files, the panel and how the run ended. The Stage fixture lays out
 * a fresh directory, queues the keys and only then starts the stage; the Ending it returns tells
 * whether the stage returned, ran out of keys or exited. A key list that stops short leaves the
 * panel on a question or notice, which asked(), field() or panel_text() then reads. Expected files
 * are the golden ones with a few lines edited, so a test spells out only what its answers change.
 */
#include "fixture.h"
#include "tests/golden/golden.h"

using namespace lwtest;

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t E = ENTER;
const uint16_t ANY = ' '; // the key at a notice

// The question on the panel and what its field shows, while the field
// waits for its first key.
std::string asked() {
    // The question starts at column 6 and one blank parts it from the field, so its length is the
    // cursor column less 7: for "IRQ :" in columns 6 to 10 the cursor stands at 12, and 12 - 7 =
    // 5. This holds only while the cursor is on the field's first cell; once something is typed,
    // blanks and field text would be taken in too.
    std::string row = host::headless_row(13);
    return row.substr(6, std::size_t(host::headless_cursor_col() - 7));
}
// Reads from the cursor to the first filler cell, blank or the row's end. A value with a blank in
// it would be cut there, and text left of the cursor is missed, which is why steps that type
// something press HOME before the panel is read.
std::string field() {
    std::string row = host::headless_row(13), s;
    for (int c = host::headless_cursor_col(); c < 80 && uint8_t(row[c]) != FILLER && row[c] != ' '; ++c)
        s += row[c];
    return s;
}

// The fixture is built once per test, not once per case, so tests that loop call begin()
// themselves. Otherwise the file written by one case would be an old file to the next, which would
// then ask for a key at the backup notice and put the whole key list out of step.
struct Stage : ::testing::Test {
    Tree c;
    WizardTexts w;
    void SetUp() override { begin(); }
    void begin() {
        fs::remove_all(c.at("bbs"));
        c.dir("bbs");
        start(c, "BBS");
        std::strcpy(setup_state.bbs_dir, "C:\\BBS");
        // Answers kept from an earlier run must not become this one's defaults.
        // LaterPassesMakeNoNewBackup leaves out begin() between its two passes, so there the texts
        // carry over.
        std::memset(&w, 0, sizeof w);
    }
    Ending driver(const Keys &k) {
        keys(k);
        return run([&] { write_driver_config(&w); });
    }
    // The backup is a step of its own before the writing. Passing false plays a later pass of the
    // stage, which writes the script again without saving the file it replaces.
    Ending script(const Keys &k, bool backup = true) {
        keys(k);
        return run([&] {
            if (backup)
                backup_dial_script(&w);
            write_dial_script(&w);
        });
    }
};

// The every-default file of a stage with some of its lines edited: each
// edit puts `with` in the place of the line at `line`, or after it.
struct Edit {
    // Counted from 0 in the default file, whatever other edits add or remove.
    std::size_t line;
    // May hold several lines, or none: an empty list without `after` drops the line.
    Lines with;
    bool after = false;
};
Lines edited(const std::string &every_default, std::initializer_list<Edit> edits) {
    Lines in = golden::lines(every_default), out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        Lines here = {in[i]}, then;
        for (const Edit &e : edits)
            if (e.line == i)
                (e.after ? then : here) = e.with;
        out.insert(out.end(), here.begin(), here.end());
        out.insert(out.end(), then.begin(), then.end());
    }
    return out;
}
std::string after(const std::string &line, const std::string &prefix) {
    // An ASSERT cannot be used in a function that returns a value, so a wrong prefix is recorded
    // as a failure and the text is cut all the same.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    return line.substr(prefix.size());
}

// The lines of PPPDRC.CFG with every default.
enum { PORT, SPEED, CONNECT = 5, DNS, MRU };
// Indexed by the enum above: PORT 0, SPEED 1, CONNECT 5, DNS 6, MRU 7. A line added to the golden
// file ahead of one of these shifts it, and the enum must follow.
const Lines cfg = golden::lines(golden::config());
Lines config(std::initializer_list<Edit> edits) { return edited(golden::config(), edits); }

// With defaults six ENTERs answer port, speed, user, two name servers and MRU. Port 0 adds address
// and IRQ, a user name adds the password, and an emptied first name server skips the second. A
// typed first key replaces the default, ESC empties it. Limits apply before trailing blanks go: "
// 9600  " is cut at six to " 9600 " and is written as " 9600" in quotes.
TEST_F(Stage, DriverConfigFiles) {
    struct Case {
        const char *name;
        Keys keys; // up to the key at the closing notice
        Lines lines;
    } cases[] = {
        {"every default", {E, E, E, E, E, E, ANY}, config({})},
        {"port 0", {'0', E, E, E, E, E, E, E, E, ANY}, config({{PORT, {"base 0x3f8", "irq 4"}}})},
        {"port 0 with its own address; two IRQ digits", cat({{'0', E, ESC}, t("0x2e80"), {E, ESC, '1', '5', '0', E, E, E, E, E, E, ANY}}),
         config({{PORT, {"base 0x2e8", "irq 15"}}})},
        {"port 0, address and IRQ emptied", {'0', E, ESC, E, ESC, E, E, E, E, E, E, ANY},
         config({{PORT, {"base \"\"", "irq \"\""}}})},
        {"empty port", {ESC, E, E, E, E, E, E, ANY}, config({{PORT, {"COM"}}})},
        {"a letter as typed", {'a', E, E, E, E, E, E, ANY}, config({{PORT, {"COMa"}}})},
        {"a comment sign kept in the word", {'#', E, E, E, E, E, E, ANY}, config({{PORT, {"COM\"#\""}}})},
        {"empty speed", {E, ESC, E, E, E, E, E, ANY}, config({{SPEED, {""}}})},
        {"leading blank kept in quotes, trailing dropped, six at most", cat({{E, ESC}, t(" 9600  "), {E, E, E, E, E, ANY}}),
         config({{SPEED, {"\" 9600\""}}})},
        {"speed cut at six", cat({{E, ESC}, t("1152000"), {E, E, E, E, E, ANY}}), config({{SPEED, {"115200"}}})},
        {"user without password", cat({{E, E}, t("bob"), {E, E, E, E, E, ANY}}),
         config({{CONNECT, {"user bob", "passwd \"\""}, true}})},
        {"user and password as typed", cat({{E, E}, t("bob.smith"), {E}, t("s3%s-X"), {E, E, E, E, ANY}}),
         config({{CONNECT, {"user bob.smith", "passwd s3%s-X"}, true}})},
        {"blanks, quotes, backslashes and # quoted", cat({{E, E}, t("Bob Smith"), {E}, t("#a\"b\\c'd"), {E, E, E, E, ANY}}),
         config({{CONNECT, {"user \"Bob Smith\"", "passwd \"#a\\\"b\\\\c'd\""}, true}})},
        {"no primary name server", {E, E, E, ESC, E, E, ANY}, config({{DNS, {}}})},
        {"both name servers", cat({{E, E, E, ESC}, t("192.0.2.1"), {E}, t("255.255.255.2550"), {E, E, ANY}}),
         config({{DNS, {"namsrv 192.0.2.1", "namsrv 255.255.255.255"}}})},
        {"empty MRU", {E, E, E, E, E, ESC, E, ANY}, config({{MRU, {"mru "}}})},
        {"MRU cut at four", cat({{E, E, E, E, E, ESC}, t("15000"), {E, ANY}}), config({{MRU, {"mru 1500"}}})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin();
        Ending e = driver(k.keys);
        ASSERT_TRUE(e.returned);
        // Together with the return this pins the number of questions: one too few leaves a key
        // over, one too many runs out of keys.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), dos_lines(k.lines));
        EXPECT_FALSE(c.exists("bbs/PPPDRC.BAK"));
    }
}

// Each question in turn, with its default and, for the passwords, the mask.
TEST_F(Stage, DriverConfigQuestionsInOrder) {
    // The keys lead up to the question and then run out, so the stage stops with it still on the
    // panel. The step that types "pw" ends with HOME to bring the cursor back to the field's
    // start, where field() begins to read the mask.
    struct Step {
        Keys before;
        const char *question;
        std::string shown;
    } steps[] = {
        {{}, "Communications Port [0 if nonstandard] :", after(cfg[PORT], "COM")},
        {{'0', E}, "Port Address [e.g. 0x2e8] :", "0x3f8"},
        {{'0', E, E}, "IRQ :", "4"},
        {{E}, "Port Speed [e.g. 115200, 57600, etc.] :", cfg[SPEED]},
        {{E, E}, "User Name for PAP/CHAP [Enter if none] :", ""},
        {cat({{E, E}, t("u"), {E}}), "Password for PAP/CHAP :", ""},
        {cat({{E, E}, t("u"), {E}, t("pw"), {HOME}}), "Password for PAP/CHAP :", "**"},
        {{E, E, E}, "IP Address for DNS (required for BOOTP) :", after(cfg[DNS], "namsrv ")},
        {{E, E, E, E}, "Secondary DNS IP Address [Enter for none] :", ""},
        {{E, E, E, E, E}, "Maximum Receive Unit [max 1500] :", after(cfg[MRU], "mru ")},
        {{E, E, E, E, E, E}, "Created C:\\BBS\\PPPDRC.CFG", ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.question);
        begin();
        ASSERT_TRUE(driver(s.before).keys_ran_out);
        // The closing notice has no field to place the cursor in, so asked() and field() do not
        // apply and the panel's whole text is compared.
        if (std::string(s.question).rfind("Created", 0) == 0) {
            EXPECT_EQ(panel_text(), s.question);
            EXPECT_EQ(attr_at(13, 6), 0x4E);
            continue;
        }
        EXPECT_EQ(asked(), s.question);
        EXPECT_EQ(field(), s.shown);
        EXPECT_EQ(attr_at(13, 6), 0x1E);
    }
}

// The lines of SCRIPT.INI with every default.
enum { INIT1 = 5, INIT2, DIAL, LOGIN = 10, PASSWORD };
// Here the enum gives INIT1 5, INIT2 6, DIAL 7, LOGIN 10 and PASSWORD 11.
const Lines scr = golden::lines(golden::script());
Lines script_lines(std::initializer_list<Edit> edits) { return edited(golden::script(), edits); }

// Emptied answers differ by line: the first init string leaves '' '' behind, the second loses its
// line, and the phone number keeps a bare OK ATDT. An empty login prompt ends the questions at
// once, while an empty password prompt skips only the password, and the prompt and response pairs
// still follow. Answers with %d or %s must come out unchanged, which they would not if they served
// as a printf format.
TEST_F(Stage, DialScriptFiles) {
    struct Case {
        const char *name;
        Keys keys;
        Lines lines;
    } cases[] = {
        {"every default", {E, E, E, E, E, E, E, E, ANY}, script_lines({})},
        {"first init string emptied", {ESC, E, E, E, E, E, E, E, E, ANY}, script_lines({{INIT1, {"'' ''"}}})},
        {"init strings upper-cased as typed, the default's backslashes kept",
         cat({{END}, t("s0=1%d"), {E, END}, t("x&k3"), {E, E, E, E, E, E, E, ANY}}),
         script_lines({{INIT1, {"'' AT&FS0=1%D"}}, {INIT2, {scr[INIT2] + "X&K3"}}})},
        {"own init strings, the second emptied", cat({{ESC}, t("atz"), {E, ESC, E, E, E, E, E, E, E, ANY}}),
         script_lines({{INIT1, {"'' ATZ"}}, {INIT2, {}}})},
        {"phone emptied", {E, E, ESC, E, E, E, E, E, E, ANY}, script_lines({{DIAL, {"OK ATDT"}}})},
        {"phone letters as typed, cut at 25", cat({{E, E, ESC}, t("9,555abc-0123456789-0123456789"), {E, E, E, E, E, E, ANY}}),
         script_lines({{DIAL, {"OK ATDT9,555abc-0123456789-01234"}}})},
        {"login prompt emptied ends with the CONNECT line", {E, E, E, ESC, E, ANY},
         script_lines({{LOGIN, {}}, {PASSWORD, {}}})},
        {"user id and password", cat({{E, E, E, E}, t("guest"), {E, E}, t("p w%s"), {E, E, ANY}}),
         script_lines({{LOGIN, {"ogin: guest"}}, {PASSWORD, {"assword: 'p w%s'"}}})},
        {"password prompt emptied, pairs still asked",
         cat({{E, E, E, E}, t("me"), {E, ESC, E}, t("more:"), {E}, t("yes"), {E, E, ANY}}),
         script_lines({{LOGIN, {"ogin: me"}}, {PASSWORD, {"more: yes"}}})},
        {"pairs with blanks and empty responses",
         cat({{E, E, E, E, E, E, E}, t("Press any key"), {E, E}, t("a b"), {E}, t("c d"), {E}, t("menu>"), {E},
              t("x"), {E, E, ANY}}),
         script_lines({{PASSWORD, {"'Press any key' ''", "'a b' 'c d'", "menu> x"}, true}})},
        {"login prompt of its own, cut at 15", cat({{E, E, E, ESC}, t("Username please:"), {E, E, E, E, E, ANY}}),
         script_lines({{LOGIN, {"'Username please' ''"}}})},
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
}

// Answers chat would read otherwise are quoted and escaped; modem
// commands keep the escapes typed in them.
TEST_F(Stage, DialScriptWordsChatReadsBackAsTyped) {
    // In modem commands \D stays as typed, but a backslash at the end is doubled, or it would
    // escape the closing quote. In login answers backslash and caret are escaped. Words that chat
    // takes as its own, such as EOT, BREAK and SAY, get a backslash after the first letter, a
    // leading @ is escaped, and so is a dash in a prompt, where chat would split the word; the
    // dash in the response -x stays. A # is quoted at the start of a line (#menu) but not later in
    // it (#bob).
    struct Case {
        Keys keys; // from the first init string to the closing notice
        Lines lines;
    } cases[] = {
        {cat({{ESC}, t("atz e1\\"), {E, E, ESC}, t("555 1212"), {E, ESC, E, ANY}}),
         script_lines({{INIT1, {"'' 'ATZ E1\\\\'"}}, {DIAL, {"OK 'ATDT555 1212'"}}, {LOGIN, {}}, {PASSWORD, {}}})},
        {cat({{ESC}, t("at\\d'x"), {E, ESC}, t("^m\\c"), {E, E, ESC, E, ANY}}),
         script_lines({{INIT1, {"'' 'AT\\D\\'X'"}}, {INIT2, {"OK ^M\\C"}}, {LOGIN, {}}, {PASSWORD, {}}})},
        {cat({{E, E, E, E}, t("#bob"), {E, E}, t("-x^y\\z"), {E, E, ANY}}),
         script_lines({{LOGIN, {"ogin: #bob"}}, {PASSWORD, {"assword: -x\\^y\\\\z"}}})},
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
         script_lines({{LOGIN, {"ogin: E\\OT"}}, {PASSWORD, {"assword: B\\REAK", "S\\AY \\@x", "a\\-b \\@"}}})},
        {cat({{E, E, E, ESC}, t("#menu"), {E}, t("'bob"), {E, ESC}, t("\"x y"), {E}, t("it's"), {E, E, ANY}}),
         script_lines({{LOGIN, {"'#menu' '\\'bob'"}}, {PASSWORD, {"'\"x y' 'it\\'s'"}}})},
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

// The login prompt's default: its line is the prompt, a blank and the
// empty answer.
std::string prompt_of(const std::string &line) { return line.substr(0, line.find(' ')); }

TEST_F(Stage, DialScriptQuestionsInOrder) {
    // Defaults are cut out of the golden script, so a changed default needs no edit here. The last
    // three steps show that prompt and response alternate: after 'p' comes the response, after 'r'
    // the next prompt.
    struct Step {
        Keys before;
        const char *question;
        std::string shown;
    } steps[] = {
        {{}, "Modem Init String 1:", after(scr[INIT1], "'' ")},
        {{E}, "Modem Init String 2:", after(scr[INIT2], "OK ")},
        {{E, E}, "ISP Telephone Number :", after(scr[DIAL], "OK ATDT")},
        {{E, E, E}, "Login Prompt for Scripting :", prompt_of(scr[LOGIN])},
        {{E, E, E, E}, "Userid at Login:", ""},
        {{E, E, E, E, E}, "Password Prompt for Scripting :", prompt_of(scr[PASSWORD])},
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
    // With no keys the run stops at its first wait, so the checks below show that the backup is
    // already made when the notice appears, before any question.
    ASSERT_TRUE(driver({}).keys_ran_out);
    EXPECT_EQ(panel_text(), "Current file saved as C:\\BBS\\PPPDRC.BAK");
    EXPECT_EQ(attr_at(13, 6), 0x4E);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    begin();
    c.file("bbs/PPPDRC.CFG", "current");
    c.file("bbs/PPPDRC.BAK", "older");
    // The leading key answers the backup notice; the rest is the usual list.
    ASSERT_TRUE(driver({ANY, E, E, E, E, E, E, ANY}).returned);
    EXPECT_EQ(host::headless_keys_left(), 0u);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "current");
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), golden::config());

    // A hidden old file counts as there.
    begin();
    c.file("bbs/pppdrc.cfg", "hidden one");
    // Where the attribute cannot be set, this part is passed over without failing.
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
    // No begin() here: SCRIPT.INI now holds the first pass's output, and a second backup would put
    // that over the operator's own script. No key leads the list either, as no backup notice is
    // due.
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
        EXPECT_EQ(attr_at(13, 6), 0x4E);
        // The first run stopped at the notice with both files as they were, so the same failure
        // comes up again and this time gets its key.
        Ending e = driver({ANY});
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), "current");
        // In the other case the name belongs to a directory, which has no contents to compare.
        if (!fs::is_directory(c.at("bbs/PPPDRC.BAK"))) {
            EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "older");
        }
    }
}

TEST_F(Stage, FileThatCannotBeCreated) {
    c.dir("bbs/PPPDRC.CFG");
    // No key is given, so the failure has to show before the first question, and the directory at
    // that name must not count as an old file to back up.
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
    // Just the answers, without a key for the notice. A key at the notice ends the program, so
    // running out of keys shows that the failure is reported after the last answer, even when the
    // very first write fails.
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
        // The same failure with one key more, which dismisses the notice and ends the program with
        // code 1.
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
        // The file is slipped in when the stage first resolves a name ending in .NEW, which is
        // after it began and found nothing at the final name. The length test comes first because
        // size() - 4 would wrap on a shorter name, and the exists test keeps the file from being
        // put there twice.
        host::headless_after_resolve([&](const std::string &host) {
            if (host.size() > 4 && host.compare(host.size() - 4, 4, ".NEW") == 0 && !fs::exists(put))
                c.file(std::string("bbs/") + name, "copied in");
        });
        Ending e = dial_script ? script({E, E, E, E, E, E, E, E}) : driver({E, E, E, E, E, E});
        // The hook refers to this pass's local variables, so it must go before they do, and before
        // the ASSERT below, which leaves the function when it fails.
        host::headless_after_resolve(nullptr);
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text(), std::string("Unable to write C:\\BBS\\") + name);
        EXPECT_EQ(c.read(std::string("bbs/") + name), "copied in");
        EXPECT_FALSE(c.exists("bbs/PPPDRC.TMP"));
    }
}

} // namespace
