// Faults made real on the host while the whole program runs headless: a
// BBS directory that cannot be written, backups that cannot be replaced, a
// file system that fills up while a file is written, a PPPDRC.TMP that will
// not go away, a kill at any file operation, runs broken off at a question,
// and a PPP driver that dies by a signal or waits for a key.  Each run
// checks what the operator is told, the exit code, and that nothing that
// was on disk before is lost.
//
// Every run happens in a forked child, so that a privilege drop or a file
// size limit stays there.  Permission bits mean nothing to root, so when
// the tests run as root the child drops to the unprivileged user nobody
// and the tree is handed to that user first.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "setup/setup.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

const std::string OLD_CFG = "old driver configuration\r\nmru 576";
const std::string OLD_CFG_BAK = "older driver configuration";
const std::string OLD_SCRIPT = "ECHO ON\r\n'' ATZ\r\nOK ATDT0123";
const std::string OLD_SCRIPT_BAK = "older dial script";

// What a run with every default accepted writes.
const std::string NEW_CFG = "COM1\r\n57600\r\nmodem\r\ncrtscts\r\nasyncmap 0\r\nconnect \"chat -f script.ini\"\r\n"
                            "namsrv 0.0.0.0\r\nmru 296";
const std::string SCRIPT_TAIL = "\r\nABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'\r\n"
                                "ABORT 'NO CARRIER' ABORT RING\r\nREPORT CONNECT\r\nTIMEOUT 10\r\n'' AT&F\r\n"
                                "OK AT&C1&D2&Q6\\\\N3S0=0S95=47W1\r\nOK ATDT5551212\r\nTIMEOUT 60\r\nCONNECT \\c\r\n"
                                "ogin: ''\r\nassword: ''";
const std::string NEW_SCRIPT = "ECHO ON" + SCRIPT_TAIL;
const std::string FINISHED_SCRIPT = "ECHO OFF" + SCRIPT_TAIL;

using Files = std::map<std::string, std::string>; // name in BBS -> bytes

// A C: drive whose BBS directory holds a WWIV installation and stand-ins
// for the PPP driver package.
struct BbsTree : lwtest::Tree {
    std::string bbs = root + "/BBS";
    BbsTree() {
        chmod(root.c_str(), 0755);
        fs::create_directory(bbs);
        put("NETWORK.EXE", "");
        put("CONFIG.DAT", "");
        program("EPPPDD.EXE", "echo PPPD stand-in; exit 0");
        program("TERMIN.COM", "echo unloaded $1; exit 0");
    }
    std::string in_bbs(const std::string &name) const { return bbs + "/" + name; }
    void put(const std::string &name, const std::string &bytes, mode_t mode = 0644) const {
        std::ofstream(in_bbs(name), std::ios::binary) << bytes;
        chmod(in_bbs(name).c_str(), mode);
    }
    // DOS attributes as Samba keeps them; false where the file system has
    // no user xattrs.
    bool attrib(const std::string &name, const char *value) const {
        return setxattr(in_bbs(name).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
    }
    void program(const std::string &name, const std::string &body) const {
        put(name, "#!/bin/sh\n" + body + "\n", 0755);
    }
    void old_files() const {
        put("PPPDRC.CFG", OLD_CFG);
        put("PPPDRC.BAK", OLD_CFG_BAK);
        put("SCRIPT.INI", OLD_SCRIPT);
        put("SCRIPT.BAK", OLD_SCRIPT_BAK);
    }
    Files files() const {
        Files out;
        for (auto &e : fs::directory_iterator(bbs)) {
            std::string &bytes = out[e.path().filename().string()];
            if (e.is_directory()) {
                bytes = "(a directory)";
                continue;
            }
            std::ifstream in(e.path(), std::ios::binary);
            bytes = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    // The BBS directory as it stands, modes and owners included, so that a
    // run can be repeated from the same start.
    struct Entry {
        std::string name, bytes;
        bool directory;
        struct stat st;
    };
    std::vector<Entry> snapshot() const {
        std::vector<Entry> out;
        struct stat st;
        lstat(bbs.c_str(), &st);
        out.push_back({"", "", true, st});
        for (auto &e : fs::directory_iterator(bbs)) {
            lstat(e.path().c_str(), &st);
            std::ifstream in(e.path(), std::ios::binary);
            out.push_back({e.path().filename().string(),
                           S_ISDIR(st.st_mode) ? "" : std::string(std::istreambuf_iterator<char>(in), {}),
                           S_ISDIR(st.st_mode), st});
        }
        return out;
    }
    void restore(const std::vector<Entry> &entries) const {
        chmod(bbs.c_str(), 0755);
        for (auto &e : fs::directory_iterator(bbs))
            fs::remove_all(e.path());
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            if (e.directory)
                fs::create_directory(in_bbs(e.name));
            else
                std::ofstream(in_bbs(e.name), std::ios::binary) << e.bytes;
            chmod(in_bbs(e.name).c_str(), e.st.st_mode & 07777);
            lchown(in_bbs(e.name).c_str(), e.st.st_uid, e.st.st_gid);
        }
        chmod(bbs.c_str(), entries[0].st.st_mode & 07777);
    }
    // Gives the tree to nobody, so that its permission bits bind the child.
    void hand_over() const {
        if (geteuid() != 0)
            return;
        lchown(root.c_str(), NOBODY, NOGROUP);
        for (auto &e : fs::recursive_directory_iterator(root))
            lchown(e.path().c_str(), NOBODY, NOGROUP);
    }
};

enum class End { exit, keys_exhausted, error };

struct Outcome {
    End end = End::error;
    int code = 0;
    std::size_t keys_left = 0;
    std::string screen; // 25 rows of 80 characters, each ending in a newline
    std::string error;
    int signal = 0; // the child was killed by this signal
    bool contains(const std::string &text) const { return screen.find(text) != std::string::npos; }
};

struct Limits {
    bool drop_privileges = false; // to nobody, when running as root
    long file_size = -1;          // RLIMIT_FSIZE in bytes, -1 for none
    long fail_write = 0;          // the host's write fault seam: from this write on
    long kill_at = 0;             // the host's kill seam: at this file operation
    unsigned seconds = 60;        // the child is killed after this long
};

// All a child sent down the pipe until it closed its end; closes ours.
std::string read_to_end(int fd) {
    std::string bytes = lwtest::read_available(fd);
    close(fd);
    return bytes;
}

void write_all(int fd, const void *p, std::size_t n) { host::write_all(fd, static_cast<const char *>(p), n); }

// Runs the program in a forked child from C:\BBS with the given keys.
Outcome run_in_child(const BbsTree &tree, const std::vector<uint16_t> &keys, const Limits &limits = {}) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return {End::error, 0, 0, "", "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        alarm(limits.seconds);
        // The platform first: its memory image is a file too, which a file
        // size limit would refuse.
        host::HeadlessOptions o;
        o.drives = {{'C', tree.root}};
        o.start_drive = 'C';
        o.start_dir = "BBS";
        o.environment = {"PATH=/usr/bin:/bin", "LWSETUP_TEST=1"};
        host::headless_start(o);
        host::headless_keys(keys);
        host::files_fail_write(limits.fail_write);
        std::string failure;
        if (limits.drop_privileges && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
                setresuid(NOBODY, NOBODY, NOBODY) != 0)
                failure = "cannot drop privileges";
        }
        if (limits.file_size >= 0) {
            signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
            struct rlimit rl = {rlim_t(limits.file_size), rlim_t(limits.file_size)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        int end = int(End::error), code = 0;
        if (failure.empty()) {
            host::files_kill_at(limits.kill_at);
            try {
                setup_run();
                failure = "main returned";
            } catch (const host::HostExit &e) {
                end = int(End::exit);
                code = e.code;
            } catch (const host::KeysExhausted &) {
                end = int(End::keys_exhausted);
            } catch (const std::exception &e) {
                failure = e.what();
            } catch (...) {
                failure = "unknown exception";
            }
        }
        std::size_t left = host::headless_keys_left();
        std::string screen;
        for (int r = 0; r < 25; ++r)
            screen += host::headless_row(r) + "\n";
        write_all(pipe_fd[1], &end, sizeof end);
        write_all(pipe_fd[1], &code, sizeof code);
        write_all(pipe_fd[1], &left, sizeof left);
        std::size_t n = failure.size();
        write_all(pipe_fd[1], &n, sizeof n);
        write_all(pipe_fd[1], failure.data(), n);
        write_all(pipe_fd[1], screen.data(), screen.size());
        _exit(0);
    }
    close(pipe_fd[1]);
    std::string bytes = read_to_end(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    std::size_t head = sizeof(int) * 2 + sizeof(std::size_t) * 2;
    if (!WIFEXITED(status) || bytes.size() < head) {
        o.error = WIFSIGNALED(status) ? "child killed by signal " + std::to_string(WTERMSIG(status)) : "no result";
        o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return o;
    }
    int end;
    std::size_t n;
    const char *p = bytes.data();
    std::memcpy(&end, p, sizeof end);
    std::memcpy(&o.code, p + sizeof(int), sizeof(int));
    std::memcpy(&o.keys_left, p + 2 * sizeof(int), sizeof(std::size_t));
    std::memcpy(&n, p + 2 * sizeof(int) + sizeof(std::size_t), sizeof n);
    o.end = End(end);
    o.error = bytes.substr(head, n);
    o.screen = bytes.substr(head + n);
    if (!o.error.empty())
        o.end = End::error;
    return o;
}

// Runs until the program ends; then again with the keys up to the last one
// it took, so that the screen shows what it was waiting on when it took
// that key (the panel of a failure, before the exit clears the screen).
struct RunEnd {
    Outcome last;  // the screen at the program's last key wait
    Outcome final; // the end itself: exit code, keys left
};

// The tree is left as the first run left it.
RunEnd run_to_end(const BbsTree &tree, const std::vector<uint16_t> &keys, const Limits &limits = {}) {
    RunEnd e;
    auto start = tree.snapshot();
    e.final = run_in_child(tree, keys, limits);
    if (e.final.end != End::exit)
        return e;
    std::size_t taken = keys.size() - e.final.keys_left;
    if (taken == 0)
        return e;
    auto end = tree.snapshot();
    tree.restore(start);
    e.last = run_in_child(tree, std::vector<uint16_t>(keys.begin(), keys.begin() + long(taken - 1)), limits);
    tree.restore(end);
    return e;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint16_t> repeat(uint16_t key, int n) { return std::vector<uint16_t>(std::size_t(n), key); }

constexpr uint16_t ENTER = 13;

constexpr uint16_t CTRL_C = 3;

// Every default accepted.  A panel that names a saved file takes one key
// before the questions when the file was there.
std::vector<uint16_t> config_keys(bool saved) { return repeat(ENTER, saved ? 8 : 7); }
std::vector<uint16_t> script_keys(bool saved) { return repeat(ENTER, saved ? 10 : 9); }
// Test, keep the configuration, the completion screen's key.
const std::vector<uint16_t> TEST_AND_SAVE = {'y', 'y', ENTER};

std::vector<uint16_t> whole_run(bool saved) { return config_keys(saved) + script_keys(saved) + TEST_AND_SAVE; }
// The keys of a whole run from what stands in the BBS directory.
std::vector<uint16_t> whole_run(const Files &f) {
    return config_keys(f.count("PPPDRC.CFG") > 0) + script_keys(f.count("SCRIPT.INI") > 0) + TEST_AND_SAVE;
}

// The rule every run keeps, however it ends: under the names of the files
// and of their backups stands nothing but a whole file; the file that
// stood at a name when the run began is now at that name or its backup;
// where none stood, the backup is as it was.  Says how it was broken, or
// nothing.
std::string rule_broken(const Files &before, const Files &after) {
    struct Pair {
        const char *name, *backup;
        std::set<std::string> whole;
    } pairs[] = {
        {"PPPDRC.CFG", "PPPDRC.BAK", {OLD_CFG, OLD_CFG_BAK, NEW_CFG}},
        {"SCRIPT.INI", "SCRIPT.BAK", {OLD_SCRIPT, OLD_SCRIPT_BAK, NEW_SCRIPT, FINISHED_SCRIPT}},
    };
    auto at = [](const Files &f, const char *name) {
        auto i = f.find(name);
        return i == f.end() ? std::string("(none)") : "[" + i->second + "]";
    };
    std::string broken;
    for (const Pair &p : pairs) {
        for (const char *n : {p.name, p.backup})
            if (after.count(n) && !p.whole.count(after.at(n)))
                broken += std::string(n) + " holds a part of a file: " + at(after, n) + "\n";
        if (before.count(p.name) ? at(after, p.name) != at(before, p.name) && at(after, p.backup) != at(before, p.name)
                                 : at(after, p.backup) != at(before, p.backup))
            broken += std::string(p.name) + " " + at(before, p.name) + " and " + p.backup + " " +
                      at(before, p.backup) + " became " + at(after, p.name) + " and " + at(after, p.backup) + "\n";
    }
    return broken;
}

std::string script_bytes(const BbsTree &tree) { return tree.files()["SCRIPT.INI"]; }

// The happy path first: the key scripts above are what the program asks.
TEST(Faults, KeyScriptCompletesAConfiguration) {
    BbsTree tree;
    tree.old_files();
    Outcome o = run_in_child(tree, whole_run(true));
    ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.keys_left, 0u);
    Files f = tree.files();
    EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
    EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT);
    EXPECT_EQ(f["SCRIPT.INI"].rfind("ECHO OFF\r\n", 0), 0u) << f["SCRIPT.INI"];
    EXPECT_EQ(f.count("PPPDRC.TMP"), 0u);
}

// A backup that cannot be made stops the run before anything is changed:
// the read-only old backup cannot be deleted, so the current file cannot
// take its name.
TEST(Faults, BackupThatCannotBeMadeChangesNothing) {
    struct Case {
        const char *read_only; // the old backup made read-only
        const char *message;   // what the last panel shows
        bool config_written;   // the driver configuration was already renewed
    } cases[] = {
        {"PPPDRC.BAK", "Unable to save current file as C:\\BBS\\PPPDRC.BAK", false},
        {"SCRIPT.BAK", "Unable to save current file as C:\\BBS\\SCRIPT.BAK", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read_only);
        BbsTree tree;
        tree.old_files();
        chmod(tree.in_bbs(c.read_only).c_str(), 0444);
        Files before = tree.files();
        RunEnd e = run_to_end(tree, whole_run(true));
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains(c.message)) << e.last.screen;
        Files after = tree.files();
        if (c.config_written) {
            EXPECT_EQ(after["PPPDRC.BAK"], OLD_CFG);
            EXPECT_NE(after["PPPDRC.CFG"], OLD_CFG);
            after["PPPDRC.CFG"] = before["PPPDRC.CFG"];
            after["PPPDRC.BAK"] = before["PPPDRC.BAK"];
        }
        EXPECT_EQ(after, before);
    }
}

// The whole BBS directory read-only (for nobody, when the tests run as
// root): with old files the backup cannot be made; without, the file
// cannot be created.  Nothing on disk changes either way.
TEST(Faults, ReadOnlyBbsDirectoryChangesNothing) {
    struct Case {
        bool old_files;
        const char *message;
    } cases[] = {
        {true, "Unable to save current file as C:\\BBS\\PPPDRC.BAK"},
        {false, "Unable to create C:\\BBS\\PPPDRC.CFG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        BbsTree tree;
        if (c.old_files)
            tree.old_files();
        tree.hand_over();
        chmod(tree.bbs.c_str(), 0555);
        Files before = tree.files();
        Limits l;
        l.drop_privileges = true;
        RunEnd e = run_to_end(tree, whole_run(c.old_files), l);
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains(c.message)) << e.last.screen;
        EXPECT_EQ(tree.files(), before);
    }
}

// The file system fills up while a file is written, made real by a file
// size limit: the write or the close fails, the operator is told, and the
// backups still hold the old files.  The dial script is 234 bytes and its
// echo-off rewrite 235, so a limit of 234 lets every pass through and
// stops only the rewrite.
TEST(Faults, FullFileSystemWhileWriting) {
    struct Case {
        long limit;
        const char *message;
    } cases[] = {
        {40, "Unable to write C:\\BBS\\PPPDRC.CFG"},
        {150, "Unable to write C:\\BBS\\SCRIPT.INI"},
        {234, "Unable to update C:\\BBS\\SCRIPT.INI"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        BbsTree tree;
        tree.old_files();
        Limits l;
        l.file_size = c.limit;
        RunEnd e = run_to_end(tree, whole_run(true), l);
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains(c.message)) << e.last.screen;
        Files f = tree.files();
        EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
        EXPECT_EQ(f[c.limit > 94 ? "SCRIPT.BAK" : "SCRIPT.INI"], OLD_SCRIPT);
        if (c.limit == 234) {
            // The last pass's script, echo still on, and no temporary left.
            EXPECT_EQ(f["SCRIPT.INI"].size(), 234u);
            EXPECT_EQ(f["SCRIPT.INI"].rfind("ECHO ON\r\n", 0), 0u) << f["SCRIPT.INI"];
        }
    }
}

// Every write to a text file made to fail in turn, from the first on, as
// the host's fault seam does: each run ends with exit code 1 and names the
// file, the old files survive as backups, a failed echo-off rewrite leaves
// the last pass's script, until the failing write lies past the end and
// the run completes.
TEST(Faults, EachFailingWriteIsReported) {
    const std::string messages[] = {"Unable to write C:\\BBS\\PPPDRC.CFG", "Unable to write C:\\BBS\\SCRIPT.INI",
                                    "Unable to update C:\\BBS\\SCRIPT.INI"};
    bool completed = false;
    std::set<std::string> seen;
    for (long nth = 1; nth < 200 && !completed; ++nth) {
        SCOPED_TRACE("failing from write " + std::to_string(nth));
        BbsTree tree;
        tree.old_files();
        Limits l;
        l.fail_write = nth;
        RunEnd e = run_to_end(tree, whole_run(true), l);
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        Files f = tree.files();
        if (e.final.code == 0) {
            completed = true;
            EXPECT_EQ(f["SCRIPT.INI"].rfind("ECHO OFF\r\n", 0), 0u);
            break;
        }
        ASSERT_EQ(e.final.code, 1);
        const std::string *told = nullptr;
        for (const auto &m : messages)
            if (e.last.contains(m))
                told = &m;
        ASSERT_NE(told, nullptr) << e.last.screen;
        seen.insert(*told);
        EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
        if (*told == messages[0]) {
            EXPECT_EQ(f["SCRIPT.INI"], OLD_SCRIPT);
        } else {
            EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT);
        }
        if (*told == messages[2]) {
            EXPECT_EQ(f["SCRIPT.INI"].size(), 234u);
            EXPECT_EQ(f["SCRIPT.INI"].rfind("ECHO ON\r\n", 0), 0u) << f["SCRIPT.INI"];
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(seen.size(), 3u); // a failure in each of the three files
}

// A real full file system: a small tmpfs mounted over the BBS directory in
// a mount namespace of the child's own, holding the old files and filled
// to the last page.  The run stops at the configuration and keeps the
// rule; so does a retry on the full disk, and a retry once room was made
// finishes.  Needs the right to mount; skipped without it.
TEST(Faults, FullTmpfsWhileWritingTheConfiguration) {
    BbsTree tree;
    tree.put("PPPDRC.CFG", OLD_CFG);
    tree.put("SCRIPT.INI", OLD_SCRIPT);
    Files before = tree.files();
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        fs::path bbs(tree.bbs), stash(tree.root + "/stash");
        bool mounted = false;
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            fs::create_directory(stash);
            for (auto &e : fs::directory_iterator(bbs))
                fs::copy(e.path(), stash / e.path().filename());
            mounted = mount("lwfaults", tree.bbs.c_str(), "tmpfs", 0, "size=64k") == 0;
        }
        if (!mounted) {
            write_all(pipe_fd[1], "skip", 4);
            _exit(0);
        }
        for (auto &e : fs::directory_iterator(stash))
            fs::copy(e.path(), bbs / e.path().filename());
        int fd = open((tree.bbs + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        char block[512] = {};
        while (write(fd, block, sizeof block) > 0) {
        }
        close(fd);
        std::string report;
        for (const char *step : {"full", "retry", "room made"}) {
            if (!std::strcmp(step, "room made"))
                fs::remove(bbs / "FILLER");
            Files start = tree.files();
            RunEnd e = run_to_end(tree, whole_run(start));
            report += std::string(step) + ": " + std::to_string(int(e.final.end)) + " " +
                      std::to_string(e.final.code) + " " +
                      (e.last.contains("Unable to write C:\\BBS\\PPPDRC.CFG") ? "told" : "silent") + "\n" +
                      rule_broken(start, tree.files());
        }
        Files f = tree.files();
        report += f["PPPDRC.BAK"] == OLD_CFG && f["SCRIPT.BAK"] == OLD_SCRIPT && f["PPPDRC.CFG"] == NEW_CFG &&
                          f["SCRIPT.INI"] == FINISHED_SCRIPT
                      ? "finished"
                      : "not finished";
        write_all(pipe_fd[1], report.data(), report.size());
        _exit(0);
    }
    close(pipe_fd[1]);
    std::string bytes = read_to_end(pipe_fd[0]);
    waitpid(pid, nullptr, 0);
    if (bytes == "skip")
        GTEST_SKIP() << "no right to mount a tmpfs here";
    const std::string exited = std::to_string(int(End::exit));
    EXPECT_EQ(bytes, "full: " + exited + " 1 told\nretry: " + exited + " 1 told\nroom made: " + exited +
                         " 0 silent\nfinished");
    EXPECT_EQ(tree.files(), before); // outside the namespace nothing changed
}

// A PPPDRC.TMP that cannot be removed (read-only, or a directory of that
// name): no file can be written under it, so the operator is told at the
// first, and the old files stand as the rule wants them.
TEST(Faults, TemporaryThatCannotBeRemoved) {
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "directory" : "read-only file");
        BbsTree tree;
        tree.old_files();
        if (directory)
            fs::create_directory(tree.in_bbs("PPPDRC.TMP"));
        else
            tree.put("PPPDRC.TMP", "left over", 0444);
        Files before = tree.files();
        RunEnd e = run_to_end(tree, whole_run(true));
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains("Unable to create C:\\BBS\\PPPDRC.CFG")) << e.last.screen;
        Files f = tree.files();
        EXPECT_EQ(rule_broken(before, f), "");
        EXPECT_EQ(f.count("PPPDRC.CFG"), 0u);
        EXPECT_EQ(f["SCRIPT.INI"], OLD_SCRIPT);
        if (!directory) {
            EXPECT_EQ(f["PPPDRC.TMP"], "left over");
        }
    }
}

// What a run cut short can leave as PPPDRC.TMP, with the files that run
// left beside it.  DOS, which deletes SCRIPT.INI before the finished
// script takes its name, can leave that script as the temporary with no
// SCRIPT.INI: it takes its name again, and SCRIPT.BAK, the script from
// before, stays.  Any other leftover gives way.  Each case is cut at a
// question, and run to the end from the same start.
TEST(Faults, TemporaryLeftByARunCutShort) {
    struct Case {
        const char *name;
        std::string temporary;
        bool script; // SCRIPT.INI still there
        const char *script_after_cut; // nullptr for none
    } cases[] = {
        {"finished script, SCRIPT.INI gone", FINISHED_SCRIPT, false, FINISHED_SCRIPT.c_str()},
        {"unfinished pass, SCRIPT.INI gone", "ECHO ON\r\nABORT ERR", false, nullptr},
        {"finished script, SCRIPT.INI there", FINISHED_SCRIPT, true, NEW_SCRIPT.c_str()},
        {"unfinished rewrite, SCRIPT.INI there", "ECHO OFF\r\nABORT", true, NEW_SCRIPT.c_str()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BbsTree tree;
        tree.put("PPPDRC.CFG", NEW_CFG);
        tree.put("PPPDRC.BAK", OLD_CFG);
        tree.put("SCRIPT.BAK", OLD_SCRIPT);
        if (c.script)
            tree.put("SCRIPT.INI", NEW_SCRIPT);
        tree.put("PPPDRC.TMP", c.temporary);
        const auto start = tree.snapshot();
        Files before = tree.files();

        Outcome cut = run_in_child(tree, {ENTER, ENTER, CTRL_C}); // at the port speed
        ASSERT_EQ(cut.end, End::exit) << cut.error << cut.screen;
        EXPECT_TRUE(cut.contains("Port Speed")) << cut.screen;
        Files f = tree.files();
        EXPECT_EQ(rule_broken(before, f), "");
        EXPECT_EQ(f.count("SCRIPT.INI") ? f["SCRIPT.INI"] : "(none)",
                  c.script_after_cut ? c.script_after_cut : "(none)");
        EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT);

        tree.restore(start);
        Outcome whole = run_in_child(tree, config_keys(true) + script_keys(c.script) + TEST_AND_SAVE);
        ASSERT_EQ(whole.end, End::exit) << whole.error << whole.screen;
        EXPECT_EQ(whole.code, 0);
        EXPECT_EQ(whole.keys_left, 0u);
        f = tree.files();
        EXPECT_EQ(rule_broken(before, f), "");
        EXPECT_EQ(f["SCRIPT.INI"], FINISHED_SCRIPT);
        EXPECT_EQ(f["SCRIPT.BAK"], c.script ? NEW_SCRIPT : OLD_SCRIPT);
        EXPECT_EQ(f.count("PPPDRC.TMP"), 0u);
    }
}

// The program killed at each file operation of a whole run in turn (the
// test declined once, so the script is written twice before its echo is
// turned off), each kill followed by a run broken off with Ctrl+C at a
// question and by a run to the end.  The rule holds after every run, and
// the last one leaves the finished configuration.
TEST(Faults, KilledAtAnyFileOperationThenRunAgain) {
    BbsTree tree;
    tree.old_files();
    const auto start = tree.snapshot();
    const auto keys =
        config_keys(true) + script_keys(true) + std::vector<uint16_t>{'n'} + script_keys(false) + TEST_AND_SAVE;
    long points = 0;
    bool completed = false;
    for (long nth = 1; nth < 1000 && !completed && !HasFailure(); ++nth) {
        SCOPED_TRACE("killed at file operation " + std::to_string(nth));
        tree.restore(start);
        Files before = tree.files();
        Limits l;
        l.kill_at = nth;
        Outcome killed = run_in_child(tree, keys, l);
        if (killed.end == End::exit && killed.code == 0) {
            completed = true;
            EXPECT_EQ(tree.files()["SCRIPT.INI"], FINISHED_SCRIPT);
            break;
        }
        ASSERT_EQ(killed.signal, SIGKILL) << killed.error << killed.screen;
        ++points;
        Files after_kill = tree.files();
        EXPECT_EQ(rule_broken(before, after_kill), "");

        std::vector<uint16_t> abort_keys = config_keys(after_kill.count("PPPDRC.CFG") > 0);
        if (after_kill.count("SCRIPT.INI"))
            abort_keys.push_back(ENTER);
        abort_keys.push_back(CTRL_C);
        Outcome aborted = run_in_child(tree, abort_keys);
        ASSERT_EQ(aborted.end, End::exit) << aborted.error << aborted.screen;
        EXPECT_EQ(aborted.code, host::HOST_BREAK);
        EXPECT_TRUE(aborted.contains("Modem Init String 1:")) << aborted.screen;
        Files after_abort = tree.files();
        EXPECT_EQ(rule_broken(after_kill, after_abort), "");

        Outcome whole = run_in_child(tree, whole_run(after_abort));
        ASSERT_EQ(whole.end, End::exit) << whole.error << whole.screen;
        EXPECT_EQ(whole.code, 0) << whole.screen;
        EXPECT_EQ(whole.keys_left, 0u);
        Files after_whole = tree.files();
        EXPECT_EQ(rule_broken(after_abort, after_whole), "");
        EXPECT_EQ(after_whole["PPPDRC.CFG"], NEW_CFG);
        EXPECT_EQ(after_whole["SCRIPT.INI"], FINISHED_SCRIPT);
        EXPECT_EQ(after_whole.count("PPPDRC.TMP"), 0u);
    }
    EXPECT_TRUE(completed);
    RecordProperty("kill_points", int(points));
}

// Three runs in a row, each broken off with Ctrl+C at another question:
// the configuration and the script from before the first are kept.
TEST(Faults, RepeatedAbortsKeepTheOriginalFiles) {
    BbsTree tree;
    tree.old_files();
    struct Case {
        const char *question;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"Communications Port [0 if nonstandard] :", {ENTER, CTRL_C}}, // after the saved panel
        {"Port Speed [e.g. 115200, 57600, etc.] :", {ENTER, CTRL_C}},
        {"Userid at Login:", config_keys(false) + repeat(ENTER, 5) + std::vector<uint16_t>{CTRL_C}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        Files before = tree.files();
        Outcome o = run_in_child(tree, c.keys);
        ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
        EXPECT_EQ(o.code, host::HOST_BREAK);
        EXPECT_TRUE(o.contains(c.question)) << o.screen;
        EXPECT_EQ(rule_broken(before, tree.files()), "");
    }
    Files f = tree.files();
    EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
    EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT);
    EXPECT_EQ(f["PPPDRC.CFG"], NEW_CFG);
    EXPECT_EQ(f.count("SCRIPT.INI"), 0u);
}

// A configuration and a script with the system attribute are saved as
// backups like any other, each with its panel and key.
TEST(Faults, SystemFilesAreBackedUp) {
    BbsTree tree;
    tree.old_files();
    if (!tree.attrib("PPPDRC.CFG", "0x4") || !tree.attrib("SCRIPT.INI", "0x4"))
        GTEST_SKIP() << "no user xattrs on this file system";
    Files before = tree.files();
    Outcome o = run_in_child(tree, whole_run(true));
    ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.keys_left, 0u);
    Files f = tree.files();
    EXPECT_EQ(rule_broken(before, f), "");
    EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
    EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT);
    EXPECT_EQ(f["PPPDRC.CFG"], NEW_CFG);
    EXPECT_EQ(f["SCRIPT.INI"], FINISHED_SCRIPT);
}

// The driver killed by a signal is no success: the result line shows a
// failure code, no success line follows, and the run goes on to the end.
TEST(Faults, DriverKilledBySignal) {
    for (const char *sig : {"KILL", "SEGV", "TERM"}) {
        SCOPED_TRACE(sig);
        BbsTree tree;
        tree.program("EPPPDD.EXE", std::string("echo dying; kill -") + sig + " $$; sleep 5; exit 0");
        std::vector<uint16_t> upto_save = config_keys(false) + script_keys(false) + std::vector<uint16_t>{'y'};
        auto start = tree.snapshot();
        Outcome at_save = run_in_child(tree, upto_save);
        tree.restore(start);
        ASSERT_EQ(at_save.end, End::keys_exhausted) << at_save.error << at_save.screen;
        EXPECT_TRUE(at_save.contains("Connection test completed - PPPD returned ")) << at_save.screen;
        EXPECT_FALSE(at_save.contains("PPPD returned 0.")) << at_save.screen;
        EXPECT_FALSE(at_save.contains("Connection appears to have succeeded.")) << at_save.screen;
        EXPECT_TRUE(at_save.contains("Save this configuration?")) << at_save.screen;
        Outcome o = run_in_child(tree, whole_run(false));
        ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(script_bytes(tree).rfind("ECHO OFF\r\n", 0), 0u);
    }
}

// A driver that only ends when a key is typed: the key typed during the
// test reaches it, and the run goes on.
TEST(Faults, DriverWaitingForAKeyGetsIt) {
    BbsTree tree;
    tree.program("EPPPDD.EXE", "stty raw -echo 2>/dev/null; k=$(dd bs=1 count=1 2>/dev/null); "
                               "echo \"driver got [$k]\"; exit 0");
    std::vector<uint16_t> keys = config_keys(false) + script_keys(false) + std::vector<uint16_t>{'y', 'k'};
    auto start = tree.snapshot();
    Outcome at_save = run_in_child(tree, keys);
    tree.restore(start);
    ASSERT_EQ(at_save.end, End::keys_exhausted) << at_save.error << at_save.screen;
    EXPECT_TRUE(at_save.contains("driver got [k]")) << at_save.screen;
    EXPECT_TRUE(at_save.contains("PPPD returned 0.")) << at_save.screen;
    Outcome o = run_in_child(tree, keys + std::vector<uint16_t>{'y', ENTER});
    ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
    EXPECT_EQ(o.code, 0);
}

} // namespace
