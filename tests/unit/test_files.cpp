/*
 * Checks text files opened through sys_fopen under DOS names against the bytes that end up in a
 * temporary tree on the host, and then the stream that sys_stderr puts on the console. A test
 * drives the stream with the C library's own calls, such as fputs, fgets and fclose, and
 * afterwards compares raw bytes and file modes. Failing writes come from a simulated failure or a
 * real size limit, and must show in ferror and fclose.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

struct TextFiles : ::testing::Test {
    lwtest::Tree tree;
    std::string root = tree.root;
    void SetUp() override {
        fs::create_directory(root + "/bbs");
        host::HeadlessOptions o;
        o.drives = {{'C', root}};
        o.start_dir = "BBS";
        host::headless_start(o);
    }
    // A test that stops at a failed ASSERT leaves its streams open and may leave a write failure
    // armed; both are undone here for the test after it.
    void TearDown() override {
        host::files_fail_write(0);
        host::files_close_all();
    }
    std::string host(const std::string &rel) { return root + "/" + rel; }
    std::string bytes(const std::string &rel) {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string &rel, const std::string &b) { std::ofstream(host(rel), std::ios::binary) << b; }
};

TEST_F(TextFiles, WritesNewlinesAsCrLfAndReadsThemBack) {
    FILE *f = sys_fopen("C:\\BBS\\PPPDRC.CFG", "wt+");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(std::fprintf(f, "COM%i", 2), 0);
    std::fputs("\nLOGIN", f);
    std::fprintf(f, "\n%s", "pass%word\r");
    EXPECT_FALSE(std::ferror(f));
    std::rewind(f);
    char line[80];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "COM2\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "LOGIN\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "pass%word\r");
    EXPECT_EQ(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(bytes("bbs/PPPDRC.CFG"), "COM2\r\nLOGIN\r\npass%word\r");
    struct stat st;
    ASSERT_EQ(stat(host("bbs/PPPDRC.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds a password in the clear
}

// The bare name resolves against the start directory BBS. All 15 old bytes must go, not just the
// first 7, and the mode stays 0640 because the existing file is reused.
TEST_F(TextFiles, RewritingEmptiesTheFileUnderAnyCaseOfItsName) {
    put("bbs/script.ini", "old old old old");
    chmod(host("bbs/script.ini").c_str(), 0640);
    FILE *f = sys_fopen("SCRIPT.INI", "wt+");
    ASSERT_NE(f, nullptr);
    std::fputs("ECHO ON", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(bytes("bbs/script.ini"), "ECHO ON");
    EXPECT_FALSE(fs::exists(host("bbs/SCRIPT.INI")));
    struct stat st;
    ASSERT_EQ(stat(host("bbs/script.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The program writes a file, closes it and opens it again to rewrite it;
// a umask that takes the owner's write bit must not stop the second open.
TEST_F(TextFiles, CreatedFilesAreOwnerReadWriteWhateverTheUmask) {
    // With mask 0277 or 0222 a plain create with mode 0600 would give 0400, and the second open
    // for writing would be refused.
    for (mode_t mask : {0277, 0222, 0}) {
        SCOPED_TRACE(mask);
        mode_t old = umask(mask);
        FILE *f = sys_fopen("C:\\BBS\\SCRIPT.INI", "wt+");
        if (f)
            std::fclose(f);
        FILE *again = sys_fopen("C:\\BBS\\SCRIPT.INI", "wt+");
        // The mask belongs to the whole process, so it goes back before an ASSERT can leave the
        // test.
        umask(old);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(std::fclose(again), 0);
        struct stat st;
        ASSERT_EQ(stat(host("bbs/SCRIPT.INI").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(unlink(host("bbs/SCRIPT.INI").c_str()), 0);
    }
}

TEST_F(TextFiles, ReadsCrLfAsNewlineWithinTheLimit) {
    struct Case {
        std::string raw;
        int limit;
        std::vector<std::string> pieces;
    } cases[] = {
        {"ECHO ON\r\nATZ\r\nOK", 80, {"ECHO ON\n", "ATZ\n", "OK"}},
        {"ABCDEFGH\r\nI", 5, {"ABCD", "EFGH", "\n", "I"}},
        {"ABC\r\n", 4, {"ABC", "\n"}},
        {"lone\rCR\r\r\n\r\n", 80, {"lone\rCR\r\n", "\n"}},
        {"end\r", 80, {"end\r"}},
        {"unix\nline", 80, {"unix\n", "line"}},
        {std::string(4095, 'x') + "\r\nnext", 8000, {std::string(4095, 'x') + "\n", "next"}},
        {std::string(4096, 'y') + "\r\n", 8000, {std::string(4096, 'y') + "\n"}},
        {"", 80, {}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.raw.substr(0, 20));
        put("bbs/in.txt", k.raw);
        FILE *f = sys_fopen("C:\\BBS\\IN.TXT", "rt");
        ASSERT_NE(f, nullptr);
        std::vector<char> line(std::size_t(k.limit));
        std::vector<std::string> got;
        while (std::fgets(line.data(), k.limit, f))
            got.push_back(line.data());
        EXPECT_FALSE(std::ferror(f));
        EXPECT_EQ(got, k.pieces);
        EXPECT_EQ(std::fclose(f), 0);
    }
}

TEST_F(TextFiles, RefusesWhatCannotBeOpened) {
    put("bbs/locked.cfg", "keep");
    chmod(host("bbs/locked.cfg").c_str(), 0444);
    fs::create_directory(host("bbs/dir.cfg"));
    struct Case {
        const char *path;
        const char *mode;
    } cases[] = {
        {"C:\\BBS\\NOSUCH.CFG", "rt"},
        {"C:\\NOSUCH\\NEW.CFG", "wt+"},
        {"C:\\BBS\\LOCKED.CFG", "wt+"},
        {"C:\\BBS\\DIR.CFG", "wt+"},
        {"C:\\BBS\\DIR.CFG", "rt"},
        {"C:\\BBS", "rt"},
        {"D:\\NEW.CFG", "wt+"},
        {"C:\\BBS\\NEW.CFG", "ab"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(sys_fopen(k.path, k.mode), nullptr);
    }
    // The refused wt+ must not have emptied the file before failing, nor the refused ab have
    // created one.
    EXPECT_EQ(bytes("bbs/locked.cfg"), "keep");
    EXPECT_FALSE(fs::exists(host("bbs/NEW.CFG")));
}

TEST_F(TextFiles, AFullDiskShowsInFerrorAndFclose) {
    FILE *f = sys_fopen("C:\\BBS\\SCRIPT.INI", "wt+");
    ASSERT_NE(f, nullptr);
    // Write 1 is ECHO ON and succeeds; write 2 is the newline with ATZ and fails whole, so not
    // even a CR LF is left behind. ferror must tell before fclose does.
    host::files_fail_write(2);
    std::fputs("ECHO ON", f);
    EXPECT_FALSE(std::ferror(f));
    std::fprintf(f, "\n%s", "ATZ");
    EXPECT_TRUE(std::ferror(f));
    EXPECT_EQ(std::fclose(f), EOF);
    EXPECT_EQ(bytes("bbs/SCRIPT.INI"), "ECHO ON");
}

TEST_F(TextFiles, AFileSizeLimitShowsAsAWriteError) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    FILE *f = sys_fopen("C:\\BBS\\PPPDRC.CFG", "wt+");
    ASSERT_NE(f, nullptr);
    struct rlimit small = old;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::fputs("COM1", f);
    // COM1 is 4 bytes and fits under the limit of 8; the next text does not. The results are kept
    // and checked once the limit is lifted, since it applies to whatever file this process writes.
    bool early = std::ferror(f);
    std::fputs("\n115200\nuser\npassword", f);
    bool late = std::ferror(f);
    int closed = std::fclose(f);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(early);
    EXPECT_TRUE(late);
    EXPECT_EQ(closed, EOF);
}

// Counts the descriptors whose link under /proc/self/fd reads exactly as path, so path must be
// absolute and free of symlinks. An unreadable link gives an empty path and is not counted.
int open_fds_on(const std::string &path) {
    int n = 0;
    for (auto &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == path)
            ++n;
    }
    return n;
}

// The count of 2 before sys_exit shows that the 0 after it comes from the exit. The stream closed
// early must do no harm there.
TEST_F(TextFiles, ExitClosesWhatIsStillOpen) {
    FILE *closed_early = sys_fopen("C:\\BBS\\A.TXT", "wt+");
    ASSERT_NE(closed_early, nullptr);
    EXPECT_EQ(std::fclose(closed_early), 0);
    FILE *a = sys_fopen("C:\\BBS\\SCRIPT.INI", "wt+");
    FILE *b = sys_fopen("C:\\BBS\\SCRIPT.INI", "rt");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::fputs("ECHO ON\nATZ", a);
    EXPECT_EQ(open_fds_on(host("bbs/SCRIPT.INI")), 2);
    host::HeadlessEnd e = host::headless_run([] { sys_exit(1); });
    EXPECT_TRUE(e.exited) << "sys_exit returned";
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(open_fds_on(host("bbs/SCRIPT.INI")), 0);
    EXPECT_EQ(bytes("bbs/SCRIPT.INI"), "ECHO ON\r\nATZ");
}

TEST_F(TextFiles, StandardErrorGoesToTheConsoleInOrder) {
    FILE *err = sys_stderr();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err, sys_stderr());
    con_printf("one ");
    std::fprintf(err, "two");
    con_putc('!');
    std::fprintf(err, "\n\nDialing your provider...%s", "\n\n");
    std::fputs("PPPD returned 255.", err);
    EXPECT_EQ(host::headless_row(0).substr(0, 8), "one two!");
    EXPECT_EQ(host::headless_row(2).substr(0, 25), "Dialing your provider... ");
    EXPECT_EQ(host::headless_row(4).substr(0, 19), "PPPD returned 255. ");
    EXPECT_EQ(host::headless_cursor_row(), 4);
    EXPECT_EQ(host::headless_cursor_col(), 18);
    // As DOS's teletype writes it: every cell keeps its attribute, not the
    // console's, and a tab is blanks to the next stop of 8 columns.
    con_set_attr(0x4E);
    // Paints the rest of row 4 with 0x4E, so that a cell written with the 0x1E set next would
    // show.
    con_clear_eol();
    con_set_attr(0x1E);
    // The x stands in column 18, the first tab fills up to column 24, where the bar goes, and the
    // second ends at 32.
    std::fputs("x\t|\t", err);
    EXPECT_EQ(host::headless_row(4).substr(18, 8), "x     | ");
    for (int col = 18; col < 80; ++col)
        EXPECT_EQ(host::headless_cell(4, col) >> 8, 0x4E) << col;
    EXPECT_EQ(host::headless_cursor_col(), 32);
}

} // namespace
