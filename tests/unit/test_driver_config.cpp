// The driver configuration stage: the file each answer makes, and the
// questions in turn.

#include "demo/pppdrc_reader.h"
#include "stage.h"
#include "tests/question_rows.h"

using namespace lwtest;

namespace {

// The lines of PPPDRC.CFG with every default.
enum { PORT, SPEED, CONNECT = 5, DNS, MRU };
// The enum above indexes these lines in the question test, so the expected prompts and the
// expected files come from the same defaults. The indexes hold only for this unedited list,
// because an edit that puts two lines in place of one shifts what follows.
const Lines cfg = golden::lines(golden::config());
// The port 0 lines with the address and the IRQ at their defaults.
const std::string base = rows::default_of("Port Address [e.g. 0x2e8] :"), irq = rows::default_of("IRQ :");
// Starts from the golden lines anew on each call, so one row's edits can't reach another. An empty
// list gives the default file.
Lines config(std::initializer_list<Edit> edits) { return edited(golden::config(), edits); }

// Each script must answer exactly the questions its earlier answers bring up. The defaults take
// six Enters; port 0 adds address and IRQ, making eight. A user name adds the password question,
// and an emptied primary name server drops the secondary one, so that row has one Enter fewer.
// Overlong input shows the field caps: "0x2e80" is kept as "0x2e8", and "150" as IRQ 15.
TEST_F(Stage, DriverConfigFiles) {
    struct Case {
        const char *name;
        Keys keys; // up to the key at the closing notice
        Lines lines;
    } cases[] = {
        {"every default", {E, E, E, E, E, E, ANY}, config({})},
        {"port 0", {'0', E, E, E, E, E, E, E, E, ANY}, config({{PORT, {"base " + base, "irq " + irq}}})},
        {"port 0 with its own address; two IRQ digits", cat({{'0', E, ESC}, t("0x2e80"), {E, ESC, '1', '5', '0', E, E, E, E, E, E, ANY}}),
         config({{PORT, {"base 0x2e8", "irq 15"}}})},
        {"port 0, address and IRQ emptied", {'0', E, ESC, E, ESC, E, E, E, E, E, E, ANY},
         config({{PORT, {"base \"\"", "irq \"\""}}})},
        {"empty port", {ESC, E, E, E, E, E, E, ANY}, config({{PORT, {"COM"}}})},
        {"a letter as typed", {'a', E, E, E, E, E, E, ANY}, config({{PORT, {"COMa"}}})},
        {"a comment sign kept in the word", {'#', E, E, E, E, E, E, ANY}, config({{PORT, {"COM\"#\""}}})},
        {"empty speed", {E, ESC, E, E, E, E, E, ANY}, config({{SPEED, {""}}})},
        {"leading blank kept before the number, trailing dropped, six at most",
         cat({{E, ESC}, t(" 9600  "), {E, E, E, E, E, ANY}}), config({{SPEED, {" 9600"}}})},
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
    // The whole file is compared as text, so order, quoting and blanks count as well as values. No
    // run may leave a backup behind.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(driver_file(k.keys), golden::join(k.lines));
        EXPECT_FALSE(c.exists("bbs/PPPDRC.BAK"));
    }
}

// A number typed after blanks keeps them before it, unquoted: pppd skips
// white space before a word, and the driver reads the number.
TEST_F(Stage, NumbersTypedAfterBlanks) {
    using Read = long (*)(const demo::DriverConfig &);
    // Each row is checked twice: the exact text written, blanks included, and the number the
    // reader gets from it. In "mru  576" one blank follows the keyword and the other was typed.
    struct Case {
        const char *name;
        Keys keys;
        Lines lines;
        // The lambdas capture nothing, so they convert to this plain function pointer. Returning
        // long lets fields of different types share one table.
        Read read;
        // The address typed as " 2e8" has no 0x prefix and must still be read as hexadecimal,
        // 0x2e8 or 744.
        long number;
    } cases[] = {
        {"speed", cat({{E, ESC}, t(" 57600"), {E, E, E, E, E, ANY}}), config({{SPEED, {" 57600"}}}),
         [](const demo::DriverConfig &c) { return c.speed; }, 57600},
        {"speed after two blanks", cat({{E, ESC}, t("  9600"), {E, E, E, E, E, ANY}}), config({{SPEED, {"  9600"}}}),
         [](const demo::DriverConfig &c) { return c.speed; }, 9600},
        {"MRU", cat({{E, E, E, E, E, ESC}, t(" 576"), {E, ANY}}), config({{MRU, {"mru  576"}}}),
         [](const demo::DriverConfig &c) { return long(c.mru); }, 576},
        {"port address", cat({{'0', E, ESC}, t(" 2e8"), {E, E, E, E, E, E, E, ANY}}),
         config({{PORT, {"base  2e8", "irq 4"}}}), [](const demo::DriverConfig &c) { return long(c.base); }, 0x2e8},
        {"IRQ", cat({{'0', E, E, ESC}, t(" 5"), {E, E, E, E, E, E, ANY}}), config({{PORT, {"base " + base, "irq  5"}}}),
         [](const demo::DriverConfig &c) { return long(c.irq); }, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::string cfg = driver_file(k.keys);
        EXPECT_EQ(cfg, golden::join(k.lines));
        // Declared inside the loop so that a number parsed for an earlier row can't satisfy this
        // one.
        demo::DriverConfig read;
        std::string error;
        // A failed parse ends the test here, since the fields would mean nothing; the parser's
        // message is printed with the failure.
        ASSERT_TRUE(demo::parse_driver_config(cfg, read, error)) << error;
        EXPECT_EQ(k.read(read), k.number);
    }
}

// Each question in turn, with its default and, for the passwords, the mask.
TEST_F(Stage, DriverConfigQuestionsInOrder) {
    // The keys stop just short of answering the question, so the screen is examined while the
    // program waits there.
    struct Step {
        Keys before;
        const char *question;
        // Defaults are the golden lines without their keyword, as the field holds only the value.
        // The typed password "pw" must show as two asterisks.
        std::string shown;
    } steps[] = {
        {{}, "Communications Port [0 if nonstandard] :", after(cfg[PORT], "COM")},
        {{'0', E}, "Port Address [e.g. 0x2e8] :", base},
        {{'0', E, E}, "IRQ :", irq},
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
        // Running out of keys proves that the stage was still waiting for input; had it returned,
        // the checks below would look at the wrong screen.
        ASSERT_TRUE(driver(s.before).keys_ran_out);
        // The closing notice has no input field, so its row checks the panel text and the
        // attention colour, then skips the question checks. Searching backwards from position 0
        // makes this a prefix test.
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

} // namespace
