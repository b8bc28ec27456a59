/*
 * Exercises how the BBS directory is found: which default is offered, how a typed answer is
 * cleaned and checked, and what counts as an existing NETWORK.EXE. Each case builds host
 * directories that stand for DOS drives, starts the headless screen over them, queues keys and
 * runs find_bbs_dir. A run ends by returning, by exiting, or by running out of keys; the last
 * leaves the program at a question or notice, so its panel can be read. The keys must therefore
 * stop exactly at the screen under test.
 */
#include "fixture.h"

using namespace lwtest;

namespace {

// The text in the field after "BBS path: ", up to the first filler.
std::string field_text() {
    std::string row = host::headless_row(PANEL_TEXT_ROW);
    std::string s;
    // The field starts 11 columns right of the panel text. Blanks are kept, so a stray one in the
    // default would show up in the comparison.
    for (int c = PANEL_TEXT_COL + 11; c < SCREEN_COLS && uint8_t(row[c]) != FILLER; ++c)
        s += row[c];
    return s;
}

std::string where() {
    char out[161];
    current_dir(out);
    return out;
}

// File names are host paths below the root of their drive, while start_dir and offered are DOS
// paths.
struct Scenario {
    const char *name;
    std::vector<std::string> c_files, c_dirs, d_files;
    char start_drive;
    const char *start_dir;
    bool prompt;          // false: the start directory was taken at once
    const char *offered;  // the default offered, or bbs_dir without a prompt
};

TEST(BbsDir, WhereTheDefaultComesFrom) {
    // WWIV is tried before BBS, and a WWIV directory without NETWORK.EXE leaves the field empty
    // instead of falling through to BBS. With neither directory there, the start drive plus \BBS
    // is offered, which on D: gives D:\BBS although C: holds both.
    const Scenario cases[] = {
        {"start directory holds both files", {"bbs/NETWORK.EXE", "bbs/CONFIG.DAT", "wwiv/NETWORK.EXE"}, {}, {}, 'C',
         "BBS", false, "C:\\BBS"},
        {"lower-case host names count", {"wwiv/net/network.exe", "wwiv/net/config.dat"}, {}, {}, 'C', "WWIV\\NET",
         false, "C:\\WWIV\\NET"},
        {"the root of a drive, with the doubled backslash", {"NETWORK.EXE", "CONFIG.DAT"}, {}, {}, 'C', "", false,
         "C:\\"},
        {"NETWORK.EXE without CONFIG.DAT", {"bbs/NETWORK.EXE", "wwiv/NETWORK.EXE"}, {}, {}, 'C', "BBS", true,
         "C:\\WWIV"},
        {"WWIV without NETWORK.EXE hides BBS", {"bbs/NETWORK.EXE"}, {"wwiv"}, {}, 'C', "", true, ""},
        {"BBS with NETWORK.EXE", {"bbs/NETWORK.EXE"}, {}, {}, 'C', "", true, "C:\\BBS"},
        {"BBS without NETWORK.EXE", {}, {"bbs"}, {}, 'C', "", true, ""},
        {"neither directory", {}, {"other"}, {}, 'C', "", true, "C:\\BBS"},
        {"candidates on the start drive only", {"wwiv/NETWORK.EXE", "bbs/NETWORK.EXE"}, {}, {"x"}, 'D', "", true,
         "D:\\BBS"},
    };
    for (const Scenario &k : cases) {
        SCOPED_TRACE(k.name);
        Tree c, d;
        for (auto &f : k.c_files)
            c.file(f);
        for (auto &f : k.c_dirs)
            c.dir(f);
        for (auto &f : k.d_files)
            d.file(f);
        start(c, k.start_dir, &d, k.start_drive);
        // Kept from before the run, because the search changes directory while it probes and has
        // to come back.
        std::string start_was = setup_state.start_dir;
        // No keys are queued: the call returns if the start directory was taken, and otherwise
        // stops at the question with the default still untouched in its field.
        Ending e = run(find_bbs_dir);
        if (!k.prompt) {
            ASSERT_TRUE(e.returned);
            EXPECT_STREQ(setup_state.bbs_dir, k.offered);
            EXPECT_EQ(where(), start_was);
            continue;
        }
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text().substr(0, 9), "BBS path:");
        EXPECT_EQ(field_text(), k.offered);
        EXPECT_EQ(where(), start_was); // back from probing the candidates
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL + 11), FIELD_BG << 4 | FIELD_FG);
    }
}

// One typed answer and its outcome; bbs_dir is compared when found is true, not_found when it is
// false.
struct Answer {
    const char *name;
    std::vector<std::string> files; // on C:, started in C:\ (D: is empty)
    std::string typed;              // after Esc
    bool found;
    const char *bbs_dir;            // when found
    const char *not_found;          // the path in "%s not found!"
};

TEST(BbsDir, TheOperatorsAnswer) {
    // The relative answer "bbs" is accepted when bbs/bbs/NETWORK.EXE exists, because
    // BBS\NETWORK.EXE is looked up from inside C:\BBS. With a single bbs/NETWORK.EXE the same
    // answer fails. One trailing backslash is dropped, even from C:\, so two leave one.
    const Answer cases[] = {
        {"one trailing backslash removed, letters upper-cased", {"bbs/NETWORK.EXE"}, "c:\\bbs\\", true, "C:\\BBS", ""},
        {"the root answered as C:\\", {"NETWORK.EXE"}, "C:\\", true, "C:", ""},
        {"two trailing backslashes keep one", {"bbs/NETWORK.EXE"}, "C:\\BBS\\\\", true, "C:\\BBS\\", ""},
        {"leading blanks stay, trailing ones go", {"bbs/NETWORK.EXE"}, "C:\\BBS  ", true, "C:\\BBS", ""},
        {"relative answer resolved twice", {"bbs/NETWORK.EXE"}, "bbs", false, "", "BBS\\NETWORK.EXE"},
        {"relative answer with the nested copy", {"bbs/bbs/NETWORK.EXE"}, "bbs", true, "BBS", ""},
        {"a drive beyond the last", {"bbs/NETWORK.EXE"}, "q:\\bbs", false, "", "Q:\\BBS\\NETWORK.EXE"},
        {"a directory that is not there", {"bbs/NETWORK.EXE"}, "C:\\BBSX", false, "", "C:\\BBSX\\NETWORK.EXE"},
        {"a directory named NETWORK.EXE", {"bbs/NETWORK.EXE/x"}, "C:\\BBS", false, "", "C:\\BBS\\NETWORK.EXE"},
        {"CONFIG.DAT alone is not enough", {"bbs/CONFIG.DAT"}, "C:\\BBS", false, "", "C:\\BBS\\NETWORK.EXE"},
    };
    for (const Answer &k : cases) {
        SCOPED_TRACE(k.name);
        Tree c, d;
        for (auto &f : k.files)
            c.file(f);
        start(c, "", &d);
        keys({ESC});
        type(k.typed);
        // The two spare keys tell the outcomes apart: an accepted answer leaves both unread, while
        // a refused one uses them up on its two notices before the exit with code 1.
        keys({ENTER, 'a', 'b'});
        Ending e = run(find_bbs_dir);
        if (k.found) {
            ASSERT_TRUE(e.returned);
            EXPECT_STREQ(setup_state.bbs_dir, k.bbs_dir);
            EXPECT_EQ(host::headless_keys_left(), 2u);
            continue;
        }
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        // The first of the two notices, then the second one, each with a key.
        start(c, "", &d);
        keys({ESC});
        type(k.typed);
        keys({ENTER});
        // With no key after Enter the run stops at the first notice; the run after it adds one key
        // to stop at the second.
        e = run(find_bbs_dir);
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text(), std::string(k.not_found) + " not found!");
        EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
        start(c, "", &d);
        keys({ESC});
        type(k.typed);
        keys({ENTER, ' '});
        e = run(find_bbs_dir);
        ASSERT_TRUE(e.keys_ran_out);
        EXPECT_EQ(panel_text(), "Install Lanternwick after WWIV and net36 are installed properly.");
    }
}

// A valid NETWORK.EXE is in place, so the abort comes from the answer alone. Three blanks count as
// empty because trailing blanks are removed.
TEST(BbsDir, EmptyAnswerAborts) {
    Tree c;
    c.file("bbs/NETWORK.EXE");
    for (const char *typed : {"", "   "}) {
        start(c, "");
        keys({ESC});
        type(typed);
        keys({ENTER});
        ASSERT_TRUE(run(find_bbs_dir).keys_ran_out);
        EXPECT_EQ(panel_text(), "Installation aborted!");
        EXPECT_EQ(attr_at(PANEL_TOP, PANEL_LEFT), ATTR_ATTENTION);
    }
    // The same answer with a key for the notice: the program then exits with code 1.
    start(c, "");
    keys({ESC, ENTER, ' '});
    Ending e = run(find_bbs_dir);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
}

TEST(BbsDir, FileExistsSeesHiddenAndSystemFiles) {
    Tree c;
    c.file("bbs/NETWORK.EXE");
    c.file("hid/NETWORK.EXE");
    c.file("sys/NETWORK.EXE");
    c.file("ro/NETWORK.EXE", "x", 0444);
    c.dir("dir/NETWORK.EXE");
    // The DOS attributes are stored as extended attributes: 0x22 is archive plus hidden, 0x24
    // archive plus system. A file system without them cannot hold the case, so the test is
    // skipped.
    if (!c.attrib("hid/NETWORK.EXE", "0x22") || !c.attrib("sys/NETWORK.EXE", "0x24"))
        GTEST_SKIP() << "no user xattrs on this file system";
    start(c, "");
    struct Case {
        const char *path;
        int found;
    } cases[] = {{"C:\\BBS\\NETWORK.EXE", 1}, {"C:\\HID\\NETWORK.EXE", 1}, {"C:\\SYS\\NETWORK.EXE", 1},
                 {"C:\\RO\\NETWORK.EXE", 1},  {"C:\\DIR\\NETWORK.EXE", 0}, {"C:\\NONE\\NETWORK.EXE", 0}};
    for (const Case &k : cases)
        EXPECT_EQ(file_exists(k.path), k.found) << k.path;
    // Both are accepted as an answer; a directory of that name is not.
    for (const char *dir : {"C:\\HID", "C:\\SYS"}) {
        start(c, "");
        keys({ESC});
        type(dir);
        keys({ENTER});
        EXPECT_TRUE(run(find_bbs_dir).returned) << dir;
    }
    start(c, "");
    keys({ESC});
    type("C:\\DIR");
    // The two blanks dismiss the two notices, so the run reaches its exit.
    keys({ENTER, ' ', ' '});
    EXPECT_EQ(run(find_bbs_dir).code, 1);
}

} // namespace
