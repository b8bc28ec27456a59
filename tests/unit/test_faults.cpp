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
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "setup/setup.h"
#include "fixture.h"
#include "tests/faults/file_faults.h"
#include "tests/golden/golden.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

const std::string OLD_CFG = "old driver configuration\r\nmru 576";
const std::string OLD_CFG_BAK = "older driver configuration";
const std::string OLD_SCRIPT = "ECHO ON\r\n'' ATZ\r\nOK ATDT0123";
const std::string OLD_SCRIPT_BAK = "older dial script";

// What a run with every default accepted writes.
const std::string NEW_CFG = golden::config();
const std::string NEW_SCRIPT = golden::script();
const std::string FINISHED_SCRIPT = golden::finished_script();
// What the configuration's temporary holds once the first answer is in.
const std::string CFG_FIRST_LINE = golden::lines(NEW_CFG)[0];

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
    // The BBS directory as DOS names it when C: is /.
    std::string dos_bbs() const {
        std::string s = "C:" + bbs;
        for (char &ch : s)
            ch = ch == '/' ? '\\' : char(std::toupper((unsigned char)ch));
        return s;
    }
    void put(const std::string &name, const std::string &bytes, mode_t mode = 0644) const {
        file("BBS/" + name, bytes, mode);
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
    // Every file but `unread`, which is left as it is (not even read).
    Files files(const char *unread = nullptr) const {
        Files out;
        for (auto &e : fs::directory_iterator(bbs)) {
            if (unread && e.path().filename() == unread)
                continue;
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

// This process as the account `user`, with its groups; false where it
// cannot be.
bool become(const char *user) {
    struct passwd *pw = getpwnam(user);
    return pw && initgroups(user, pw->pw_gid) == 0 && setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) == 0 &&
           setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) == 0;
}

enum class End { exit, keys_exhausted, error };

struct Outcome {
    End end = End::error;
    int code = 0;
    std::size_t keys_left = 0;
    std::string screen; // 25 rows of 80 characters, each ending in a newline
    std::string error;
    int signal = 0; // the child was killed by this signal
    long operations = 0; // the file operations the run made
    bool contains(const std::string &text) const { return screen.find(text) != std::string::npos; }
};

struct Limits {
    bool drop_privileges = false; // to nobody, when running as root
    const char *user = nullptr;   // or to this account, with its groups
    bool root_drive = false;      // C: is /, as with no drive mapped
    long file_size = -1;          // RLIMIT_FSIZE in bytes, -1 for none
    long fail_write = 0;          // the host's write fault seam: from this write on
    long kill_at = 0;             // the host's kill seam: at this file operation
    long fail_at = 0;             // the host's EIO seam: this one file operation fails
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
        o.drives = {{'C', limits.root_drive ? "/" : tree.root}};
        o.start_drive = 'C';
        o.start_dir = limits.root_drive ? tree.dos_bbs().substr(3) : "BBS";
        o.environment = {"PATH=/usr/bin:/bin", "LWSETUP_TEST=1"};
        host::headless_start(o);
        setup_state = {};
        host::headless_keys(keys);
        host::files_fail_write(limits.fail_write);
        std::string failure;
        if (limits.drop_privileges && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
                setresuid(NOBODY, NOBODY, NOBODY) != 0)
                failure = "cannot drop privileges";
        }
        if (limits.user && !become(limits.user))
            failure = std::string("cannot become ") + limits.user;
        if (limits.file_size >= 0) {
            signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
            struct rlimit rl = {rlim_t(limits.file_size), rlim_t(limits.file_size)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        int end = int(End::error), code = 0;
        if (failure.empty()) {
            host::files_kill_at(limits.kill_at);
            host::files_fail_at(limits.fail_at);
            try {
                host::HeadlessEnd e = host::headless_run(setup_run);
                if (e.returned)
                    failure = "main returned";
                end = int(e.exited ? End::exit : e.keys_ran_out ? End::keys_exhausted : End::error);
                code = e.code;
            } catch (const std::exception &e) {
                failure = e.what();
            } catch (...) {
                failure = "unknown exception";
            }
        }
        std::size_t left = host::headless_keys_left();
        long operations = host::files_operations();
        std::string screen;
        for (int r = 0; r < 25; ++r)
            screen += host::headless_row(r) + "\n";
        write_all(pipe_fd[1], &end, sizeof end);
        write_all(pipe_fd[1], &code, sizeof code);
        write_all(pipe_fd[1], &left, sizeof left);
        write_all(pipe_fd[1], &operations, sizeof operations);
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
    std::size_t head = sizeof(int) * 2 + sizeof(std::size_t) * 2 + sizeof(long);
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
    std::memcpy(&o.operations, p + 2 * sizeof(int) + sizeof(std::size_t), sizeof(long));
    std::memcpy(&n, p + 2 * sizeof(int) + sizeof(std::size_t) + sizeof(long), sizeof n);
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

constexpr uint16_t ENTER = 13;

constexpr uint16_t CTRL_C = 3;

std::vector<uint16_t> as_keys(const std::string &k) { return std::vector<uint16_t>(k.begin(), k.end()); }

// Every default accepted, as the golden run gives it.  A panel that names
// a saved file takes one key before the questions when the file was there.
std::vector<uint16_t> config_keys(bool saved) { return as_keys(golden::stage("PPPDRC.CFG").keys(saved)); }
std::vector<uint16_t> script_keys(bool saved) { return as_keys(golden::stage("SCRIPT.INI").keys(saved)); }
// Test, keep the configuration, the completion screen's key.
const std::vector<uint16_t> TEST_AND_SAVE = as_keys(golden::stage("test").keys());

// A file's name with another extension: PPPDRC.CFG as PPPDRC.NEW.
std::string with_extension(const std::string &name, const char *ext) { return name.substr(0, name.find('.')) + ext; }

std::vector<uint16_t> whole_run(bool saved) { return as_keys(golden::file_keys(saved)) + TEST_AND_SAVE; }
// The keys of a whole run from what stands in the BBS directory.
// A committed PPPDRC.NEW or SCRIPT.NEW takes its name at the start, so it
// is saved as the file would be.
std::vector<uint16_t> whole_run(const Files &f) {
    return as_keys(golden::file_keys([&](const std::string &name) {
               return f.count(name) || f.count(with_extension(name, ".NEW"));
           })) +
           TEST_AND_SAVE;
}

// The rule every run keeps, however it ends.  The file that stood at
// PPPDRC.CFG or SCRIPT.INI when the run began is still there, byte for
// byte, unless the run put its complete new file in its place (the
// finished script counts as one); where none stood, there is none or a
// new one.  A backup is as it was, or a copy of the file that stood at its
// name.  None of these names, nor a .NEW, holds a part of a file, and no
// other file of the directory changes.  Says how it was broken, or
// nothing.
std::string rule_broken(const Files &before, const Files &after) {
    struct Pair {
        const char *name, *backup, *committed;
        std::set<std::string> made; // what a run writes at the name
    } pairs[] = {
        {"PPPDRC.CFG", "PPPDRC.BAK", "PPPDRC.NEW", {NEW_CFG}},
        {"SCRIPT.INI", "SCRIPT.BAK", "SCRIPT.NEW", {NEW_SCRIPT, FINISHED_SCRIPT}},
    };
    const std::set<std::string> whole = {OLD_CFG, OLD_CFG_BAK, NEW_CFG, OLD_SCRIPT, OLD_SCRIPT_BAK, NEW_SCRIPT,
                                         FINISHED_SCRIPT};
    auto at = [](const Files &f, const std::string &name) {
        auto i = f.find(name);
        return i == f.end() ? std::string("(none)") : "[" + i->second + "]";
    };
    std::string broken;
    std::set<std::string> ours = {"PPPDRC.TMP", "LWSETUP.LCK"};
    for (const Pair &p : pairs) {
        for (const char *n : {p.name, p.backup, p.committed}) {
            ours.insert(n);
            if (after.count(n) && !whole.count(after.at(n)) && !(before.count(n) && before.at(n) == after.at(n)))
                broken += std::string(n) + " holds a part of a file: " + at(after, n) + "\n";
        }
        std::string now = at(after, p.name), was = at(before, p.name);
        if (now != was && !(after.count(p.name) && p.made.count(after.at(p.name))))
            broken += std::string(p.name) + " was " + was + " and became " + now + "\n";
        std::string bak = at(after, p.backup);
        if (bak != at(before, p.backup) && !(before.count(p.name) && bak == was))
            broken += std::string(p.backup) + " was " + at(before, p.backup) + " and became " + bak + "\n";
    }
    for (auto &[name, bytes] : after)
        if (!ours.count(name) && at(before, name) != "[" + bytes + "]")
            broken += name + " changed: " + at(before, name) + " became [" + bytes + "]\n";
    for (auto &[name, bytes] : before)
        if (!ours.count(name) && !after.count(name))
            broken += name + " is gone\n";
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

// A name the run would change but cannot stops it before anything is
// changed, with a panel naming that file: a read-only old backup, a
// directory at a backup's name, a case twin of a file, a temporary that
// cannot be removed.  The script stage's names are checked with the
// configuration's, so the configuration is not renewed (and its backup
// rotated) by runs that cannot get further.
TEST(Faults, NameThatCannotBeChangedChangesNothing) {
    struct Case {
        const char *what;
        std::function<void(const BbsTree &)> make;
        const char *message; // what the last panel shows
    } cases[] = {
        {"read-only PPPDRC.BAK", [](const BbsTree &t) { chmod(t.in_bbs("PPPDRC.BAK").c_str(), 0444); },
         "Unable to save current file as C:\\BBS\\PPPDRC.BAK"},
        {"read-only SCRIPT.BAK", [](const BbsTree &t) { chmod(t.in_bbs("SCRIPT.BAK").c_str(), 0444); },
         "Unable to save current file as C:\\BBS\\SCRIPT.BAK"},
        {"directory at SCRIPT.BAK",
         [](const BbsTree &t) {
             fs::remove(t.in_bbs("SCRIPT.BAK"));
             fs::create_directory(t.in_bbs("SCRIPT.BAK"));
         },
         "Unable to save current file as C:\\BBS\\SCRIPT.BAK"},
        {"case twin of PPPDRC.CFG", [](const BbsTree &t) { t.put("pppdrc.cfg", "twin"); },
         "Unable to create C:\\BBS\\PPPDRC.CFG"},
        {"read-only SCRIPT.INI", [](const BbsTree &t) { chmod(t.in_bbs("SCRIPT.INI").c_str(), 0444); },
         "Unable to create C:\\BBS\\SCRIPT.INI"},
        {"directory at PPPDRC.TMP", [](const BbsTree &t) { fs::create_directory(t.in_bbs("PPPDRC.TMP")); },
         "Unable to change C:\\BBS\\PPPDRC.TMP"},
        {"directory at SCRIPT.NEW", [](const BbsTree &t) { fs::create_directory(t.in_bbs("SCRIPT.NEW")); },
         "Unable to change C:\\BBS\\SCRIPT.NEW"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BbsTree tree;
        tree.old_files();
        c.make(tree);
        Files before = tree.files();
        RunEnd e = run_to_end(tree, whole_run(true));
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_EQ(e.final.keys_left, whole_run(true).size() - 1);
        EXPECT_TRUE(e.last.contains(c.message)) << e.last.screen;
        EXPECT_EQ(tree.files(), before);
    }
}

// The whole BBS directory read-only (for nobody, when the tests run as
// root): the run cannot even make its lock, with old files or without.
// Nothing on disk changes either way.
TEST(Faults, ReadOnlyBbsDirectoryChangesNothing) {
    struct Case {
        bool old_files;
        const char *message;
    } cases[] = {
        {true, "Unable to lock C:\\BBS: Permission denied"},
        {false, "Unable to lock C:\\BBS: Permission denied"},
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
// backups still hold the old files.  The echo-off rewrite is one byte
// longer than the dial script, so a limit of the script's size lets every
// pass through and stops only the rewrite.
TEST(Faults, FullFileSystemWhileWriting) {
    struct Case {
        long limit;
        const char *message;
    } cases[] = {
        {40, "Unable to write C:\\BBS\\PPPDRC.CFG"},
        {150, "Unable to write C:\\BBS\\SCRIPT.INI"},
        {long(NEW_SCRIPT.size()), "Unable to update C:\\BBS\\SCRIPT.INI"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        BbsTree tree;
        tree.old_files();
        Files before = tree.files();
        Limits l;
        l.file_size = c.limit;
        RunEnd e = run_to_end(tree, whole_run(true), l);
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains(c.message)) << e.last.screen;
        Files f = tree.files();
        EXPECT_EQ(rule_broken(before, f), "");
        EXPECT_EQ(f["PPPDRC.BAK"], OLD_CFG);
        const long cfg_size = long(NEW_CFG.size()), script_size = long(NEW_SCRIPT.size());
        EXPECT_EQ(f["PPPDRC.CFG"], c.limit > cfg_size ? NEW_CFG : OLD_CFG);
        EXPECT_EQ(f["SCRIPT.INI"].size(), c.limit == script_size ? NEW_SCRIPT.size() : OLD_SCRIPT.size());
        EXPECT_EQ(f[c.limit > cfg_size ? "SCRIPT.BAK" : "SCRIPT.INI"], OLD_SCRIPT);
        if (c.limit == script_size) {
            // The last pass's script, echo still on, and no temporary left.
            EXPECT_EQ(f["SCRIPT.INI"].size(), NEW_SCRIPT.size());
            EXPECT_EQ(f["SCRIPT.INI"].rfind("ECHO ON\r\n", 0), 0u) << f["SCRIPT.INI"];
        }
    }
}

// Every write made to fail in turn, from the first on, as the host's
// fault seam does: each run ends with exit code 1 and names the file it
// was writing, and leaves the files as that step found them, until the
// failing write lies past the end and the run completes.
TEST(Faults, EachFailingWriteIsReported) {
    struct Told {
        std::string message;
        Files files; // PPPDRC.CFG, PPPDRC.BAK, SCRIPT.INI, SCRIPT.BAK
    } const told[] = {
        {"Unable to save current file as C:\\BBS\\PPPDRC.BAK", {{"PPPDRC.CFG", OLD_CFG}, {"PPPDRC.BAK", OLD_CFG_BAK}, {"SCRIPT.INI", OLD_SCRIPT}, {"SCRIPT.BAK", OLD_SCRIPT_BAK}}},
        {"Unable to write C:\\BBS\\PPPDRC.CFG", {{"PPPDRC.CFG", OLD_CFG}, {"PPPDRC.BAK", OLD_CFG}, {"SCRIPT.INI", OLD_SCRIPT}, {"SCRIPT.BAK", OLD_SCRIPT_BAK}}},
        {"Unable to save current file as C:\\BBS\\SCRIPT.BAK", {{"PPPDRC.CFG", NEW_CFG}, {"PPPDRC.BAK", OLD_CFG}, {"SCRIPT.INI", OLD_SCRIPT}, {"SCRIPT.BAK", OLD_SCRIPT_BAK}}},
        {"Unable to write C:\\BBS\\SCRIPT.INI", {{"PPPDRC.CFG", NEW_CFG}, {"PPPDRC.BAK", OLD_CFG}, {"SCRIPT.INI", OLD_SCRIPT}, {"SCRIPT.BAK", OLD_SCRIPT}}},
        {"Unable to update C:\\BBS\\SCRIPT.INI", {{"PPPDRC.CFG", NEW_CFG}, {"PPPDRC.BAK", OLD_CFG}, {"SCRIPT.INI", NEW_SCRIPT}, {"SCRIPT.BAK", OLD_SCRIPT}}},
    };
    bool completed = false;
    std::set<std::string> seen;
    for (long nth = 1; nth < 200 && !completed; ++nth) {
        SCOPED_TRACE("failing from write " + std::to_string(nth));
        BbsTree tree;
        tree.old_files();
        Files before = tree.files();
        Limits l;
        l.fail_write = nth;
        RunEnd e = run_to_end(tree, whole_run(true), l);
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        Files f = tree.files();
        EXPECT_EQ(rule_broken(before, f), "");
        if (e.final.code == 0) {
            completed = true;
            EXPECT_EQ(f["SCRIPT.INI"], FINISHED_SCRIPT);
            break;
        }
        ASSERT_EQ(e.final.code, 1);
        const Told *t = nullptr;
        for (const auto &k : told)
            if (e.last.contains(k.message))
                t = &k;
        ASSERT_NE(t, nullptr) << e.last.screen;
        seen.insert(t->message);
        for (auto &[name, bytes] : t->files)
            EXPECT_EQ(f[name], bytes) << name;
        EXPECT_EQ(f.count("PPPDRC.TMP") + f.count("PPPDRC.NEW") + f.count("SCRIPT.NEW"), 0u);
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(seen.size(), std::size(told)); // a failure at each file written
}

// A real full file system: a small tmpfs mounted over the BBS directory in
// a mount namespace of the child's own, holding the old files and filled
// to the last page.  The run stops at the copy of the configuration and
// keeps the rule; so does a retry on the full disk, and a retry once room
// was made finishes.  Needs the right to mount; skipped without it.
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
                      (e.last.contains("Unable to save current file as C:\\BBS\\PPPDRC.BAK") ? "told" : "silent") + "\n" +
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

// What a run cut short can leave, taken up at the start of the next: a
// committed .NEW takes its name where that name is free and goes where it
// is not; a temporary always goes, whatever it holds (a finished script,
// or a fragment of the echo-off copy) and whatever its mode, and so does
// the lock file of a run that was killed.  Each case is cut at a
// question, then run to the end from the same start; a recovered file is
// saved as any other.
TEST(Faults, WhatARunCutShortLeftIsTakenUp) {
    struct Case {
        const char *what;
        Files left;          // besides PPPDRC.CFG, PPPDRC.BAK and SCRIPT.BAK
        bool read_only_temp; // PPPDRC.TMP left read-only
        Files after_cut;     // what the cut run leaves at these names ("" for none;
                             // its own temporary holds the first answer)
        std::string script_bak; // SCRIPT.BAK after the whole run
    } cases[] = {
        {"SCRIPT.NEW alone", {{"SCRIPT.NEW", NEW_SCRIPT}}, false,
         {{"SCRIPT.INI", NEW_SCRIPT}, {"SCRIPT.NEW", ""}}, NEW_SCRIPT},
        {"SCRIPT.NEW beside SCRIPT.INI", {{"SCRIPT.NEW", FINISHED_SCRIPT}, {"SCRIPT.INI", OLD_SCRIPT}}, false,
         {{"SCRIPT.INI", OLD_SCRIPT}, {"SCRIPT.NEW", ""}}, OLD_SCRIPT},
        {"finished script as the temporary", {{"PPPDRC.TMP", FINISHED_SCRIPT}}, false,
         {{"SCRIPT.INI", ""}, {"PPPDRC.TMP", CFG_FIRST_LINE}}, OLD_SCRIPT_BAK},
        {"echo-off copy cut short", {{"PPPDRC.TMP", "ECHO OFF\r\n"}}, false,
         {{"SCRIPT.INI", ""}, {"PPPDRC.TMP", CFG_FIRST_LINE}}, OLD_SCRIPT_BAK},
        {"echo-off copy cut short beside the script", {{"PPPDRC.TMP", "ECHO OFF\r\nABORT"}, {"SCRIPT.INI", NEW_SCRIPT}}, false,
         {{"SCRIPT.INI", NEW_SCRIPT}, {"PPPDRC.TMP", CFG_FIRST_LINE}}, NEW_SCRIPT},
        {"PPPDRC.NEW alone", {{"PPPDRC.NEW", NEW_CFG}}, false, {{"PPPDRC.CFG", NEW_CFG}, {"PPPDRC.NEW", ""}}, OLD_SCRIPT_BAK},
        {"read-only temporary", {{"SCRIPT.INI", OLD_SCRIPT}, {"PPPDRC.TMP", "left over"}}, true,
         {{"SCRIPT.INI", OLD_SCRIPT}, {"PPPDRC.TMP", CFG_FIRST_LINE}}, OLD_SCRIPT},
        {"lock file of a killed run", {{"SCRIPT.INI", OLD_SCRIPT}, {"LWSETUP.LCK", ""}}, false,
         {{"SCRIPT.INI", OLD_SCRIPT}, {"LWSETUP.LCK", ""}}, OLD_SCRIPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BbsTree tree;
        bool cfg = !c.left.count("PPPDRC.NEW");
        if (cfg)
            tree.put("PPPDRC.CFG", OLD_CFG);
        tree.put("PPPDRC.BAK", OLD_CFG_BAK);
        tree.put("SCRIPT.BAK", OLD_SCRIPT_BAK);
        for (auto &[name, bytes] : c.left)
            tree.put(name, bytes);
        if (c.read_only_temp)
            chmod(tree.in_bbs("PPPDRC.TMP").c_str(), 0444);
        const auto start = tree.snapshot();
        Files before = tree.files();

        Outcome cut = run_in_child(tree, {ENTER, ENTER, CTRL_C}); // at the port speed
        ASSERT_EQ(cut.end, End::exit) << cut.error << cut.screen;
        EXPECT_TRUE(cut.contains("Port Speed")) << cut.screen;
        Files f = tree.files();
        for (auto &[name, bytes] : c.after_cut)
            EXPECT_EQ(f.count(name) ? f[name] : "", bytes) << name;
        EXPECT_EQ(f["PPPDRC.CFG"], cfg ? OLD_CFG : NEW_CFG);
        EXPECT_EQ(f["PPPDRC.BAK"], cfg ? OLD_CFG : NEW_CFG);
        EXPECT_EQ(f["SCRIPT.BAK"], OLD_SCRIPT_BAK);

        tree.restore(start);
        Outcome whole = run_in_child(tree, whole_run(before));
        ASSERT_EQ(whole.end, End::exit) << whole.error << whole.screen;
        EXPECT_EQ(whole.code, 0) << whole.screen;
        EXPECT_EQ(whole.keys_left, 0u);
        f = tree.files();
        EXPECT_EQ(f["SCRIPT.INI"], FINISHED_SCRIPT);
        EXPECT_EQ(f["SCRIPT.BAK"], c.script_bak);
        EXPECT_EQ(f.count("PPPDRC.TMP") + f.count("PPPDRC.NEW") + f.count("SCRIPT.NEW") + f.count("LWSETUP.LCK"), 0u);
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

// The same whole run with one file operation failing with EIO in turn,
// each lookup, open, read, write, commit, rename and remove of the run:
// the run completes or stops with a panel, the rule holds, and a run to
// the end from what it left completes.
TEST(Faults, OneFailedFileOperationAtEachPointThenRunAgain) {
    BbsTree tree;
    tree.old_files();
    const auto start = tree.snapshot();
    const auto keys =
        config_keys(true) + script_keys(true) + std::vector<uint16_t>{'n'} + script_keys(false) + TEST_AND_SAVE;
    Outcome clean = run_in_child(tree, keys);
    ASSERT_EQ(clean.end, End::exit) << clean.error << clean.screen;
    ASSERT_EQ(clean.code, 0);
    ASSERT_GT(clean.operations, 50);
    int stopped = 0;
    for (long nth = 1; nth <= clean.operations && !HasFailure(); ++nth) {
        SCOPED_TRACE("file operation " + std::to_string(nth) + " fails");
        tree.restore(start);
        Files before = tree.files();
        Limits l;
        l.fail_at = nth;
        Outcome failed = run_in_child(tree, keys, l);
        ASSERT_NE(failed.end, End::error) << failed.error << failed.screen;
        if (failed.end == End::exit) {
            EXPECT_TRUE(failed.code == 0 || failed.code == 1) << failed.code;
            stopped += failed.code == 1;
        }
        Files after_failure = tree.files();
        EXPECT_EQ(rule_broken(before, after_failure), "");

        Outcome whole = run_in_child(tree, whole_run(after_failure));
        ASSERT_EQ(whole.end, End::exit) << whole.error << whole.screen;
        EXPECT_EQ(whole.code, 0) << whole.screen;
        Files after_whole = tree.files();
        EXPECT_EQ(rule_broken(after_failure, after_whole), "");
        EXPECT_EQ(after_whole["PPPDRC.CFG"], NEW_CFG);
        EXPECT_EQ(after_whole["SCRIPT.INI"], FINISHED_SCRIPT);
    }
    EXPECT_GT(stopped, 0);
    RecordProperty("failure_points", int(clean.operations));
}

// Another process that can write the BBS directory keeps putting a file
// of its own at PPPDRC.TMP, or a hard link to a file outside the drive,
// while whole runs go on, 200 of them.  The program never writes or reads
// such a file: each file the racer made still holds what it wrote, the
// linked file outside is as it was, and the rule holds after every run,
// whether the run completed or stopped at the name it could not have.
TEST(Faults, ARacerAtTheTemporaryNeverGetsAFileWrittenOrRead) {
    lwtest::Tree outside;
    outside.file("VICTIM", "outside the drive");
    BbsTree tree;
    tree.old_files();
    const auto start = tree.snapshot();
    const std::string racer_bytes = "the racer's own";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    int stop[2];
    ASSERT_EQ(pipe2(stop, O_NONBLOCK), 0);
    pid_t racer = fork();
    if (racer == 0) {
        close(report[0]);
        close(stop[1]);
        int dir = open(tree.bbs.c_str(), O_RDONLY | O_DIRECTORY);
        std::string bad;
        // The racer's files, each checked some time after it was made: still
        // what it wrote, and never read since.
        std::vector<std::pair<int, struct timespec>> made; // with its access time once written
        auto check = [&](const std::pair<int, struct timespec> &m) {
            int fd = m.first;
            struct stat st;
            if (fstat(fd, &st) != 0 || st.st_atim.tv_sec != m.second.tv_sec || st.st_atim.tv_nsec != m.second.tv_nsec)
                bad = "a file of the racer's was read";
            char back[64];
            ssize_t n = pread(fd, back, sizeof back, 0);
            if (n != ssize_t(racer_bytes.size()) || std::string(back, std::size_t(n)) != racer_bytes)
                bad = "a file of the racer's was written";
            close(fd);
        };
        char c;
        for (long i = 0; read(stop[0], &c, 1) < 0 && bad.empty(); ++i) {
            // Now and then a pause, so that some runs get through.
            struct timespec pause = {0, i % 64 ? 20000 : 30000000};
            nanosleep(&pause, nullptr);
            unlinkat(dir, "PPPDRC.TMP", 0);
            if (i % 2) {
                (void)!linkat(AT_FDCWD, outside.at("VICTIM").c_str(), dir, "PPPDRC.TMP", 0);
                continue;
            }
            int fd = openat(dir, "PPPDRC.TMP", O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd < 0)
                continue;
            write_all(fd, racer_bytes.data(), racer_bytes.size());
            (void)!fchown(fd, NOBODY, NOGROUP);
            fchmod(fd, 0666);
            struct stat st;
            fstat(fd, &st);
            made.push_back({fd, st.st_atim});
            if (made.size() > 256) {
                check(made.front());
                made.erase(made.begin());
            }
        }
        for (auto &m : made)
            if (bad.empty())
                check(m);
        write_all(report[1], bad.data(), bad.size());
        _exit(0);
    }
    close(report[1]);
    close(stop[0]);
    int completed = 0;
    for (int run = 0; run < 200 && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        tree.restore(start);
        Files before = tree.files("PPPDRC.TMP");
        Outcome o = run_in_child(tree, whole_run(true));
        ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
        ASSERT_TRUE(o.code == 0 || o.code == 1) << o.code;
        completed += o.code == 0;
        Files after = tree.files("PPPDRC.TMP");
        EXPECT_EQ(rule_broken(before, after), "") << o.screen;
        for (auto &[name, bytes] : after) {
            EXPECT_EQ(bytes.find("outside the drive"), std::string::npos) << name;
            EXPECT_EQ(bytes.find(racer_bytes), std::string::npos) << name;
        }
        struct stat st;
        for (const char *n : {"PPPDRC.CFG", "SCRIPT.INI"})
            if (lstat(tree.in_bbs(n).c_str(), &st) == 0) {
                EXPECT_EQ(st.st_uid, geteuid()) << n;
                EXPECT_EQ(st.st_nlink, 1u) << n;
            }
        EXPECT_EQ(outside.read("VICTIM"), "outside the drive");
    }
    // The racer may have stopped on its own, having found a fault.
    signal(SIGPIPE, SIG_IGN);
    (void)!write(stop[1], "x", 1);
    signal(SIGPIPE, SIG_DFL);
    std::string bad = read_to_end(report[0]);
    waitpid(racer, nullptr, 0);
    close(stop[1]);
    EXPECT_EQ(bad, "");
    RecordProperty("completed_runs", completed);
}

// Ctrl+C at each question of a whole run, from the old files and from
// none: until a file's "Created" panel the file in effect stays as it was,
// byte for byte, at its own name; after it, the new one stands there.
TEST(Faults, CtrlCAtEachQuestionKeepsTheFilesInEffect) {
    std::vector<const golden::Stage *> stages;
    for (const golden::Stage &s : golden::stages())
        if (s.writes_file())
            stages.push_back(&s);
    for (bool old : {true, false}) {
        BbsTree tree;
        if (old)
            tree.old_files();
        const auto start = tree.snapshot();
        const Files before = tree.files();
        auto at = [](const Files &f, const std::string &name) { return f.count(name) ? f.at(name) : "(none)"; };
        std::vector<uint16_t> keys;
        for (std::size_t now = 0; now < stages.size(); ++now) {
            const golden::Stage &stage = *stages[now];
            // The last wait of a stage is its "Created" panel, after the
            // questions.
            for (std::size_t q = 0; q + 1 < stage.waits.size(); ++q) {
                const golden::Wait &question = stage.waits[q];
                if (question.only_if_saved) {
                    if (old)
                        keys.push_back(uint16_t(question.key));
                    continue;
                }
                SCOPED_TRACE(std::string(old ? "old files, at " : "no files, at ") + question.shown);
                tree.restore(start);
                Outcome o = run_in_child(tree, keys + std::vector<uint16_t>{CTRL_C});
                ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
                EXPECT_EQ(o.code, host::HOST_BREAK);
                EXPECT_TRUE(o.contains(question.shown)) << o.screen;
                Files f = tree.files();
                EXPECT_EQ(rule_broken(before, f), "");
                for (std::size_t s = 0; s < stages.size(); ++s) {
                    const std::string &name = stages[s]->name;
                    const std::string backup = with_extension(name, ".BAK");
                    EXPECT_EQ(at(f, name), s < now ? golden::bytes("every_default/" + name) : at(before, name)) << name;
                    EXPECT_EQ(at(f, backup), s <= now ? at(before, name) : at(before, backup)) << backup;
                    EXPECT_EQ(f.count(with_extension(name, ".NEW")), 0u) << name;
                }
                keys.push_back(uint16_t(question.key));
            }
            keys.push_back(uint16_t(stage.waits.back().key));
        }
    }
}

// The driver, run by the test, puts another file at SCRIPT.INI: a hard
// link to a file elsewhere on the drive, or a symbolic link to one
// outside it.  The echo-off rewrite reads only the script the run put in
// place, so it stops with its panel, and the other file's bytes reach no
// file of the program's.
TEST(Faults, TheEchoOffRewriteReadsOnlyTheScriptItWrote) {
    lwtest::Tree outside;
    outside.file("SECRET", "ECHO ON\r\nroot's own secret");
    for (bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link on the drive" : "symbolic link out of the drive");
        BbsTree tree;
        tree.put("SECRET", "ECHO ON\r\nanother secret");
        std::string target = hard ? tree.in_bbs("SECRET") : outside.at("SECRET");
        tree.program("EPPPDD.EXE", std::string("mv SCRIPT.INI SCRIPT.WAS; ln ") + (hard ? "" : "-s ") + target +
                                       " SCRIPT.INI; exit 0");
        RunEnd e = run_to_end(tree, whole_run(false));
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        EXPECT_TRUE(e.last.contains("Unable to update C:\\BBS\\SCRIPT.INI")) << e.last.screen;
        Files f = tree.files();
        EXPECT_EQ(f["SCRIPT.WAS"], NEW_SCRIPT);
        for (auto &[name, bytes] : f) {
            if (name != "SECRET" && name != "SCRIPT.INI") {
                EXPECT_EQ(bytes.find("secret"), std::string::npos) << name;
            }
        }
        EXPECT_EQ(tree.files()["SECRET"], "ECHO ON\r\nanother secret");
        EXPECT_EQ(outside.read("SECRET"), "ECHO ON\r\nroot's own secret");
    }
}

// Run as root in another user's tree: every file the run puts in place,
// the backups included, belongs to that user, like the file it replaced
// or the directory, and only its owner may read it.
TEST(Faults, RunAsRootLeavesTheFilesToTheTreesOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old files" : "no files");
        BbsTree tree;
        if (old)
            tree.old_files();
        tree.hand_over();
        Outcome o = run_in_child(tree, whole_run(old));
        ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
        EXPECT_EQ(o.code, 0);
        std::vector<const char *> names = {"PPPDRC.CFG", "SCRIPT.INI"};
        if (old)
            names.insert(names.end(), {"PPPDRC.BAK", "SCRIPT.BAK"});
        for (const char *n : names) {
            struct stat st;
            ASSERT_EQ(lstat(tree.in_bbs(n).c_str(), &st), 0) << n;
            EXPECT_EQ(st.st_uid, NOBODY) << n;
            EXPECT_EQ(st.st_gid, NOGROUP) << n;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
        }
    }
}

// A configuration and a script with the system attribute are saved as
// backups like any other, each with its panel and key.
TEST(Faults, SystemFilesAreBackedUp) {
    BbsTree tree;
    tree.old_files();
    if (!tree.attrib("BBS/PPPDRC.CFG", "0x4") || !tree.attrib("BBS/SCRIPT.INI", "0x4"))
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

// Two accounts of this machine made for a test (root only, with useradd)
// and removed with it: the BBS's owner, and a node user in the owner's
// group, who may write the BBS directory as on a multi-node system.
struct Accounts {
    std::string owner, node, skip; // skip: why there are none
    uid_t owner_uid = 0, node_uid = 0;
    gid_t group = 0;
    Accounts() {
        if (geteuid() != 0) {
            skip = "only root can add accounts";
            return;
        }
        std::string tag = std::to_string(getpid());
        for (std::string *name : {&owner, &node}) {
            std::string want = (name == &owner ? "lwbbs" : "lwnode") + tag;
            std::string groups = name == &node ? " -G " + owner : "";
            if (std::system(("useradd -M -U -s /usr/sbin/nologin" + groups + " " + want + " >/dev/null 2>&1").c_str()) != 0) {
                skip = "useradd cannot add " + want;
                return;
            }
            *name = want;
        }
        struct passwd *pw = getpwnam(owner.c_str()); // static: one account at a time
        if (pw) {
            owner_uid = pw->pw_uid;
            group = pw->pw_gid;
        }
        if (!pw || !(pw = getpwnam(node.c_str()))) {
            skip = "the new accounts cannot be looked up";
            return;
        }
        node_uid = pw->pw_uid;
    }
    ~Accounts() {
        for (const std::string &name : {node, owner})
            if (!name.empty())
                (void)!std::system(("userdel -f " + name + " >/dev/null 2>&1; groupdel " + name + " >/dev/null 2>&1").c_str());
    }
    Accounts(const Accounts &) = delete;
    Accounts &operator=(const Accounts &) = delete;
};

// Each entry of the BBS directory as it stands, never read through a link:
// its kind, owner, mode and bytes or target.
std::map<std::string, std::string> entries(const BbsTree &tree) {
    std::map<std::string, std::string> out;
    for (auto &e : fs::directory_iterator(tree.bbs)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        std::string &d = out[e.path().filename().string()];
        d = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode) + " " +
            std::to_string(st.st_nlink) + " ";
        if (S_ISLNK(st.st_mode))
            d += "-> " + fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            d += tree.files()[e.path().filename().string()];
    }
    return out;
}

// A BBS directory shared as on a multi-node system: the BBS account owns it
// (mode 2775, its group) and its files, and the node user in its group has
// put a file of its own, a symbolic link or a hard link to a file only root
// may read at a name the program uses.  The program runs as root or as the
// BBS account, with C: the tree or / (where a link to any absolute path is
// on the drive).  At a link the run stops at its panel before any change;
// otherwise it completes, every file it wrote or saved belongs to the
// directory's owner and group with mode 0600, and no file holds a byte of
// the root-only one.
TEST(Faults, PlantsInASharedDirectoryGiveNothingAway) {
    Accounts a;
    if (!a.skip.empty())
        GTEST_SKIP() << a.skip;
    lwtest::Tree secrets;
    secrets.file("SECRET", "ECHO ON\r\nroot's own secret", 0600);
    const std::string secret = secrets.at("SECRET");
    enum Plant { own_file, symbolic_link, hard_link };
    const char *const plant_names[] = {"a file of its own", "a symbolic link", "a hard link"};
    const char *const names[] = {"PPPDRC.CFG", "PPPDRC.BAK", "PPPDRC.NEW", "SCRIPT.INI",
                                 "SCRIPT.BAK", "SCRIPT.NEW", "PPPDRC.TMP", "LWSETUP.LCK"};
    for (bool as_root : {true, false})
        for (bool root_drive : {false, true})
            for (const char *name : names)
                for (Plant plant : {own_file, symbolic_link, hard_link}) {
                    SCOPED_TRACE(std::string(plant_names[plant]) + " at " + name + (as_root ? ", run as root" : ", run as the owner") +
                                 (root_drive ? ", C: is /" : ", C: is the tree"));
                    BbsTree tree;
                    tree.old_files();
                    fs::remove(tree.in_bbs(name));
                    if (plant == own_file)
                        tree.put(name, "the node user's own");
                    lchown(tree.root.c_str(), a.owner_uid, a.group);
                    for (auto &e : fs::recursive_directory_iterator(tree.root))
                        lchown(e.path().c_str(), a.owner_uid, a.group);
                    chmod(tree.bbs.c_str(), 02775);
                    std::string at = tree.in_bbs(name);
                    if (plant == own_file) {
                        ASSERT_EQ(lchown(at.c_str(), a.node_uid, a.group), 0);
                    }
                    if (plant == symbolic_link) {
                        ASSERT_EQ(symlink(secret.c_str(), at.c_str()), 0);
                        ASSERT_EQ(lchown(at.c_str(), a.node_uid, a.group), 0);
                    }
                    if (plant == hard_link) { // as a node user may where fs.protected_hardlinks is off
                        ASSERT_EQ(link(secret.c_str(), at.c_str()), 0);
                    }
                    const auto before = entries(tree);
                    const std::string dir = root_drive ? tree.dos_bbs() : "C:\\BBS";
                    Limits l;
                    l.user = as_root ? nullptr : a.owner.c_str();
                    l.root_drive = root_drive;

                    if (plant != own_file) {
                        const std::string path = dir + "\\" + name;
                        const std::string base(name, std::strchr(name, '.'));
                        const std::string ext = std::strchr(name, '.');
                        std::string message = base == "LWSETUP"  ? "Unable to lock " + dir + ": LWSETUP.LCK is a link"
                                              : ext == ".BAK"    ? "Unable to save current file as " + path
                                              : ext == ".NEW" || ext == ".TMP" ? "Unable to change " + path
                                                                               : "Unable to create " + path;
                        Outcome shown = run_in_child(tree, {}, l);
                        ASSERT_EQ(shown.end, End::keys_exhausted) << shown.error << shown.screen;
                        EXPECT_TRUE(shown.contains(message)) << shown.screen;
                        Outcome o = run_in_child(tree, whole_run(true), l);
                        ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
                        EXPECT_EQ(o.code, 1);
                        EXPECT_EQ(entries(tree), before);
                    } else {
                        RunEnd e = run_to_end(tree, whole_run(tree.files()), l);
                        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
                        EXPECT_EQ(e.final.code, 0) << e.last.screen;
                        for (const char *n : {"PPPDRC.CFG", "PPPDRC.BAK", "SCRIPT.INI", "SCRIPT.BAK"}) {
                            struct stat st;
                            ASSERT_EQ(lstat(tree.in_bbs(n).c_str(), &st), 0) << n;
                            EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
                            EXPECT_EQ(st.st_uid, a.owner_uid) << n;
                            EXPECT_EQ(st.st_gid, a.group) << n;
                            EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
                        }
                        for (const char *n : {"PPPDRC.NEW", "SCRIPT.NEW", "PPPDRC.TMP", "LWSETUP.LCK"})
                            EXPECT_FALSE(fs::exists(fs::symlink_status(tree.in_bbs(n)))) << n;
                    }
                    for (auto &[n, bytes] : tree.files())
                        if (!fs::is_symlink(tree.in_bbs(n)) && n != name) {
                            EXPECT_EQ(bytes.find("root's own secret"), std::string::npos) << n;
                        }
                    EXPECT_EQ(secrets.read("SECRET"), "ECHO ON\r\nroot's own secret");
                    EXPECT_EQ(secrets.mode("SECRET"), 0600u);
                }
}

// A user who may only read the BBS directory holds every lock it can take
// there, flock and fcntl alike, on NETWORK.EXE, CONFIG.DAT and the
// directory itself, and keeps trying the run's lock file: the run goes on
// to the end beside it, and the lock file was never the reader's to open.
TEST(Faults, AReaderHoldingLocksStopsNoRun) {
    BbsTree tree;
    tree.old_files();
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    pid_t reader = fork();
    if (reader == 0) {
        close(ready[0]);
        close(stop[1]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
                               setresuid(NOBODY, NOBODY, NOBODY) != 0))
            _exit(2);
        int held = 0;
        for (const char *n : {"NETWORK.EXE", "CONFIG.DAT", ""}) {
            int fd = open(n[0] ? tree.in_bbs(n).c_str() : tree.bbs.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            held += flock(fd, LOCK_EX | LOCK_NB) == 0;
            struct flock fl = {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            held += n[0] && fcntl(fd, F_OFD_SETLK, &fl) == 0;
        }
        write_all(ready[1], &held, sizeof held);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char opened = 'n', c;
        while (read(stop[0], &c, 1) < 0) {
            int fd = open(tree.in_bbs("LWSETUP.LCK").c_str(), O_RDONLY | O_NOFOLLOW);
            if (fd >= 0) {
                opened = 'y';
                close(fd);
            }
            usleep(500);
        }
        write_all(ready[1], &opened, 1);
        _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    int held = 0;
    ASSERT_EQ(read(ready[0], &held, sizeof held), ssize_t(sizeof held));
    EXPECT_EQ(held, 5); // three flocks and two fcntl locks
    Outcome o = run_in_child(tree, whole_run(true));
    (void)!write(stop[1], "x", 1);
    char opened = 0;
    EXPECT_EQ(read(ready[0], &opened, 1), 1);
    waitpid(reader, nullptr, 0);
    close(ready[0]);
    close(stop[1]);
    ASSERT_EQ(o.end, End::exit) << o.error << o.screen;
    EXPECT_EQ(o.code, 0) << o.screen;
    EXPECT_EQ(tree.files()["SCRIPT.INI"], FINISHED_SCRIPT);
    EXPECT_EQ(opened, 'n');
}

// The lock cannot be taken (its file's open or the lock call fails, as
// with EIO, ENOLCK or EMFILE): the run stops with a panel that names the
// error, changes nothing and leaves no lock file, never going on unlocked
// and never saying another run is at work.
TEST(Faults, ALockThatCannotBeTakenStopsTheRun) {
    BbsTree tree;
    tree.old_files();
    tree.put("LWSETUP.LCK", ""); // left by a killed run: its open, then its lock
    const auto start = tree.snapshot();
    const Files before = tree.files();
    int stopped = 0;
    for (long nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE("file operation " + std::to_string(nth) + " fails");
        tree.restore(start);
        Limits l;
        l.fail_at = nth;
        RunEnd e = run_to_end(tree, whole_run(true), l);
        EXPECT_FALSE(e.last.contains("Another run is at work")) << e.last.screen;
        if (!e.last.contains("Unable to lock C:\\BBS: Input/output error"))
            continue;
        ++stopped;
        ASSERT_EQ(e.final.end, End::exit) << e.final.error << e.final.screen;
        EXPECT_EQ(e.final.code, 1);
        Files after = tree.files();
        after.erase("LWSETUP.LCK");
        Files want = before;
        want.erase("LWSETUP.LCK");
        EXPECT_EQ(after, want);
    }
    // The leftover's open and lock call, then the new file's.
    EXPECT_EQ(stopped, 4);
}

// A directory sync that fails after a file took its name (its open or its
// fsync) is a failed write: the run ends with the stage's panel and exit
// code 1, never its "Created" or completion panel.  Each of the run's
// commits is met: the new file stands at its name, and the run says it
// could not be written.
TEST(Faults, AFailedDirectorySyncIsAFailedWrite) {
    BbsTree tree;
    tree.old_files();
    const auto start = tree.snapshot();
    const auto keys = whole_run(true);
    Outcome clean = run_in_child(tree, keys);
    ASSERT_EQ(clean.code, 0) << clean.error << clean.screen;
    struct Commit {
        const char *name, *message;
        std::string bytes; // what the name holds once the commit is made
        int seen = 0;
    } commits[] = {
        {"PPPDRC.BAK", "Unable to save current file as C:\\BBS\\PPPDRC.BAK", OLD_CFG},
        {"PPPDRC.CFG", "Unable to write C:\\BBS\\PPPDRC.CFG", NEW_CFG},
        {"SCRIPT.BAK", "Unable to save current file as C:\\BBS\\SCRIPT.BAK", OLD_SCRIPT},
        {"SCRIPT.INI", "Unable to write C:\\BBS\\SCRIPT.INI", NEW_SCRIPT},
        {"SCRIPT.INI", "Unable to update C:\\BBS\\SCRIPT.INI", FINISHED_SCRIPT},
    };
    for (long nth = 1; nth <= clean.operations && !HasFailure(); ++nth) {
        tree.restore(start);
        Limits l;
        l.fail_at = nth;
        Outcome o = run_in_child(tree, keys, l);
        Files f = tree.files();
        if (o.code != 1)
            continue;
        for (Commit &c : commits) {
            if (f[c.name] != c.bytes || (std::string(c.name) == "SCRIPT.INI" && f["SCRIPT.INI"] == FINISHED_SCRIPT &&
                                         c.bytes != FINISHED_SCRIPT))
                continue;
            // The last commit made is the one whose sync failed: the next
            // name still as it was.
            tree.restore(start);
            RunEnd e = run_to_end(tree, keys, l);
            if (!e.last.contains(c.message))
                continue;
            SCOPED_TRACE(std::string("file operation ") + std::to_string(nth) + ": " + c.message);
            ++c.seen;
            EXPECT_FALSE(e.last.contains("Created")) << e.last.screen;
            EXPECT_EQ(f.count("PPPDRC.NEW") + f.count("SCRIPT.NEW") + f.count("PPPDRC.TMP"), 0u);
        }
    }
    for (const Commit &c : commits)
        EXPECT_EQ(c.seen, 2) << c.message; // the directory's open and its fsync
}

} // namespace
