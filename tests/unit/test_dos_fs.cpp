/*
 * Checks the DOS path, drive, directory and file calls of the host platform against real scratch
 * trees mapped as drives. The DosFs tests give DOS paths to dos_resolve or to the sys_ calls, then
 * look at the trees under their host names to see what was really done. The current drive and the
 * directory of each drive live in the host, not in the fixture: SetUp sets them anew for each
 * test, but within a test they carry over from one case to the next. The DosBoot tests start the
 * drives from environment variables and read the outcome through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

using lwtest::Tree;

// C: and D: over two trees, F: mapped so that E: is a gap; C:\BBS is the
// start directory, kept in lower case on the host as an operator's copy
// from a Unix archive would be.
struct DosFs : ::testing::Test {
    Tree c, d, f;
    void SetUp() override {
        // The spellings differ in case on purpose: a resolved path must give each existing name as
        // the host has it, not as the DOS path spells it.
        c.file("bbs/network.exe");
        c.file("bbs/CONFIG.DAT");
        c.dir("wwiv");
        d.dir("Net");
        // Three host names that are one name to DOS. An exact match is taken first, so Dup.txt
        // finds itself; dUP.tXT matches none exactly and is expected to give DUP.TXT.
        c.file("dups/Dup.txt");
        c.file("dups/DUP.TXT");
        c.file("dups/dup.txt");
        host::HeadlessOptions o;
        o.drives = {{'C', c.root}, {'D', d.root}, {'F', f.root}};
        o.start_drive = 'C';
        o.start_dir = "BBS";
        host::headless_start(o);
        host::files_faults_clear();
    }
    // Drives count from 1 here, with 0 for the current one, so C: is 3 and D: is 4. sys_get_drive
    // and sys_set_drive count from 0, where C: is 2.
    std::string dir_of(int drive) {
        char out[80];
        // The root directory reads as an empty string, so the buffer is filled first: a call that
        // wrote nothing could otherwise pass for the root.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(sys_get_dir(drive, out), 0);
        return out;
    }
};

TEST_F(DosFs, ResolvesDosPathsOntoTheDrives) {
    // This link stays inside C:, so it is followed like a directory. Links that lead out are the
    // subject of the next test.
    symlink((c.root + "/bbs").c_str(), c.at("link").c_str());
    struct Case {
        // Doubled backslashes count as one, a forward slash separates too, and a path without a
        // leading backslash starts from the drive's current directory. A .. at the root stays
        // there, so C:\..\..\BBS is C:\BBS. The last two cases mark the longest path: 3 + 124 =
        // 127 characters resolve, 128 are refused.
        std::string dos;
        bool ok;
        std::string host; // relative to the C: tree unless it starts with '/'
        // Only the last name may be missing: it then resolves with exists false and keeps the case
        // it was typed in, as NEW.TXT does. A missing directory on the way, or a file used as one,
        // refuses the whole path.
        bool exists;
    } cases[] = {
        {"C:\\BBS\\NETWORK.EXE", true, "bbs/network.exe", true},
        {"c:\\bbs\\Network.Exe", true, "bbs/network.exe", true},
        {"C:\\\\NETWORK.EXE", true, "NETWORK.EXE", false},
        {"C:\\\\BBS\\\\NETWORK.EXE", true, "bbs/network.exe", true},
        {"C:\\BBS/CONFIG.DAT", true, "bbs/CONFIG.DAT", true},
        {"NETWORK.EXE", true, "bbs/network.exe", true},
        {"C:NETWORK.EXE", true, "bbs/network.exe", true},
        {"\\BBS\\CONFIG.DAT", true, "bbs/CONFIG.DAT", true},
        {"C:\\..\\..\\BBS\\NETWORK.EXE", true, "bbs/network.exe", true},
        {"..\\..\\..\\..\\etc\\passwd", false, "", false},
        {"..\\..\\..\\PASSWD", true, "PASSWD", false},
        {"C:\\BBS\\.\\NEW.TXT", true, "bbs/NEW.TXT", false},
        {"C:\\BBS\\..", true, "", true},
        {"C:\\", true, "", true},
        {"C:\\LINK\\NETWORK.EXE", true, "link/network.exe", true},
        {"C:\\DUPS\\Dup.txt", true, "dups/Dup.txt", true},
        {"C:\\DUPS\\dUP.tXT", true, "dups/DUP.TXT", true},
        {"C:\\NOSUCH\\X", false, "", false},
        {"C:\\BBS\\NETWORK.EXE\\X", false, "", false},
        {"C:\\BBS\\NE\x01.EXE", false, "", false},
        {"C:\\BBS\\A<B", false, "", false},
        {"D:\\NET\\", true, d.root + "/Net", true},
        {"D:NET", true, d.root + "/Net", true},
        {"E:\\X", false, "", false},
        {"Z:\\", false, "", false},
        {"1:\\BBS", false, "", false},
        {"\xC3:\\BBS", false, "", false},
        {"C:\\" + std::string(124, 'A'), true, "AAAAAAAA", false},
        {"C:\\" + std::string(125, 'A'), false, "", false},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.dos);
        // A refusal must leave the caller's string alone, which this value makes visible.
        std::string h = "unchanged";
        bool exists = false;
        bool ok = host::dos_resolve(k.dos.c_str(), h, exists);
        ASSERT_EQ(ok, k.ok);
        if (!ok) {
            EXPECT_EQ(h, "unchanged");
            continue;
        }
        // An empty entry stands for the root of C:, and a leading slash marks a full host path,
        // which the D: cases need.
        std::string want = k.host.empty() ? c.root : k.host[0] == '/' ? k.host : c.at(k.host);
        EXPECT_EQ(h, want);
        EXPECT_EQ(exists, k.exists);
    }
}

TEST_F(DosFs, NoPathLeavesItsDrive) {
    // Links from C: into the tree of F:, which lies outside C:.
    f.file("secret/passwd");
    // Three kinds of link out of the drive: to a directory, to a name that does not exist, and to
    // a file.
    fs::create_directory_symlink(f.at("secret"), c.at("bbs/out"));
    symlink(f.at("gone").c_str(), c.at("bbs/dangling").c_str());
    symlink(f.at("secret/passwd").c_str(), c.at("bbs/pw.txt").c_str());
    for (const char *p : {"C:\\BBS\\OUT", "C:\\BBS\\OUT\\PASSWD", "C:\\BBS\\DANGLING", "C:\\BBS\\PW.TXT",
                          "C:\\BBS\\OUT\\..\\..\\..\\SECRET"}) {
        SCOPED_TRACE(p);
        std::string h;
        bool exists = false;
        bool ok = host::dos_resolve(p, h, exists);
        // Two outcomes are accepted, a refusal or a path inside C: that does not exist. The slash
        // after the root matters, because without it a neighbouring tree whose name merely starts
        // the same would count as inside.
        if (ok) {
            EXPECT_EQ(h.rfind(c.root + "/", 0), 0u) << h;
        }
        EXPECT_FALSE(ok && exists) << h;
    }
    // Opening a dangling link for writing would create its target on the host, so the next line
    // looks for that file in the tree of F:.
    EXPECT_EQ(sys_fopen("C:\\BBS\\DANGLING", "wt+"), nullptr);
    EXPECT_FALSE(fs::exists(f.at("gone")));
    EXPECT_EQ(sys_chdir("C:\\BBS\\OUT"), -1);
    EXPECT_EQ(sys_find_first("C:\\BBS\\PW.TXT", 0x02), -1);
}

TEST_F(DosFs, DrivesAndTheirCount) {
    EXPECT_EQ(sys_get_drive(), 2);
    // sys_set_drive returns the number of drives up to the highest mapped one, gaps included,
    // whether or not the change was made. Only sys_get_drive shows if it was, so an unmapped or
    // out-of-range number must leave it at 2.
    EXPECT_EQ(sys_set_drive(sys_get_drive()), 6); // A..F, F the highest mapped
    EXPECT_EQ(sys_set_drive(4), 6);               // E: is not mapped
    EXPECT_EQ(sys_get_drive(), 2);
    EXPECT_EQ(sys_set_drive(26), 6);
    EXPECT_EQ(sys_set_drive(-1), 6);
    EXPECT_EQ(sys_get_drive(), 2);
    sys_set_drive(3);
    EXPECT_EQ(sys_get_drive(), 3);
    char out[80];
    // Here 5 is E:, since sys_get_dir counts from 1; in sys_set_drive above the same drive is 4.
    EXPECT_EQ(sys_get_dir(5, out), -1); // E:
}

TEST_F(DosFs, EachDriveKeepsItsOwnDirectory) {
    EXPECT_EQ(dir_of(0), "BBS");
    // The host directory is called Net, but the current directory is reported in capitals.
    EXPECT_EQ(sys_chdir("D:\\NET"), 0);
    EXPECT_EQ(sys_get_drive(), 2); // a drive prefix does not select the drive
    EXPECT_EQ(dir_of(0), "BBS");
    EXPECT_EQ(dir_of(4), "NET");
    sys_set_drive(3);
    EXPECT_EQ(dir_of(0), "NET");
    EXPECT_EQ(dir_of(3), "BBS");
    // A relative path on C: still starts from C:'s own directory.
    std::string h;
    bool exists = false;
    ASSERT_TRUE(host::dos_resolve("C:CONFIG.DAT", h, exists));
    EXPECT_TRUE(exists);
}

TEST_F(DosFs, ChangesDirectory) {
    // The longest current directory allowed. The directory C below it does exist, yet the case
    // that enters it from here is refused, since its path would be 64 + 2 = 66 characters long.
    std::string deep64 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"; // 64
    ASSERT_EQ(deep64.size(), 64u);
    c.dir("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB/C");
    struct Case {
        // The cases run in order, each from the directory the one before it left, so moving or
        // dropping one changes what the next should give. The second .. is already at the root and
        // still succeeds, and C: alone succeeds without moving.
        const char *path;
        int result;
        std::string dir; // C:'s directory afterwards
    } cases[] = {
        {"..", 0, ""},
        {"..", 0, ""},
        {"wwiv", 0, "WWIV"},
        {"C:\\BBS\\..\\WWIV\\.", 0, "WWIV"},
        {"\\", 0, ""},
        {"C:\\\\BBS", 0, "BBS"},
        {"C:", 0, "BBS"},
        {"C:\\BBS\\NETWORK.EXE", -1, "BBS"},
        {"C:\\NOSUCH", -1, "BBS"},
        {"", -1, "BBS"},
        {"E:\\", -1, "BBS"},
        {"D:\\NOSUCH", -1, "BBS"},
        {"C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 0, deep64},
        {"C", -1, deep64},
        {"C:\\BBS\\", 0, "BBS"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(sys_chdir(k.path), k.result);
        // Checked after failures too: a refused change must leave the directory as it was, and a
        // path on another drive must not touch that of C:.
        EXPECT_EQ(dir_of(3), k.dir);
        EXPECT_EQ(sys_get_drive(), 2);
    }
}

TEST_F(DosFs, FindFirstUnderTheHiddenMask) {
    c.file("bbs/readonly.dat");
    chmod(c.at("bbs/readonly.dat").c_str(), 0444);
    // A directory named like a file is found only when the mask has the 10h bit, while the
    // read-only file above needs no bit of its own.
    c.dir("bbs/file.dat");
    struct Case {
        const char *path;
        unsigned mask;
        int result;
    } cases[] = {
        {"C:\\BBS\\NETWORK.EXE", 0x02, 0},
        {"C:\\\\BBS\\network.exe", 0x02, 0},
        {"C:\\BBS\\READONLY.DAT", 0x02, 0},
        {"C:\\BBS\\FILE.DAT", 0x02, -1},
        {"C:\\BBS\\FILE.DAT", 0x12, 0},
        {"C:\\BBS", 0x02, -1},
        {"C:\\BBS\\", 0x02, -1},
        {"C:\\BBS\\NOSUCH.EXE", 0x02, -1},
        {"C:\\WWIV\\NETWORK.EXE", 0x02, -1},
        {"E:\\NETWORK.EXE", 0x02, -1},
        {"C:\\BBS\\*.EXE", 0x02, 0},
        {"C:\\BBS\\NET????.EXE", 0x02, 0},
        {"C:\\BBS\\*.ZZZ", 0x02, -1},
        {"C:\\BBS\\N*K*.E?E", 0x02, 0},
        {"C:\\BBS\\*", 0x02, 0},
        {"C:\\BBS\\*W*R*K*", 0x02, 0},
        {"C:\\BBS\\NETWORK.EXE?", 0x02, -1},
        {"C:\\WWIV\\*.*", 0x02, -1},
        {"C:\\*.*", 0x10, 0},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(sys_find_first(k.path, k.mask), k.result);
    }
    // Many stars against a long name must not take exponential time.
    c.file("bbs/" + std::string(200, 'a'));
    // The closing b matches nothing in a name made of a's, so a matcher that tries each way of
    // sharing the letters among the stars would have to go through them all before it fails.
    std::string stars = "C:\\BBS\\" + std::string(100, '*') + "b";
    EXPECT_EQ(sys_find_first(stars.c_str(), 0x02), -1);
}

TEST_F(DosFs, FindFirstReadsDosAttributesFromXattrs) {
    // Tries the attribute on one file first, because some file systems refuse user attributes and
    // the cases below would then fail for a reason that is not the code's.
    if (setxattr(c.at("bbs/CONFIG.DAT").c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "this file system refuses user xattrs (" << strerror(errno) << "): hidden/system cases not run";
    // Builds the binary form of the attribute: the text, a zero byte, the version in 2 bytes and
    // again in 4, the flags, the attribute word and 8 zero bytes. With no text and version 4 that
    // is 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes. Version 1 has no flags field, so it is 4 bytes shorter.
    auto binary = [](const std::string &hex, uint16_t version, uint32_t flags, uint32_t attr) {
        std::string v = hex;
        v += '\0';
        auto put = [&v](uint64_t x, int n) {
            // Low byte first, whatever the byte order of the machine.
            for (int i = 0; i < n; ++i)
                v += char(x >> (8 * i));
        };
        put(version, 2);
        put(version, 4);
        if (version != 1)
            put(flags, 4);
        put(attr, 4);
        put(0, 8);
        return v;
    };
    struct Case {
        std::string value;
        // 0 means found. Hidden files (02h) show under this mask and system files (04h) do not, so
        // 0X6, which is both, is refused. A value that cannot be read counts as no attributes, and
        // the file is found.
        int result; // under mask 02h
    } cases[] = {
        {"0x2", 0},
        {"0x22", 0},
        {std::string("0x20\0", 5), 0},
        {"0x4", -1},
        {"0X6", -1},
        {"0x1", 0},
        {binary("", 4, 1, 0x02), 0},
        {binary("", 4, 1, 0x04), -1},
        {binary("", 4, 0, 0x04), 0},  // attribute word not marked valid
        {binary("", 1, 0, 0x06), -1},
        {binary("0x4", 4, 1, 0x02), -1}, // the leading text decides
        {binary("", 3, 1, 0x24), -1},
        {std::string("\0\x04", 2), 0},  // truncated
        {"garbage", 0},
        {"0x", 0},
        {"", 0},
    };
    // Numbers the files in the order of the cases. F3.DAT at the end of the test is the fourth
    // one, whose value is 0x4, so a case put in before it would change what that check looks at.
    int n = 0;
    for (auto &k : cases) {
        std::string name = "bbs/f" + std::to_string(n++) + ".dat";
        SCOPED_TRACE(name);
        c.file(name);
        // The size is passed separately because several values hold zero bytes.
        ASSERT_EQ(setxattr(c.at(name).c_str(), "user.DOSATTRIB", k.value.data(), k.value.size(), 0), 0);
        std::string dos = "C:\\" + name;
        for (char &ch : dos)
            ch = ch == '/' ? '\\' : ch;
        EXPECT_EQ(sys_find_first(dos.c_str(), 0x02), k.result);
    }
    // A system file shows under a mask that asks for system files.
    EXPECT_EQ(sys_find_first("C:\\BBS\\F3.DAT", 0x06), 0);
}

TEST_F(DosFs, RemoveRefusesReadOnlyFilesAndDirectories) {
    c.file("bbs/locked.dat");
    // The host lets a read-only file be deleted when its directory is writable, so the refusal has
    // to come from sys_remove itself.
    chmod(c.at("bbs/locked.dat").c_str(), 0444);
    EXPECT_EQ(sys_remove("C:\\BBS\\LOCKED.DAT"), -1);
    EXPECT_TRUE(fs::exists(c.at("bbs/locked.dat")));
    EXPECT_EQ(sys_remove("C:\\WWIV"), -1);
    EXPECT_TRUE(fs::exists(c.at("wwiv")));
    EXPECT_EQ(sys_remove("C:\\BBS\\NOSUCH.DAT"), -1);
    EXPECT_EQ(sys_remove("C:\\BBS\\"), -1);
    EXPECT_EQ(sys_remove("config.dat"), 0);
    EXPECT_FALSE(fs::exists(c.at("bbs/CONFIG.DAT")));
}

TEST_F(DosFs, RenameNeverReplaces) {
    c.file("bbs/script.ini", "new");
    c.file("bbs/Pppdrc.tmp", "old");
    // The host's own rename silently replaces an existing target, but DOS refuses. The target here
    // is spelled Pppdrc.tmp, so the check for it must ignore case as well.
    EXPECT_EQ(sys_rename("C:\\BBS\\SCRIPT.INI", "C:\\BBS\\PPPDRC.TMP"), -1);
    EXPECT_EQ(c.read("bbs/script.ini"), "new");
    EXPECT_EQ(c.read("bbs/Pppdrc.tmp"), "old");
    EXPECT_EQ(sys_rename("C:\\BBS\\NOSUCH.INI", "C:\\BBS\\OTHER.INI"), -1);
    EXPECT_EQ(sys_rename("C:\\BBS\\SCRIPT.INI", "D:\\SCRIPT.INI"), -1);
    EXPECT_EQ(sys_rename("C:\\BBS\\SCRIPT.INI", "C:\\NOSUCH\\SCRIPT.INI"), -1);
    // The source must survive each kind of refusal: an existing target, another drive and a
    // missing directory.
    EXPECT_EQ(c.read("bbs/script.ini"), "new");

    ASSERT_EQ(sys_remove("C:\\BBS\\PPPDRC.TMP"), 0);
    // With the old file gone the same rename works, and the new host name takes the spelling given
    // in the call.
    EXPECT_EQ(sys_rename("c:\\bbs\\script.INI", "C:\\BBS\\PPPDRC.TMP"), 0);
    EXPECT_FALSE(fs::exists(c.at("bbs/script.ini")));
    EXPECT_EQ(c.read("bbs/PPPDRC.TMP"), "new");
}

TEST_F(DosFs, CutsEachNameTo83AsDosDoes) {
    c.file("bbsdirec/pppdrc.cfg", "found");
    c.dir("longhostname/inner");
    struct Case {
        const char *dos;
        // Each name is cut to 8 characters and its extension to 3 before it is looked up, so
        // BBSDIRECTORY reaches bbsdirec and CFGOLD reaches cfg. BBSDIREC.TORY keeps its extension
        // as TOR, which is another name, and is refused because no such directory exists.
        std::string host; // "" when refused
        bool exists;
    } cases[] = {
        {"C:\\BBSDIRECTORY\\PPPDRC.CFG", "bbsdirec/pppdrc.cfg", true},
        {"C:\\BBSDIRECTORY\\PPPDRC.CFGOLD", "bbsdirec/pppdrc.cfg", true},
        {"C:\\BBSDIREC.TORY\\PPPDRC.CFG", "", false},
        {"C:\\BBSDIRECTORY\\NEWCONFIG.TEXT", "bbsdirec/NEWCONFI.TEX", false},
        // A host name longer than 8.3 has no short alias: it is reached whole.
        {"C:\\LONGHOSTNAME\\INNER", "longhostname/inner", true},
        {"C:\\LONGHOST\\INNER", "", false},
        // A dot with nothing after it is no part of the name.
        {"C:\\BBSDIREC.\\PPPDRC.CFG.", "bbsdirec/pppdrc.cfg", true},
        {"C:\\BBSDIREC\\NEWFILE.", "bbsdirec/NEWFILE", false},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.dos);
        std::string h;
        bool exists = false;
        bool ok = host::dos_resolve(k.dos, h, exists);
        EXPECT_EQ(ok, !k.host.empty());
        if (ok) {
            EXPECT_EQ(h, c.at(k.host));
            EXPECT_EQ(exists, k.exists);
        }
    }
    // The cut holds for the calls too, not just for dos_resolve: the current directory is reported
    // in its short form, and PPPDRC.CFGX opens the file whose extension is cfg.
    ASSERT_EQ(sys_chdir("C:\\BBSDIRECTORY"), 0);
    EXPECT_EQ(dir_of(0), "BBSDIREC");
    FILE *f = sys_fopen("PPPDRC.CFGX", "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// Two host names that differ only in case are one name to DOS.  Changing
// either could empty the one whose copy the other was taken for, so
// neither is changed: the program stops at the name before any change.
TEST(DosNames, NamesDifferingOnlyInCaseAreNeverChanged) {
    lwtest::Tree c;
    c.file("bbs/PPPDRC.CFG", "upper");
    c.file("bbs/pppdrc.cfg", "lower");
    c.file("bbs/PPPDRC.TMP", "new");
    lwtest::start(c);
    std::strcpy(setup_state.bbs_dir, "C:\\BBS");
    lwtest::Ending e = lwtest::run([] {
        WizardTexts w{};
        check_stage(&w, lwtest::stage_of("PPPDRC.CFG"), CHECK_AT_STAGE);
    });
    // No keys were given, so the run ends at the first wait for one, with the message still on the
    // panel for the next line to read.
    EXPECT_TRUE(e.keys_ran_out);
    EXPECT_EQ(lwtest::panel_text(), "Unable to create C:\\BBS\\PPPDRC.CFG");
    EXPECT_EQ(sys_file_state("C:\\BBS\\pppdrc.CFG"), -1);
    EXPECT_EQ(sys_rename("C:\\BBS\\PPPDRC.TMP", "C:\\BBS\\PPPDRC.CFG"), -1);
    // Opening with wt+ would empty the file, so it is refused both for a name that matches one
    // host file exactly and for a spelling that matches neither.
    EXPECT_EQ(sys_fopen("C:\\BBS\\PPPDRC.CFG", "wt+"), nullptr);
    EXPECT_EQ(sys_fopen("C:\\BBS\\Pppdrc.Cfg", "wt+"), nullptr);
    EXPECT_EQ(sys_remove("C:\\BBS\\pppdrc.cfg"), -1);
    // Looking is harmless: the exact name first.
    EXPECT_EQ(sys_find_first("C:\\BBS\\PPPDRC.CFG", 0x06), 0);
    FILE *f = sys_fopen("C:\\BBS\\PPPDRC.CFG", "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(c.read("bbs/PPPDRC.CFG"), "upper");
    EXPECT_EQ(c.read("bbs/pppdrc.cfg"), "lower");
    EXPECT_EQ(c.read("bbs/PPPDRC.TMP"), "new");
    EXPECT_FALSE(c.exists("bbs/PPPDRC.BAK"));
    // With one of them gone, the other is the name again, in any case.
    ASSERT_EQ(unlink(c.at("bbs/PPPDRC.CFG").c_str()), 0);
    EXPECT_EQ(sys_rename("C:\\BBS\\PPPDRC.CFG", "C:\\BBS\\PPPDRC.BAK"), 0);
    EXPECT_EQ(c.read("bbs/PPPDRC.BAK"), "lower");
}

// Someone who can write the BBS directory swaps a link in after the path
// is resolved and before the operation acts: the name itself, or the
// directory above it.  Whatever the operation does then, it does inside
// C:, and the tree the link leads to is left as it was.
TEST_F(DosFs, ALinkSwappedInMeanwhileLeadsNowhereOutside) {
    // The child program is expected beside the running test binary. It is copied to C: so that it
    // can be started by a DOS path.
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "lwchild", c.at("EPPPDD.EXE"));
    c.file("bbs/PPPDRC.CFG", "inside");
    f.file("victim/PPPDRC.CFG", "outside");
    // A snapshot of the F: tree, each path with its contents. Comparing two of them shows a file
    // that was created, changed or removed.
    auto outside = [this] {
        std::map<std::string, std::string> m;
        for (auto &e : fs::recursive_directory_iterator(f.root))
            m[e.path().string()] = e.is_regular_file() ? f.read(fs::relative(e.path(), f.root)) : "";
        return m;
    };
    const auto before = outside();
    auto swap = [this](bool dir, const std::string &host) {
        if (dir) {
            // The real directory is moved aside and the link takes its name, so the same DOS path
            // now leads to the victim's PPPDRC.CFG.
            fs::rename(c.at("bbs"), c.at("bbs.was"));
            fs::create_directory_symlink(f.at("victim"), c.at("bbs"));
            return;
        }
        // symlink_status looks at the name itself and does not follow a link. When the name is
        // new, as in the create case, there is nothing to move aside, and the link made below
        // dangles.
        if (fs::exists(fs::symlink_status(host)))
            fs::rename(host, host + ".was");
        fs::create_symlink(f.at("victim") + "/" + fs::path(host).filename().string(), host);
    };
    auto write = [](const char *path) {
        FILE *out = sys_fopen(path, "wt+");
        if (out) {
            std::fputs("written", out);
            std::fclose(out);
        }
        return out != nullptr;
    };
    struct Case {
        const char *what;
        // The operations may fail or succeed, and most results are ignored: what counts is that
        // the tree outside stays the same. A read that does open must give the inside text.
        std::function<void()> act;
        bool at_cwd = false; // swapped once the current directory is resolved
    } ops[] = {
        {"create", [&] { write("C:\\BBS\\NEW.CFG"); }},
        {"empty", [&] { write("C:\\BBS\\PPPDRC.CFG"); }},
        {"read",
         [&] {
             if (FILE *in = sys_fopen("C:\\BBS\\PPPDRC.CFG", "rt")) {
                 char line[80] = "";
                 EXPECT_EQ(std::string(std::fgets(line, sizeof line, in) ? line : ""), "inside");
                 std::fclose(in);
             }
         }},
        {"remove", [] { sys_remove("C:\\BBS\\PPPDRC.CFG"); }},
        {"rename", [] { sys_rename("C:\\BBS\\PPPDRC.CFG", "C:\\BBS\\PPPDRC.BAK"); }},
        {"child's directory",
         [&] {
             ASSERT_EQ(sys_chdir("C:\\BBS"), 0);
             char report[] = "report";
             char *argv[] = {const_cast<char *>("C:\\EPPPDD.EXE"), report, nullptr};
             char *env[] = {nullptr};
             if (sys_spawn_wait(argv[0], argv, env) != 0)
                 return;
             std::string cwd;
             for (int r = 0; r < 25; ++r)
                 if (host::headless_row(r).rfind("cwd=", 0) == 0)
                     cwd = host::headless_row(r);
             // The child reports its real directory, so the root of C: is made canonical before
             // the two are compared.
             EXPECT_EQ(cwd.rfind("cwd=" + fs::canonical(c.root).string() + "/", 0), 0u) << cwd;
         },
         true},
    };
    for (bool dir : {false, true})
        for (auto &op : ops) {
            SCOPED_TRACE(std::string(op.what) + (dir ? ", directory swapped" : ", name swapped"));
            bool done = false;
            host::files_after_resolve([&](const std::string &host) {
                // Swaps once, at the first path resolved. The child program's own path is passed
                // over, and its case waits for C:\BBS, so that it is the working directory that is
                // swapped and not the program.
                if (done || host == c.at("EPPPDD.EXE") || (op.at_cwd && host != c.at("bbs")))
                    return;
                done = true;
                swap(dir, host);
            });
            op.act();
            host::files_after_resolve(nullptr);
            // Without this, an operation that never reached the hook would pass with nothing
            // swapped.
            EXPECT_TRUE(done);
            EXPECT_EQ(outside(), before);
            // Put C:\BBS back for the next case.
            if (fs::is_symlink(c.at("bbs"))) {
                // Removes the link alone, not the directory it leads to.
                fs::remove(c.at("bbs"));
                fs::rename(c.at("bbs.was"), c.at("bbs"));
            }
            fs::remove_all(c.at("bbs"));
            c.file("bbs/PPPDRC.CFG", "inside");
            // The child's case moves into C:\BBS, which has just been deleted and made again, so
            // each case starts from the root.
            sys_chdir("C:\\");
        }
}

// dos_boot ends the process on a refusal, so each case runs in a child.
struct Boot {
    int code;
    std::string err;
    int drive;
    std::string dir;
    std::string found; // "1" when `look_up` was found, "0" when not
};

Boot boot_in(const std::string &cwd, const std::map<char, std::string> &vars, const char *look_up = nullptr) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    // Else the child writes out gtest's buffered output a second time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 2);
        dup2(p[1], 1);
        host::headless_start({});
        // Clears the settings of all 26 letters, so that a mapping in the tester's own environment
        // cannot change the result.
        for (char l = 'A'; l <= 'Z'; ++l)
            unsetenv((std::string("LWSETUP_DRIVE_") + l).c_str());
        for (auto &[l, v] : vars)
            setenv((std::string("LWSETUP_DRIVE_") + l).c_str(), v.c_str(), 1);
        // A code of its own, so that a failed chdir is not taken for a refusal, which ends with 1.
        if (chdir(cwd.c_str()) != 0)
            _exit(99);
        host::dos_boot();
        char out[80];
        sys_get_dir(0, out);
        std::printf("%c|%s|", 'A' + sys_get_drive(), out);
        if (look_up)
            std::printf("%d", sys_find_first(look_up, 0x02) == 0);
        // _exit does not flush stdio, so without this the line would be lost. _exit itself keeps
        // the child from running the exit handlers it inherited from the test program.
        std::fflush(stdout);
        _exit(0);
    }
    // The pipe reaches its end only when no process holds its write side, the parent included. It
    // is read before waitpid, so a child with much to say cannot block on a full pipe.
    close(p[1]);
    std::string text = lwtest::read_available(p[0]);
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Boot b{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", -1, "", ""};
    // For C|BBS|1 the first bar is at 1 and this finds the one at 5, which gives drive 2,
    // directory BBS and found 1. Text of another shape, or a code other than 0, goes whole into
    // err, and drive stays -1.
    std::size_t bar = text.find('|', 2);
    if (b.code == 0 && text.size() >= 2 && text[1] == '|' && bar != std::string::npos) {
        b.drive = text[0] - 'A';
        b.dir = text.substr(2, bar - 2);
        b.found = text.substr(bar + 1);
    } else {
        b.err = text;
    }
    return b;
}

TEST(DosBoot, StartsOnTheDriveHoldingTheWorkingDirectory) {
    Tree t;
    t.dir("srv/Bbs/net");
    Boot b = boot_in(t.at("srv/Bbs/net"), {});
    EXPECT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(b.drive, 2);
    // With no mapping set, C: is the host's root, so the DOS directory is the whole host path
    // without its first slash.
    std::string want = t.at("srv/Bbs/net").substr(1);
    for (char &ch : want)
        ch = ch == '/' ? '\\' : char(toupper(ch));
    EXPECT_EQ(b.dir, want);

    b = boot_in(t.at("srv/Bbs/net"), {{'C', t.root}, {'G', t.at("srv/Bbs")}});
    EXPECT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(b.drive, 6); // the deeper mapping wins
    EXPECT_EQ(b.dir, "NET");

    // The mapping ends in a slash and is the working directory itself: it must still match, and
    // gives the root of the drive.
    b = boot_in(t.at("srv/Bbs"), {{'D', t.at("srv/Bbs/")}});
    EXPECT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(b.drive, 3);
    EXPECT_EQ(b.dir, "");
}

// A drive mapped through a symbolic link: a link inside it may name its
// target through the mapping as given or through the real directory.
TEST(DosBoot, ALinkMayNameTheDriveByItsMappingOrItsRealPath) {
    Tree t;
    t.file("real/BBS/NETWORK.EXE");
    t.file("outside/NETWORK.EXE");
    fs::create_directory_symlink(t.at("real"), t.at("alias"));
    fs::create_directory_symlink(t.at("alias/BBS"), t.at("real/VIAMAP"));
    fs::create_directory_symlink(t.at("real/BBS"), t.at("real/VIAREAL"));
    fs::create_directory_symlink(t.at("outside"), t.at("real/OUT"));
    struct Case {
        const char *path;
        const char *found;
    } cases[] = {
        {"C:\\VIAMAP\\NETWORK.EXE", "1"},
        {"C:\\VIAREAL\\NETWORK.EXE", "1"},
        {"C:\\OUT\\NETWORK.EXE", "0"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        // The working directory is given by its real path while C: is mapped through the link, so
        // the start must see that the two are the same place.
        Boot b = boot_in(t.at("real/BBS"), {{'C', t.at("alias")}}, k.path);
        ASSERT_EQ(b.code, 0) << b.err;
        EXPECT_EQ(b.dir, "BBS");
        EXPECT_EQ(b.found, k.found);
    }
}

TEST(DosBoot, RefusesWithOneLineNamingTheSetting) {
    Tree t;
    t.dir("bbs");
    t.dir("other");
    std::string deep = t.at("bbs");
    std::string rel;
    // Seven names of 10 characters and their separators make 76 characters below the root of C:,
    // more than the 64 a current directory may have.
    for (int i = 0; i < 7; ++i)
        rel += "/directory" + std::to_string(i);
    fs::create_directories(deep + rel);
    struct Case {
        std::string cwd;
        std::map<char, std::string> vars;
        // The setting the message must name. When no drive holds the working directory it is a
        // free letter, D if C is taken and otherwise C. For a path that is too deep it is C:
        // mapped further down, and for a mapping to a missing directory it is that mapping.
        std::string must_name;
    } cases[] = {
        {t.at("other"), {{'C', t.at("bbs")}}, "LWSETUP_DRIVE_D=" + t.at("other")},
        {t.at("other"), {{'D', t.at("bbs")}}, "LWSETUP_DRIVE_C=" + t.at("other")},
        {t.at("bbs"), {{'C', t.at("bbs")}, {'D', t.at("nosuch")}}, "LWSETUP_DRIVE_D"},
        {deep + rel, {{'C', t.at("bbs")}}, "LWSETUP_DRIVE_C=" + deep + rel},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.cwd);
        Boot b = boot_in(k.cwd, k.vars);
        EXPECT_EQ(b.code, 1);
        EXPECT_NE(b.err.find(k.must_name), std::string::npos) << b.err;
        ASSERT_FALSE(b.err.empty());
        // The first newline must also be the last character, so the message is exactly one line.
        EXPECT_EQ(b.err.find('\n'), b.err.size() - 1) << b.err;
    }
}

} // namespace
