// The "BBS path: " question: its default, editing it with the keys a real
// terminal sends, and the ways it refuses an answer.

#include <vterm.h>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

const std::string PROMPT = "BBS path: ";
// Derived from the prompt, so PROMPT has to stay defined above it: objects at namespace scope in
// one file are initialised in the order they are written.
const int FIELD = field_col(PROMPT);
// Cells in the field, and also the longest answer it takes, as the long paste at the end of these
// tests shows.
const int WIDTH = 40;

// Turns an expected field into the path the program's message shows. Bytes outside a to z pass
// unchanged, so UTF-8 sequences stay whole.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

::testing::AssertionResult field_is(Session &s, const std::string &text, int pos) {
    // The comparison covers all 40 cells, so a character left standing behind a shortened answer
    // fails the check too.
    std::string want = field_look(text, WIDTH);
    // Text and cursor are awaited together, because a key such as Left changes only the cursor.
    // `pos` counts from 0 at the field's first cell.
    bool ok = s.wait_until([&] { return cells(s, PANEL_ROW, FIELD, WIDTH) == want && s.cursor_col() == FIELD + pos; });
    // Row and visibility are looked at once, after the wait, and are not waited for.
    if (ok && s.cursor_row() == PANEL_ROW && s.cursor_visible())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "field \"" << cells(s, PANEL_ROW, FIELD, WIDTH) << "\", wanted \"" << want
                                         << "\" with the cursor at column " << FIELD + pos << "; " << dump(s);
}

} // namespace

// A WWIV directory decides the offer even without the program in it: WWIV/README beside
// BBS/NETWORK.EXE gives an empty field, while a drive with neither directory still offers C:\BBS.
TEST(BbsPath, DefaultComesFromTheCandidatesOnTheStartDrive) {
    struct Case {
        const char *name;
        std::vector<const char *> files;
        const char *start;
        std::string offered;
    } cases[] = {
        {"WWIV holds the network program", {"WWIV/NETWORK.EXE", "BBS/NETWORK.EXE"}, "", "C:\\WWIV"},
        {"WWIV without it hides BBS", {"WWIV/README", "BBS/NETWORK.EXE"}, "", ""},
        {"only BBS", {"BBS/NETWORK.EXE"}, "", "C:\\BBS"},
        {"neither exists", {}, "", "C:\\BBS"},
        {"start holds NETWORK.EXE but no CONFIG.DAT", {"HERE/NETWORK.EXE", "WWIV/NETWORK.EXE"}, "HERE",
         "C:\\WWIV"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lwsetup run;
        // Made in each case, though only the last one starts there.
        run.tree.dir("HERE");
        for (const char *f : c.files)
            run.tree.file(f, "x");
        Session &s = run.start(c.start);
        ASSERT_TRUE(shows(s, PROMPT));
        EXPECT_TRUE(field_is(s, c.offered, 0));
        EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_PROMPT);
        // The attribute byte has the background in its high four bits and the foreground in the
        // low four; the shift binds tighter than the |.
        EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, FIELD)), FIELD_BG << 4 | FIELD_FG);
    }
}

// The counterpart of the last case above: with CONFIG.DAT beside NETWORK.EXE in the start
// directory, the port question comes first.
TEST(BbsPath, StartedInTheBbsDirectoryNoQuestionIsAsked) {
    Lwsetup run;
    run.tree.bbs("WWIV");
    Session &s = run.start("WWIV");
    ASSERT_TRUE(shows(s, "Communications Port [0 if nonstandard] :"));
    // The driver configuration is written in the start directory.
    s.type("\r");
    // Waiting for the next question comes before the look at the disk, since exists() is asked
    // only once.
    ASSERT_TRUE(shows(s, "Port Speed"));
    EXPECT_TRUE(run.tree.exists("WWIV/PPPDRC.TMP"));
}

// Each case edits the offered C:\BBS with the bytes a terminal sends; the
// answer then shows in the not-found message, as the program took it.
TEST(BbsPath, EditingKeysFromRealTerminalSequences) {
    struct Case {
        const char *name;
        std::string keys;
        std::string field;
        // Cursor after the keys. For "insert inside the text", End gives 6, two Lefts give 4, and
        // Q goes in there and leaves the cursor at 5.
        int pos;
    } cases[] = {
        {"typing overwrites from the start", "D", "D:\\BBS", 1},
        {"End then typing appends", "\x1b[FX", "C:\\BBSX", 7},
        {"Insert then typing inserts", "\x1b[2~X", "XC:\\BBS", 1},
        {"insert inside the text", "\x1b[F\x1b[D\x1b[D\x1b[2~Q", "C:\\BQBS", 5},
        {"Home after End", "\x1b[F\x1b[HE", "E:\\BBS", 1},
        {"application-mode arrows, Home and End", "\x1bOF\x1bOD\x1bOD\x1bOHZ", "Z:\\BBS", 1},
        {"Right stops at the end", "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[CX", "C:\\BBSX", 7},
        {"Left stops at the start", "\x1b[D\x1b[DY", "Y:\\BBS", 1},
        {"Delete at the cursor", "\x1b[3~", ":\\BBS", 0},
        {"Delete at the end does nothing", "\x1b[F\x1b[3~", "C:\\BBS", 6},
        {"Backspace as DEL at the end", "\x1b[F\x7f", "C:\\BB", 5},
        {"Backspace as ^H", "\x1b[F\x08\x08", "C:\\B", 4},
        {"Backspace inside the text", "\x1b[C\x1b[C\x7f", "C\\BBS", 1},
        {"Backspace at the start does nothing", "\x7f", "C:\\BBS", 0},
        {"control-key editing", "\x10\x13\x16K", "C:\\BBKS", 6},
        {"letters stay as typed", "\x1b[Fx", "C:\\BBSx", 7},
        {"Tab, Up, Down, F1 and PgUp are ignored", "\t\x1b[A\x1b[B\x1bOP\x1b[5~", "C:\\BBS", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lwsetup run;
        Session &s = run.start();
        ASSERT_TRUE(shows(s, PROMPT));
        // Fixes the starting state before a key is sent: the offered text, with the cursor on its
        // first character.
        ASSERT_TRUE(field_is(s, "C:\\BBS", 0));
        s.type(c.keys);
        EXPECT_TRUE(field_is(s, c.field, c.pos));
        s.type("\r");
        // The drive is empty, so any path is refused and comes back in capitals: C:\BBSx shows as
        // C:\BBSX. For keys that change nothing, this is the proof that the answer stayed whole
        // after they were read.
        EXPECT_TRUE(shows(s, upper(c.field) + "\\NETWORK.EXE not found!"));
    }
}

TEST(BbsPath, EscClearsTheFieldAndAnEmptyAnswerAborts) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.type("\x1b");
    // An Esc byte also opens the sequences of the cursor keys, so the cleared field is awaited
    // before anything else is typed.
    ASSERT_TRUE(field_is(s, "", 0));
    s.type("\r");
    ASSERT_TRUE(shows(s, "Installation aborted!"));
    EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
    s.type(" ");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.terminal_left_behind(), "");
    // An aborted run leaves no file on the drive.
    EXPECT_EQ(run.tree.list(""), std::vector<std::string>{});
}

TEST(BbsPath, AWrongPathShowsBothPanelsThenEnds) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    // End, x, a backslash and Enter in one go: the BBS directory exists, but the answer names BBSX
    // beside it.
    s.type("\x1b[Fx\\\r");
    ASSERT_TRUE(shows(s, "C:\\BBSX\\NETWORK.EXE not found!"));
    EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
    s.type("\r");
    ASSERT_TRUE(shows(s, "Install Lanternwick after WWIV and net36 are installed properly."));
    // The second panel replaces the first, and the program then waits for another key before it
    // ends.
    EXPECT_FALSE(s.contains("not found!"));
    EXPECT_FALSE(s.exited());
    s.type("\r");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.terminal_left_behind(), "");
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE"}));
}

// The same keys as libvterm sends them in the modes the program set: a
// mode set without its keys decoded would leave the operator stranded.
TEST(BbsPath, KeysAsTheTerminalEncodesThemInTheProgramsModes) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    ASSERT_TRUE(field_is(s, "C:\\BBS", 0));
    s.press(VTERM_KEY_END);
    s.press(VTERM_KEY_LEFT);
    // End and Left put the cursor at 5, so Backspace takes the second B and leaves it at 4.
    s.press(VTERM_KEY_BACKSPACE);
    ASSERT_TRUE(field_is(s, "C:\\BS", 4));
    s.press(VTERM_KEY_HOME);
    s.press(VTERM_KEY_RIGHT);
    // Home and Right put the cursor at 1, on the colon, which Delete removes without moving the
    // cursor.
    s.press(VTERM_KEY_DEL);
    ASSERT_TRUE(field_is(s, "C\\BS", 1));
    s.press(VTERM_KEY_INS);
    s.press_char(':');
    s.press_char(0xE9);
    // The accented letter is two bytes in UTF-8 but one cell, so the cursor goes from 1 to 3.
    ASSERT_TRUE(field_is(s, "C:\u00e9\\BS", 3));
    s.press(VTERM_KEY_UP);
    s.press(VTERM_KEY_PAGEDOWN);
    s.press(VTERM_KEY_FUNCTION(5));
    s.press(VTERM_KEY_KP_ENTER);
    // Only the letters a to z are made capitals.
    EXPECT_TRUE(shows(s, "C:\u00e9\\BS\\NETWORK.EXE not found!"));
}

// An answer is taken without regard to case, with one trailing backslash
// dropped; the files then go into the directory that matched.
TEST(BbsPath, AnAnswerInLowerCaseWithATrailingBackslash) {
    Lwsetup run;
    run.tree.file("Lw/Bbs/network.exe", "x");
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.type("\x1b");
    ASSERT_TRUE(field_is(s, "", 0));
    s.type("c:\\lw\\bbs\\\r");
    ASSERT_TRUE(shows(s, "Communications Port [0 if nonstandard] :"));
    ASSERT_TRUE(driver_defaults(s));
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    // The lock file stands while the run is at work.
    EXPECT_EQ(run.tree.list("Lw/Bbs"),
              (std::vector<std::string>{"LWSETUP.LCK", "PPPDRC.CFG", "PPPDRC.TMP", "network.exe"}));
}

// A paste far longer than the field fills it to its width; the rest is
// dropped, and Enter after it still answers.
TEST(BbsPath, ALongPasteFillsTheFieldAndNoMore) {
    Lwsetup run;
    Session &s = run.start();
    ASSERT_TRUE(shows(s, PROMPT));
    s.type("\x1b[F" + std::string(3000, 'q') + "\r");
    // The offered text takes 6 of the 40 cells, so 34 of the 3000 letters fit.
    std::string answer = "C:\\BBS" + std::string(WIDTH - 6, 'Q');
    ASSERT_TRUE(shows(s, answer + "\\NETWORK.EXE not found!"));
    // One more Q would mean that a 41st character was taken.
    EXPECT_FALSE(s.contains(answer + "Q"));
}
