// The whole dialogue through its panels, and the files it leaves.

#include "tests/e2e/lwsetup_run.h"
#include "tests/question_rows.h"

using namespace e2e;

namespace {

// Deletes the offered default: Delete at the start of the field, as often
// as the field is wide.
std::string clear(int width) {
    // The caller passes the field's width, not the length of the default, so clear(15) sends
    // fifteen Delete sequences, 60 bytes, whatever the field offers. Presses left over once the
    // field is empty must change nothing.
    std::string keys;
    for (int i = 0; i < width; ++i)
        keys += "\x1b[3~";
    return keys;
}

// One step of the dialogue for answer_all, which takes the steps in list order. A panel that only
// waits for a key is a step too, with empty keys and no field to check.
struct Answer {
    const char *prompt;
    std::string keys; // typed before Enter
    std::string shown; // the field as it shows before Enter ("" for no check)
    // Counts screen cells, not bytes. It is read only when `shown` is set, so steps without a
    // check pass 0.
    int width;
};

::testing::AssertionResult answer_all(Session &s, const std::vector<Answer> &answers) {
    // Stops at the first step that fails and returns its message, so that the caller's ASSERT_TRUE
    // names the prompt where the dialogue went wrong.
    for (const Answer &a : answers) {
        auto r = shows(s, a.prompt);
        if (!r)
            return r;
        s.type(a.keys);
        // Since an empty `shown` means no check, a field that clear() has emptied cannot be
        // verified here; what the files hold has to prove it.
        if (!a.shown.empty()) {
            std::string want = field_look(a.shown, a.width);
            int col = field_col(a.prompt);
            // The program echoes in its own time, so the field is polled until it matches. Enter
            // follows only then, which proves the keys had arrived as expected. On failure the
            // message reads the cells afresh.
            if (!s.wait_until([&] { return cells(s, PANEL_ROW, col, a.width) == want; }))
                return ::testing::AssertionFailure() << "at \"" << a.prompt << "\" the field shows \""
                                                     << cells(s, PANEL_ROW, col, a.width) << "\", not \"" << want
                                                     << "\"; " << dump(s);
        }
        s.type("\r");
        // Fields are read from the same PANEL_ROW, and a prompt may come twice in one list, as
        // "Additional Script Prompt :" does. Without this wait the next step could match the panel
        // just answered and type into it.
        if (!s.wait_gone(a.prompt))
            return ::testing::AssertionFailure() << "\"" << a.prompt << "\" stayed after Enter; " << dump(s);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Dialogue, EveryDefaultWritesTheTwoFilesByteForByte) {
    Lwsetup run;
    run.tree.bbs("BBS");
    // Started outside the BBS directory, the run has to ask for the path first. The tests that
    // start in "BBS" meet no such question.
    Session &s = run.start();
    ASSERT_TRUE(shows(s, "BBS path: "));
    s.type("\r");
    // No earlier file: the first question follows at once, with no panel
    // about a backup.
    ASSERT_TRUE(shows(s, "Communications Port [0 if nonstandard] :"));
    EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_PROMPT);
    std::string dns;
    ASSERT_TRUE(accept_every_default(s, &dns));
    // `dns` receives the address the panel offered, which is compared with the file's seventh
    // line. Index 6 follows from the order of the lines: port, speed, modem, crtscts, asyncmap,
    // connect, then namsrv.
    EXPECT_EQ("namsrv " + dns, golden::lines(golden::config())[6]) << dns;
    // Only digits and dots may be in it: a blank or a piece of the prompt would mean the field was
    // cut from the screen at the wrong place.
    EXPECT_EQ(dns.find_first_not_of("0123456789."), std::string::npos) << dns;
    ASSERT_TRUE(shows(s, "Test Configuration?  [y/N] "));

    // Both files are complete before the test question is answered, so whatever the test does
    // later starts from these contents.
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
    // The lock file stands while the run is at work.
    EXPECT_EQ(run.tree.list("BBS"),
              (std::vector<std::string>{"CONFIG.DAT", "LWSETUP.LCK", "NETWORK.EXE", "PPPDRC.CFG", "SCRIPT.INI"}));

    // Without the PPP driver the test cannot run, and the run ends there
    // with the files as they are.
    s.type("y");
    ASSERT_TRUE(shows(s, "C:\\BBS\\EPPPDD.EXE not found!  Install PPPD first."));
    EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
    s.type("\r");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.terminal_left_behind(), "");
    // Still the script as first written, not golden::finished_script(), which is what the runs
    // that get through the connection test leave.
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());
}

// Answering 0 for the port opens two more questions, address and IRQ, and the file then starts
// with a base and an irq line. Asterisks match the typed length: "s3 cr%t" shows seven, "pa ss"
// five.
TEST(Dialogue, AnswersGoIntoTheFilesAsTypedAndPasswordsShowAsAsterisks) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start("BBS");
    ASSERT_TRUE(answer_all(s, {
                                  {"Communications Port [0 if nonstandard] :", "0", "0", 1},
                                  {"Port Address [e.g. 0x2e8] :", "", rows::default_of("Port Address [e.g. 0x2e8] :"), 5},
                                  {"IRQ :", "5", "5", 1},
                                  {"Port Speed [e.g. 115200, 57600, etc.] :", "115200", "115200", 6},
                                  {"User Name for PAP/CHAP [Enter if none] :", "SysOp", "SysOp", 20},
                                  {"Password for PAP/CHAP :", "s3 cr%t", "*******", 20},
                                  {DNS_PROMPT, clear(15) + "10.0.0.1", "10.0.0.1", 15},
                                  {"Secondary DNS IP Address [Enter for none] :", "10.0.0.2", "10.0.0.2", 15},
                                  {"Maximum Receive Unit [max 1500] :", "1500", "1500", 4},
                                  {"Created C:\\BBS\\PPPDRC.CFG", "", "", 0},
                                  {"Modem Init String 1:", "at&f1", "AT&F1", 20},
                                  {"Modem Init String 2:", clear(40), "", 0},
                                  {"ISP Telephone Number :", clear(25) + "9,555-1234", "9,555-1234", 25},
                                  {"Login Prompt for Scripting :", "", rows::default_of("Login Prompt for Scripting :"), 15},
                                  {"Userid at Login:", "guest", "guest", 20},
                                  {"Password Prompt for Scripting :", "", rows::default_of("Password Prompt for Scripting :"), 20},
                                  {"Password at Login:", "pa ss", "*****", 20},
                                  {"Additional Script Prompt :", "Menu?", "Menu?", 35},
                                  {"Response String :", "ppp  default", "ppp  default", 35},
                                  {"Additional Script Prompt :", "", "", 0},
                                  {"Created C:\\BBS\\SCRIPT.INI", "", "", 0},
                              }));
    ASSERT_TRUE(shows(s, "Test Configuration? "));
    // Looks at the last screen only; while the passwords were being typed, the asterisk fields in
    // the list above were the check.
    EXPECT_FALSE(s.contains("s3 cr%t"));
    EXPECT_FALSE(s.contains("pa ss"));

    // A blank decides the quoting: the password is put in double quotes, while SysOp stands bare.
    // The last line, mru 1500, has no line end, and the comparison is exact about that.
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"),
              "base " + rows::default_of("Port Address [e.g. 0x2e8] :") + "\r\nirq 5\r\n115200\r\nmodem\r\ncrtscts\r\nasyncmap 0\r\n"
              "connect \"chat -f script.ini\"\r\nuser SysOp\r\npasswd \"s3 cr%t\"\r\n"
              "namsrv 10.0.0.1\r\nnamsrv 10.0.0.2\r\nmru 1500");
    // The fixed lines before the first init string, then the answers.
    std::vector<std::string> fixed = golden::lines(golden::script());
    // Only the first five lines do not depend on the answers, so the rest of the golden script is
    // cut off and spelled out below.
    fixed.resize(5);
    // The script quotes with single quotes, and the two blanks in 'ppp  default' must both
    // survive. The init string is in capitals as the field showed it. The emptied second one
    // leaves no line: the dial line follows AT&F1 directly.
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"),
              golden::join(fixed) + "\r\n'' AT&F1\r\nOK ATDT9,555-1234\r\nTIMEOUT 60\r\nCONNECT \\c\r\n"
                       + rows::default_of("Login Prompt for Scripting :") + " guest\r\n" +
                       rows::default_of("Password Prompt for Scripting :") + " 'pa ss'\r\nMenu? 'ppp  default'");
}

TEST(Dialogue, EarlierFilesAreKeptAsBackups) {
    Lwsetup run;
    run.tree.bbs("BBS");
    run.tree.file("BBS/PPPDRC.CFG", "old configuration\r\n");
    // A backup from an earlier time is in the way on purpose: the new backup must replace it, so
    // "older configuration" is lost.
    run.tree.file("BBS/PPPDRC.BAK", "older configuration\r\n");
    run.tree.file("BBS/SCRIPT.INI", "old script\r\n");
    Session &s = run.start("BBS");
    ASSERT_TRUE(shows(s, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
    // Read while the panel still waits for its key: the backup is already in place when the panel
    // announces it.
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.BAK"), "old configuration\r\n");
    s.type("\r");
    std::string dns;
    ASSERT_TRUE(driver_defaults(s, &dns));
    // The script's backup is announced only after the driver questions, just before the script's
    // own questions begin.
    ASSERT_TRUE(shows(s, "Current file saved as C:\\BBS\\SCRIPT.BAK"));
    s.type("\r");
    ASSERT_TRUE(script_defaults(s));
    ASSERT_TRUE(shows(s, "Test Configuration? "));
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
    // Checked again now that the new configuration is written, since writing it must not touch the
    // backup.
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.BAK"), "old configuration\r\n");
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.BAK"), "old script\r\n");
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::script());

    // Declining the test asks the script again; the new pass makes no
    // second backup.
    s.type("n");
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    s.type("\r");
    // On the first pass the backup panel stood before the first init string. Reaching the second
    // question therefore shows that this pass went by without one.
    ASSERT_TRUE(shows(s, "Modem Init String 2:"));
    EXPECT_FALSE(s.contains("Current file saved as"));
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.BAK"), "old script\r\n");
}

// Typed UTF-8 arrives in the PC's character set: the field shows the
// letter, the file holds its code page 437 byte.
TEST(Dialogue, TypedUtf8LettersArriveInCodePage437) {
    Lwsetup run;
    run.tree.bbs("BBS");
    Session &s = run.start("BBS");
    // Letters count, not bytes: the user name is 13 bytes of UTF-8 but 11 cells in the field, and
    // the password's four bytes show as two asterisks.
    ASSERT_TRUE(answer_all(s, {
                                  {"Communications Port [0 if nonstandard] :", "", rows::default_of("Communications Port [0 if nonstandard] :"), 1},
                                  {"Port Speed [e.g. 115200, 57600, etc.] :", "", golden::lines(golden::config())[1], 6},
                                  {"User Name for PAP/CHAP [Enter if none] :", "Jos\xc3\xa9 M\xc3\xbcller",
                                   "Jos\xc3\xa9 M\xc3\xbcller", 20},
                                  {"Password for PAP/CHAP :", "\xc3\xb1\xc3\xb1", "**", 20},
                                  {DNS_PROMPT, "", "", 0},
                                  {"Secondary DNS IP Address [Enter for none] :", "", "", 0},
                                  {"Maximum Receive Unit [max 1500] :", "", rows::default_of("Maximum Receive Unit [max 1500] :"), 4},
                              }));
    // The file is read only once this panel reports it as created; after the last answer alone it
    // might not be written yet.
    ASSERT_TRUE(shows(s, "Created C:\\BBS\\PPPDRC.CFG"));
    std::string cfg = run.tree.read("BBS/PPPDRC.CFG");
    // The two-byte letters have become single bytes: 0x82, 0x81 and twice 0xa4. The name is quoted
    // for its blank, the password has none and stands bare.
    EXPECT_NE(cfg.find("\r\nuser \"Jos\x82 M\x81ller\"\r\npasswd \xa4\xa4\r\n"), std::string::npos) << cfg;
}

// The BBS directory may lie on another drive: the files go there.
TEST(Dialogue, ABbsDirectoryOnAnotherDrive) {
    Lwsetup run;
    run.tree.dir("c");
    run.tree.bbs("d/WWIV");
    // The run starts in the empty directory that serves as drive C, so it finds no BBS there and
    // asks for the path.
    Options o = run.options("c");
    env_set(o.env, "LWSETUP_DRIVE_C", run.tree.at("c").c_str());
    env_set(o.env, "LWSETUP_DRIVE_D", run.tree.at("d").c_str());
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "BBS path: "));
    // Lower case and a trailing backslash, both of which must still lead to d/WWIV on the host.
    s.type("d:\\wwiv\\\r");
    std::string dns;
    ASSERT_TRUE(driver_defaults(s, &dns));
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    EXPECT_EQ(run.tree.read("d/WWIV/PPPDRC.CFG"), golden::config());
    // Nothing at all may appear on the starting drive, a lock file included.
    EXPECT_EQ(run.tree.list("c"), std::vector<std::string>{});
}

// A tree copied from DOS has lower-case names: they are the same files,
// and the backup replaces the old one rather than standing beside it.
TEST(Dialogue, LowerCaseNamesOnTheHostAreTheSameFiles) {
    Lwsetup run;
    run.tree.file("bbs/network.exe", "x");
    run.tree.file("bbs/config.dat", "x");
    run.tree.file("bbs/pppdrc.cfg", "old configuration\r\n");
    Session &s = run.start("bbs");
    ASSERT_TRUE(shows(s, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    s.type("\r");
    std::string dns;
    ASSERT_TRUE(driver_defaults(s, &dns));
    ASSERT_TRUE(shows(s, "Modem Init String 1:"));
    std::vector<std::string> names = run.tree.list("bbs");
    std::string cfg, bak;
    int cfgs = 0, baks = 0;
    // The test does not care which case the program gives its files, only that one of each is
    // left. Names are compared in capitals and counted, so pppdrc.bak beside PPPDRC.BAK would give
    // 2 and fail.
    for (const std::string &n : names) {
        std::string up = n;
        for (char &c : up)
            c = char(toupper(c));
        if (up == "PPPDRC.CFG")
            ++cfgs, cfg = run.tree.read("bbs/" + n);
        if (up == "PPPDRC.BAK")
            ++baks, bak = run.tree.read("bbs/" + n);
    }
    EXPECT_EQ(cfgs, 1);
    EXPECT_EQ(baks, 1);
    EXPECT_EQ(cfg, golden::config());
    EXPECT_EQ(bak, "old configuration\r\n");
}

// A file that cannot be created ends the run with its panel before
// anything is written: the dial script's names are checked with the
// configuration's.
TEST(Dialogue, AFileThatCannotBeCreatedEndsTheRun) {
    {
        Lwsetup run;
        run.tree.bbs("BBS");
        // A directory with the file's name makes creating the file fail whatever rights the test
        // runs with.
        run.tree.dir("BBS/PPPDRC.CFG");
        Session &s = run.start("BBS");
        ASSERT_TRUE(shows(s, "Unable to create C:\\BBS\\PPPDRC.CFG"));
        EXPECT_EQ(dos_attr(s.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
        s.type("\r");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_EQ(s.terminal_left_behind(), "");
        // The exact list also shows that no LWSETUP.LCK stays behind when the run ends this way.
        EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE", "PPPDRC.CFG"}));
    }
    {
        Lwsetup run;
        run.tree.bbs("BBS");
        run.tree.dir("BBS/SCRIPT.INI");
        Session &s = run.start("BBS");
        // This is the first panel to show, before any question, and the list below has no
        // PPPDRC.CFG: the script's name was checked before the configuration was written.
        ASSERT_TRUE(shows(s, "Unable to create C:\\BBS\\SCRIPT.INI"));
        s.type("\r");
        ASSERT_TRUE(ends(s));
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_EQ(run.tree.list("BBS"), (std::vector<std::string>{"CONFIG.DAT", "NETWORK.EXE", "SCRIPT.INI"}));
    }
}

// Two runs in one BBS directory: the second is refused with its panel
// before it changes anything, and the first goes on to the end.  A run
// killed while it holds the directory leaves nothing that keeps the next
// one out.
TEST(Dialogue, OneRunAtATimeInABbsDirectory) {
    Lwsetup run;
    run.bbs_with_driver();
    run.tree.file("BBS/PPPDRC.CFG", "old configuration\r\n");
    // A snapshot of names and contents in one string, so that a file added, removed or changed
    // makes two snapshots differ.
    auto files = [&] {
        std::string all;
        for (const std::string &name : run.tree.list("BBS"))
            all += name + "=" + run.tree.read("BBS/" + name) + "\n";
        return all;
    };
    Session &first = run.start("BBS");
    ASSERT_TRUE(shows(first, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    first.type("\r");
    ASSERT_TRUE(shows(first, "Communications Port [0 if nonstandard] :"));
    // Taken while the first run waits at a question and so writes nothing; a difference later can
    // only come from the second run.
    const std::string during = files();
    {
        Session second(run.options("BBS"));
        ASSERT_TRUE(shows(second, "Another run is at work in C:\\BBS"));
        EXPECT_EQ(dos_attr(second.cell(PANEL_ROW, PANEL_TEXT_COL)), ATTR_ATTENTION);
        second.type("\r");
        ASSERT_TRUE(ends(second));
        EXPECT_EQ(second.exit_code(), 1);
    }
    // The lock file and the fresh backup are part of the snapshot, so the refused run may not have
    // touched them either.
    EXPECT_EQ(files(), during);
    std::string dns;
    ASSERT_TRUE(driver_defaults(first, &dns));
    ASSERT_TRUE(script_defaults(first));
    ASSERT_TRUE(shows(first, "Test Configuration? "));
    first.type("y");
    ASSERT_TRUE(shows(first, "Save this configuration? ", 30));
    first.type("y");
    ASSERT_TRUE(shows(first, "Configuration completed..."));
    first.type("\r");
    ASSERT_TRUE(ends(first));
    EXPECT_EQ(first.exit_code(), 0);
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.CFG"), golden::config());
    // Still the content from before both runs: a second backup would have put the new
    // configuration here.
    EXPECT_EQ(run.tree.read("BBS/PPPDRC.BAK"), "old configuration\r\n");
    EXPECT_EQ(run.tree.read("BBS/SCRIPT.INI"), golden::finished_script());

    Session killed(run.options("BBS"));
    ASSERT_TRUE(shows(killed, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    // SIGKILL cannot be caught, so the run has no chance to remove its lock file. The next run
    // must get in although nobody cleaned up.
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.wait_exit());
    Session next(run.options("BBS"));
    ASSERT_TRUE(shows(next, "Current file saved as C:\\BBS\\PPPDRC.BAK"));
    next.type("\r");
    ASSERT_TRUE(shows(next, "Communications Port [0 if nonstandard] :"));
}
