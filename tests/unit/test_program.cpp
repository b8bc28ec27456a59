/*
 * Runs directory changes and program start-up on a headless machine whose drives C: and D: are
 * directory trees built by each test. The Dirs tests call change_dir directly and read back both
 * the current directory and the text passed in. The Startup tests queue the keystrokes first, run
 * setup_run until it ends, and then inspect what it left in setup_state, on the screen and in the
 * current directory. Each case starts the platform afresh, because drive, directory and screen
 * carry over from one run to the next.
 */
#include <algorithm>

#include "fixture.h"

using namespace lwtest;

namespace {

std::string where() {
    char out[161];
    current_dir(out);
    return out;
}

// The directories must exist before start() makes BBS\NET current. Their names are in lower or
// mixed case on purpose, so every DOS path that reaches them relies on a match that ignores case.
struct Dirs : ::testing::Test {
    Tree c, d;
    void SetUp() override {
        c.dir("bbs/net");
        d.dir("Data");
        start(c, "BBS\\NET", &d);
    }
};

TEST_F(Dirs, CurrentDirAtTheRootAndBelowIt) {
    EXPECT_EQ(where(), "C:\\BBS\\NET");
    EXPECT_STREQ(setup_state.start_dir, "C:\\BBS\\NET");
    start(c, "");
    EXPECT_EQ(where(), "C:\\");
}

TEST_F(Dirs, ChangeDir) {
    // The text is upper-cased in place even when the call fails, and bytes above 127 stay as they
    // are. The odd drive letters probe the range check: '1' lies below 'A', and 0xC3 is 'C' with
    // the top bit set, so dropping that bit would wrongly select C:.
    struct Case {
        const char *path;
        int result;
        const char *upper; // the text after the call
        const char *now;   // current drive and directory afterwards
    } cases[] = {
        {"c:\\bbs", 0, "C:\\BBS", "C:\\BBS"},
        {"..", 0, "..", "C:\\BBS"},
        {"\\", 0, "\\", "C:\\"},
        {"d:\\data", 0, "D:\\DATA", "D:\\DATA"},
        {"D:\\NOSUCH", -1, "D:\\NOSUCH", "D:\\"}, // D: stays selected
        {"e:\\bbs", -1, "E:\\BBS", "C:\\BBS\\NET"},
        {"1:\\bbs", -1, "1:\\BBS", "C:\\BBS\\NET"},
        {"\x82:\\bbs", -1, "\x82:\\BBS", "C:\\BBS\\NET"},
        {"\xC3:\\bbs", -1, "\xC3:\\BBS", "C:\\BBS\\NET"},
        {"nosuch", -1, "NOSUCH", "C:\\BBS\\NET"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        start(c, "BBS\\NET", &d);
        // change_dir writes into its argument, so it gets a writable copy instead of the literal.
        char text[40];
        std::strcpy(text, k.path);
        EXPECT_EQ(change_dir(text), k.result);
        EXPECT_STREQ(text, k.upper);
        EXPECT_EQ(where(), k.now);
    }
}

TEST_F(Dirs, ChangeDirToAnotherDriveKeepsThatDrivesDirectoryForLater) {
    char a[] = "D:\\DATA";
    ASSERT_EQ(change_dir(a), 0);
    // A bare drive letter selects the drive without naming a directory, so C: comes back at
    // BBS\NET, where the fixture started it.
    char b[] = "c:";
    ASSERT_EQ(change_dir(b), 0);
    EXPECT_EQ(where(), "C:\\BBS\\NET");
    char e[] = "d:";
    ASSERT_EQ(change_dir(e), 0);
    EXPECT_EQ(where(), "D:\\DATA");
}

// The program run until it ends at "BBS path: " with an empty answer.
Ending abort_at_the_prompt(const Tree &c, std::vector<std::string> env, const Tree *d = nullptr,
                           const std::string &answer = "") {
    start_platform(c, "", d, 'C', std::move(env));
    keys({ESC});
    type(answer);
    keys({ENTER, ' ', ' ', ' '});
    return run([] { setup_run(); });
}

TEST(Startup, EnvironmentSnapshotForTheChildren) {
    Tree c;
    // No strings, exactly as many as are taken, and five too many: with 25, V20=400 and later ones
    // must be missing and the slots from 20 on null.
    for (int count : {0, 20, 25}) {
        SCOPED_TRACE(count);
        std::vector<std::string> env;
        for (int i = 0; i < count; ++i)
            env.push_back("V" + std::to_string(i) + "=" + std::to_string(i * i));
        Ending e = abort_at_the_prompt(c, env);
        ASSERT_TRUE(e.exited);
        char **live = sys_environ();
        int taken = count < 20 ? count : 20;
        for (int i = 0; i < taken; ++i)
            EXPECT_EQ(setup_state.child_env[i], live[i]) << i; // the process's own strings, not copies
        for (int i = taken; i <= CHILD_ENV_MAX; ++i)
            EXPECT_EQ(setup_state.child_env[i], nullptr) << i;
    }
}

// A child's block holds 2048 bytes: the strings with their NULs and one
// NUL more.  20 strings of 2047 bytes all reach the children; at 2048 the
// last is left out, on both builds alike.
TEST(Startup, EnvironmentCutWhereTheChildsBlockIsFull) {
    Tree c;
    for (int total : {2047, 2048}) {
        SCOPED_TRACE(total);
        std::vector<std::string> env;
        // Numbering from 10 keeps each name at three characters. The first 19 strings take 4 + 98
        // + 1 = 103 bytes, 1957 together; the last takes 4 + (total - 1962) + 1 = total - 1957, so
        // the sum is exactly total.
        for (int i = 0; i < 20; ++i)
            env.push_back("V" + std::to_string(i + 10) + "=" + std::string(i < 19 ? 98 : total - 1962, 'x'));
        Ending e = abort_at_the_prompt(c, env);
        ASSERT_TRUE(e.exited);
        int taken = 0;
        while (setup_state.child_env[taken])
            ++taken;
        EXPECT_EQ(taken, total == 2047 ? 20 : 19);
    }
}

// A start directory of 64 characters is taken whole; a longer one (DOSBox
// allows 79) is refused in one line, exit code 1, before the screen is
// touched.
TEST(Startup, StartDirectoryOfAtMost64Characters) {
    Tree c;
    // Seven parts of nine characters make 63, so "X" gives 64 and "XY" 65. The drive prefix is not
    // counted.
    const std::string deep = "DEEPDIR1/DEEPDIR2/DEEPDIR3/DEEPDIR4/DEEPDIR5/DEEPDIR6/DEEPDIR7/";
    for (std::string last : {"X", "XY"}) {
        std::string dir = deep + last;
        SCOPED_TRACE(dir);
        c.dir(dir);
        std::string dos = dir;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        start_platform(c, dos);
        keys({ESC});
        Ending e = run([] { setup_run(); });
        if (dos.size() <= 64) {
            EXPECT_EQ(setup_state.start_dir, "C:\\" + dos);
            continue;
        }
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(host::headless_row(0).substr(0, 57), "lwsetup: the start directory is longer than 64 characters");
        EXPECT_EQ(host::headless_row(1), std::string(80, ' '));
        EXPECT_EQ(host::headless_cursor_row(), 1);
    }
}

TEST(Startup, EveryEndGivesTheScreenAndStartDirectoryBack) {
    Tree c, d;
    d.dir("BBS");
    for (uint8_t mode : {3, 7}) {
        SCOPED_TRACE(int(mode));
        host::HeadlessOptions o;
        o.mode = mode;
        o.drives = {{'C', c.root}, {'D', d.root}};
        o.start_dir = "";
        host::headless_start(o);
        // setup_state is global and would otherwise still hold the previous mode's values.
        setup_state = {};
        con_set_attr(0x2A); // the operator's colours at start
        keys({ESC});
        type("d:\\bbs");
        keys({ENTER, ' ', ' '});
        Ending e = run([] { setup_run(); });
        ASSERT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        // No keys left over shows that the run got through the whole script and did not end early.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(setup_state.saved_mode, mode);
        EXPECT_EQ(setup_state.saved_attr, 0x2A);
        EXPECT_STREQ(setup_state.bbs_dir, "D:\\BBS"); // upper-cased by the move there
        EXPECT_EQ(host::video_mode(), mode);
        EXPECT_EQ(host::con_attr(), 0x2A);
        // 0x2A20 is a blank in the operator's colours, so the whole page must be cleared with the
        // restored attribute, not the program's own.
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col)
                ASSERT_EQ(host::headless_cell(r, col), 0x2A20) << r << "," << col;
        EXPECT_EQ(con_where_x(), 1);
        EXPECT_EQ(con_where_y(), 1);
        // The run had moved to D:\BBS, so this checks that drive and directory are both put back.
        EXPECT_EQ(where(), "C:\\");
    }
}

} // namespace
