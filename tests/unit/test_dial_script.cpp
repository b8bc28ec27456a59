// The dial script stage: the file each answer makes, the words as chat
// reads them back, and the questions in turn.

#include "stage.h"

using namespace lwtest;

namespace {

// The lines of SCRIPT.INI with every default.
enum { INIT1 = 5, INIT2, DIAL, LOGIN = 10, PASSWORD };
// The default file split into lines, indexed from 0 by the names above. A case builds on it where
// an answer only adds to a default, as scr[INIT2] + "X&K3" does.
const Lines scr = golden::lines(golden::script());
// An edit with an empty list drops its line, since edited() then puts nothing in its place. An
// edit whose last field is true keeps the line and adds its own after it, which is how extra pairs
// follow the PASSWORD line.
Lines script_lines(std::initializer_list<Edit> edits) { return edited(golden::script(), edits); }

// Each key list follows the order of the questions. For every default, eight Enters take the two
// init strings, the phone, the login prompt, the user id, the password prompt, the password and
// the empty extra prompt that ends the pairs, and ANY closes the notice. An emptied login prompt
// skips all that follows it, so its list is shorter.
TEST_F(Stage, DialScriptFiles) {
    struct Case {
        const char *name;
        Keys keys;
        // The whole file expected. The phone's cut counts the answer alone: of the 30 characters
        // typed the first 25 stay, and ATDT is not counted. A %d or %s must come out as typed,
        // which it would not if an answer served as a printf format.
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
        // Removes the directory the last case wrote to, so each case finds no SCRIPT.INI there and
        // no SCRIPT.BAK may appear.
        begin();
        Ending e = script(k.keys);
        ASSERT_TRUE(e.returned);
        // A key left over would mean that the dialogue asked fewer questions than the case
        // answers.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), golden::join(k.lines));
        EXPECT_FALSE(c.exists("bbs/SCRIPT.BAK"));
    }
}

// Answers chat would read otherwise are quoted and escaped; modem
// commands keep the escapes typed in them.
TEST_F(Stage, DialScriptWordsChatReadsBackAsTyped) {
    struct Case {
        Keys keys; // from the first init string to the closing notice
        // The escapes depend on where the word stands. The prompt a-b becomes a\-b because chat
        // splits what it expects at a hyphen, while the response -x^y\z keeps its hyphen and has
        // only the caret and the backslash escaped. EOT, BREAK, SAY and a leading @ mean something
        // of their own to chat, so a backslash breaks them up.
        Lines lines;
    } cases[] = {
        {cat({{ESC}, t("atz e1\\"), {E, E, ESC}, t("555 1212"), {E, ESC, E, ANY}}),
         script_lines({{INIT1, {"'' 'ATZ E1\\\\'"}}, {DIAL, {"OK 'ATDT555 1212'"}}, {LOGIN, {}}, {PASSWORD, {}}})},
        {cat({{ESC}, t("at\\d'x"), {E, ESC}, t("^m\\c"), {E, E, ESC, E, ANY}}),
         script_lines({{INIT1, {"'' 'AT\\d\\'X'"}}, {INIT2, {"OK ^M\\c"}}, {LOGIN, {}}, {PASSWORD, {}}})},
        {cat({{ESC}, t("@x"), {E, ESC}, t("@"), {E, E, ESC, E, ANY}}),
         script_lines({{INIT1, {"'' \\@X"}}, {INIT2, {"OK \\@"}}, {LOGIN, {}}, {PASSWORD, {}}})},
        {cat({{E, E, E, E, E, E, E}, t("echo"), {E}, t("on"), {E}, t("Echo"), {E}, t("On"), {E}, t("ECHO"), {E},
              t("ON"), {E, E, ANY}}),
         script_lines({{PASSWORD, {"e\\cho on", "E\\cho On", "E\\CHO ON"}, true}})},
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
        EXPECT_EQ(c.read("bbs/SCRIPT.INI"), golden::join(k.lines));
    }
}

// The login prompt's default: its line is the prompt, a blank and the
// empty answer.
std::string prompt_of(const std::string &line) { return line.substr(0, line.find(' ')); }

// The keys of each step stop just short of its question, so the run ends with the panel still
// showing it, and asked() and field() read it from the screen.
TEST_F(Stage, DialScriptQuestionsInOrder) {
    struct Step {
        Keys before;
        const char *question;
        // What the field holds before its first key. Defaults are cut from the golden lines, and
        // after() fails the test if a line lacks its prefix. The password shows as stars; HOME
        // puts the cursor back on the first one, because field() reads from the cursor on.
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

} // namespace
