// DOS drives and paths over the host file system: each mapped drive is a
// host directory, names match without regard to case and as DOS cuts them
// to 8.3, and no DOS path can lead out of its drive's root (".." stops
// there; a symbolic link whose target lies outside the drive is treated as
// missing).  Every operation walks from a descriptor on the drive's root,
// one name at a time, so a link swapped in while it runs cannot lead out
// either.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/fault_points.h"
#include "platform/host/host.h"

namespace host {

namespace {

constexpr std::size_t MAX_PATH_CHARS = 127;
constexpr std::size_t MAX_DIR_CHARS = SYS_DIR_MAX;
constexpr int MAX_LINKS = 40;

struct Drive {
    bool mapped = false;
    std::string root;              // real host path, no trailing '/' except "/"
    // The root's names, real and as the mapping gave them: an absolute
    // link target under either leads into the drive.
    std::vector<std::string> root_names, given_names;
    Fd root_fd;                    // O_PATH; every file operation starts here
    std::vector<std::string> cwd;  // host names of the current directory below root
};

// All drive state: the 26 letters, the selected one, and LASTDRIVE.
struct Drives {
    Drive d[26];
    int current = 2;
    int count = 3;
} drives;

// The file this process last created new: the host name it was last
// given, what it is, and a descriptor on it.  It is moved by the
// descriptor, never by its name alone, and a name that holds another file
// by now is not the process's own.
struct Own {
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
    std::shared_ptr<Fd> fd;
} own;

// sys_lock_file's lock: an flock on a file of the run's own in the BBS
// directory, created new with mode 0600, so that only a writer of the
// directory (who could make or remove that file) can hold it; a lock on a
// file others may read, such as NETWORK.EXE, any reader could hold.  The
// descriptor whose flock it is, and the directory's.
constexpr const char *LOCK_NAME = "LWSETUP.LCK";
Fd lock_fd, lock_dir;

// Set when a lookup failed for another reason than a name not found.
bool lookup_failed;

// An entry of a drive as reached from its root: a descriptor on it
// (O_PATH), one on the directory holding it, and its names below the root
// with every link replaced by its target.
struct Place {
    Fd fd;
    Fd parent;
    std::vector<std::string> real;
};

// A DOS path taken apart against the drives.
struct Resolved {
    int drive = -1;
    std::vector<std::string> dir; // host names of the directory holding `name`
    std::string name;             // last component as found, or as given; "" names `dir` itself
    bool exists = false;
    std::string host;             // the host path of dir + name
    Place at;                     // the directory `dir`
    Place leaf;                   // when `name` exists: that entry, links followed
};

std::string join(const std::string &root, const std::vector<std::string> &parts, std::size_t n) {
    std::string s = root;
    for (std::size_t i = 0; i < n; ++i) {
        if (s.empty() || s.back() != '/')
            s += '/';
        s += parts[i];
    }
    return s;
}

std::string dos_form(const std::vector<std::string> &parts) {
    std::string s;
    for (auto &p : parts) {
        if (!s.empty())
            s += '\\';
        for (char c : p)
            s += upper(c);
    }
    return s;
}

bool inside(const std::string &root, const std::string &real) {
    if (root == "/")
        return true;
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

std::vector<std::string> split_host(const std::string &s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == '/') {
            if (!cur.empty() && cur != ".")
                v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && cur != ".")
        v.push_back(cur);
    return v;
}

Fd dup_of(const Fd &f) { return Fd(f ? fcntl(f.get(), F_DUPFD_CLOEXEC, 0) : -1); }

Place copy_of(const Place &p) {
    Place q;
    q.fd = dup_of(p.fd);
    q.parent = dup_of(p.parent);
    q.real = p.real;
    return q;
}

bool at_root(const Drive &dv, Place &p) {
    p.fd = dup_of(dv.root_fd);
    p.parent.reset();
    p.real.clear();
    return bool(p.fd);
}

bool is_dir(const Place &p) {
    struct stat st;
    return fstat(p.fd.get(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute link target as names below the drive's root; false when it
// lies elsewhere.
bool below_root(const Drive &dv, std::vector<std::string> &names) {
    for (auto *root : {&dv.root_names, &dv.given_names})
        if (names.size() >= root->size() && std::equal(root->begin(), root->end(), names.begin())) {
            names.erase(names.begin(), names.begin() + std::ptrdiff_t(root->size()));
            return true;
        }
    return false;
}

bool walk(const Drive &dv, Place &p, const std::vector<std::string> &names, int &links);

// Steps from the directory `p` to its entry `name`.  Each step opens one
// name under a descriptor already held and never lets the kernel follow a
// link: a link is read here and its target walked from the root (absolute)
// or from `p` (relative), so a link that leads out of the drive, or one
// swapped in while we look, is never followed out of it.
bool enter(const Drive &dv, Place &p, const std::string &name, int &links) {
    Fd e(openat(p.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!e || fstat(e.get(), &st) != 0)
        return false;
    if (!S_ISLNK(st.st_mode)) {
        p.parent = std::move(p.fd);
        p.fd = std::move(e);
        p.real.push_back(name);
        return true;
    }
    char buf[PATH_MAX];
    ssize_t n = readlinkat(e.get(), "", buf, sizeof buf);
    if (++links > MAX_LINKS || n <= 0 || n == ssize_t(sizeof buf))
        return false;
    std::vector<std::string> names = split_host(std::string(buf, std::size_t(n)));
    if (buf[0] == '/')
        return below_root(dv, names) && at_root(dv, p) && walk(dv, p, names, links);
    return walk(dv, p, names, links);
}

// Walks a link's target from `p`.  ".." goes back along the real names
// from the root, so it never climbs above the root.
bool walk(const Drive &dv, Place &p, const std::vector<std::string> &names, int &links) {
    for (auto &n : names) {
        if (n != "..") {
            if (!enter(dv, p, n, links))
                return false;
            continue;
        }
        if (p.real.empty()) {
            if (dv.root == "/")
                continue;
            return false;
        }
        std::vector<std::string> up(p.real.begin(), p.real.end() - 1);
        if (!at_root(dv, p))
            return false;
        for (auto &u : up)
            if (!enter(dv, p, u, links))
                return false;
    }
    return true;
}

// The directory named by host names below the root, or false.
bool reach(const Drive &dv, const std::vector<std::string> &parts, Place &p) {
    int links = 0;
    if (!at_root(dv, p))
        return false;
    for (auto &n : parts)
        if (!enter(dv, p, n, links) || !is_dir(p))
            return false;
    return true;
}

// Finds `want` in the directory `dir`: the exact name first, else the
// lowest name in byte order that equals it ignoring the case of a to z.
// With `twins`, also tells whether more than one name there equals it so.
bool find_entry(int dir, const std::string &want, std::string &found, bool *twins) {
    struct stat st;
    bool exact = fstatat(dir, want.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exact && errno != ENOENT)
        lookup_failed = true;
    if (exact && !twins) {
        found = want;
        return true;
    }
    int matches = 0;
    std::string lowest;
    Fd list(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (DIR *d = list ? fdopendir(list.get()) : nullptr) {
        list.release();
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || !same_ignoring_case(n, want.c_str()))
                continue;
            if (!matches++ || n < lowest)
                lowest = n;
        }
        closedir(d);
    } else {
        lookup_failed = true;
    }
    if (twins)
        *twins = matches > 1;
    if (exact || matches)
        found = exact ? want : lowest;
    return exact || matches;
}

// DOS keeps 8 characters of a name before its dot and 3 after.
std::string dos_cut(const std::string &name) {
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return name.substr(0, 8);
    std::string base = name.substr(0, std::min<std::size_t>(dot, 8)), ext = name.substr(dot + 1, 3);
    // A dot with no extension after it is no part of the name: "BBS." is BBS.
    return ext.empty() ? base : base + "." + ext;
}

// A typed name finds the host name it spells out in full, else the one
// DOS would find from its 8.3 cut: host names longer than 8.3 have no
// short alias here, so the whole name is the only way to reach them.
bool find_dos_name(int dir, const std::string &name, std::string &found, bool *twins = nullptr) {
    if (find_entry(dir, name, found, twins))
        return true;
    std::string cut = dos_cut(name);
    return cut != name && find_entry(dir, cut, found, twins);
}

bool bad_name_char(unsigned char c) { return c < 0x20 || std::strchr("\"<>|:", c) != nullptr; }

bool valid_name(const std::string &name, bool wild) {
    for (unsigned char ch : name)
        if (bad_name_char(ch) || (!wild && (ch == '*' || ch == '?')))
            return false;
    return true;
}

enum : unsigned {
    WILD_LAST = 1, // the last name may hold '*' and '?' and is then not looked up
    TO_CHANGE = 2, // the last name is to be emptied, replaced, moved or deleted
};

// Splits and resolves a DOS path.  DOS cannot hold two names that differ
// only in case, so one that stands for more than one host name is never
// changed: the copy of one of them might be what the program takes for
// the backup of the other.
bool resolve(const char *path, Resolved &r, unsigned how = 0) {
    lookup_failed = false;
    if (!path || std::strlen(path) > MAX_PATH_CHARS)
        return false;
    const char *p = path;
    int drive = drives.current;
    if (p[0] && p[1] == ':') {
        char letter = upper(p[0]);
        if (letter < 'A' || letter > 'Z')
            return false;
        drive = letter - 'A';
        p += 2;
    }
    Drive &dv = drives.d[drive];
    if (!dv.mapped)
        return false;
    std::vector<std::string> parts;
    bool absolute = *p == '\\' || *p == '/';
    if (!absolute)
        parts = dv.cwd;
    // DOS takes '/' as a separator as well; repeated separators count as one.
    std::vector<std::string> given;
    std::string cur;
    for (const char *q = p;; ++q) {
        if (*q == '\\' || *q == '/' || *q == 0) {
            given.push_back(cur);
            cur.clear();
            if (*q == 0)
                break;
        } else {
            cur += *q;
        }
    }
    std::string last = given.back();
    given.pop_back();
    if (last == "." || last == "..") {
        given.push_back(last);
        last.clear();
    }
    Place at;
    if (!reach(dv, parts, at))
        return false;
    for (auto &c : given) {
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            if (!parts.empty()) {
                parts.pop_back();
                if (!reach(dv, parts, at))
                    return false;
            }
            continue;
        }
        std::string found;
        int links = 0;
        if (!valid_name(c, false) || !find_dos_name(at.fd.get(), c, found) || !enter(dv, at, found, links) || !is_dir(at))
            return false;
        parts.push_back(found);
    }
    r.drive = drive;
    r.dir = parts;
    r.name.clear();
    r.exists = true;
    r.host = join(dv.root, parts, parts.size());
    if (!last.empty()) {
        bool wild = (how & WILD_LAST) && last.find_first_of("*?") != std::string::npos;
        if (!valid_name(last, how & WILD_LAST))
            return false;
        std::string found;
        bool twins = false;
        r.exists = !wild && find_dos_name(at.fd.get(), last, found, how & TO_CHANGE ? &twins : nullptr);
        if (twins || lookup_failed)
            return false;
        r.name = r.exists ? found : wild ? last : dos_cut(last);
        r.host = join(r.host, {r.name}, 1);
        if (r.exists) {
            int links = 0;
            r.leaf = copy_of(at);
            if (!enter(dv, r.leaf, r.name, links))
                return false;
        }
    }
    r.at = std::move(at);
    file_resolved(r.host);
    return true;
}

// Hidden, system and archive bits from user.DOSATTRIB.  Two forms are
// met: the text "0x22" (optionally NUL-terminated), and a binary blob of
// a possibly empty NUL-terminated hex text, a 16-bit version, the version
// again as 32 bits, then per version the attribute word (version 1) or
// valid-flags and attribute words (versions 2 to 5).  Anything that does
// not parse gives no bits.
unsigned parse_dosattrib(const unsigned char *v, std::size_t n) {
    auto hex_at = [&](std::size_t i, unsigned &out) {
        if (i + 2 > n || v[i] != '0' || (v[i + 1] != 'x' && v[i + 1] != 'X'))
            return false;
        unsigned a = 0;
        std::size_t j = i + 2, digits = 0;
        for (; j < n && v[j] && digits < 8; ++j, ++digits) {
            unsigned char c = v[j];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            a = a << 4 | d;
        }
        if (digits == 0)
            return false;
        out = a;
        return true;
    };
    auto u16 = [&](std::size_t i) { return unsigned(v[i] | v[i + 1] << 8); };
    auto u32 = [&](std::size_t i) { return unsigned(v[i] | v[i + 1] << 8 | v[i + 2] << 16 | unsigned(v[i + 3]) << 24); };
    unsigned a = 0;
    if (hex_at(0, a))
        return a;
    std::size_t i = 0;
    while (i < n && v[i])
        ++i;
    if (i >= n)
        return 0;
    ++i;
    if (i + 2 > n)
        return 0;
    unsigned version = u16(i);
    i += 2;
    if (i + 4 <= n && u32(i) == version)
        i += 4;
    else if (i + 2 <= n && u16(i) == version)
        i += 2;
    if (version == 1)
        return i + 4 <= n ? u32(i) : 0;
    if (version >= 2 && version <= 5 && i + 8 <= n)
        return (u32(i) & 1) || version == 2 ? u32(i + 4) : 0;
    return 0;
}

// The xattr is read through /proc: an O_PATH descriptor has no xattrs of
// its own, and the path /proc gives for it names this very file.
unsigned attributes_of(const Place &p, const struct stat &st) {
    unsigned a = 0;
    unsigned char buf[256];
    std::string self = "/proc/self/fd/" + std::to_string(p.fd.get());
    ssize_t n = getxattr(self.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n > 0)
        a = parse_dosattrib(buf, std::size_t(n)) & (SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM | SYS_ATTR_ARCHIVE);
    if (S_ISDIR(st.st_mode))
        a |= SYS_ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        a |= SYS_ATTR_READONLY;
    return a;
}

// DOS find-first matching: an entry with hidden, system or directory bits
// is found only when the search mask holds them all.
bool entry_matches(const Place &p, unsigned mask) {
    struct stat st;
    if (fstat(p.fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return false;
    unsigned special = attributes_of(p, st) & (SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM | SYS_ATTR_DIRECTORY);
    return (special & ~mask) == 0;
}

// '*' any run of characters, '?' any one, the rest without regard to
// case; on a mismatch only the last '*' is retried, so the cost stays
// bounded by pattern length times name length.
bool wild_match(const char *pat, const char *name) {
    const char *star = nullptr, *resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat && (*pat == '?' || upper(*pat) == upper(*name))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*')
        ++pat;
    return *pat == 0;
}

int drive_arg(int drive) {
    if (drive == 0)
        return drives.current;
    drive -= 1;
    return drive >= 0 && drive < 26 && drives.d[drive].mapped ? drive : -1;
}

std::string real_dir(const std::string &path) {
    char buf[PATH_MAX];
    struct stat st;
    if (!realpath(path.c_str(), buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return buf;
}

// The two names of a rename or a replace: an existing file and a name on
// the same drive, both resolved to be changed.
bool resolve_move(const char *old_path, const char *new_path, Resolved &from, Resolved &to) {
    if (!resolve(old_path, from, TO_CHANGE) || !from.exists || from.name.empty())
        return false;
    return resolve(new_path, to, TO_CHANGE) && !to.name.empty() && to.drive == from.drive;
}

bool is_own(const struct stat &st) { return st.st_dev == own.dev && st.st_ino == own.ino; }

bool holds_own(int dir, const std::string &name) {
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && is_own(st);
}

// A rename reaches the disk with its directory: without this a power cut
// after the "Created" panel could still find the old file at the name, so
// a sync that fails is a move that failed.
bool sync_dir(int at) {
    if (!file_operation())
        return false;
    Fd d(openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return d && file_operation() && fsync(d.get()) == 0;
}

// The process's own file moved from `from` to `to`, whatever another
// process does at either name meanwhile.  To a free name it is renamed
// without replacing, and renamed back when what came to `to` is not the
// process's file.  Over a file the two names are exchanged in one step,
// and exchanged back when what came to `to` is not the process's file, so
// the file that stood there is never lost to another's.  First it takes the owner and group of the
// directory (a run as root in another user's tree leaves the files to that
// user), never of what stands at the name, which anyone who can write the
// directory may have put there; where that cannot be done it stays the
// process's.  0, -1 with both names as they were, or 1 with the move made
// but not on the disk (the directory's sync failed).
int move_own(const Resolved &from, const Resolved &to, bool replace) {
    int a = from.at.fd.get(), b = to.at.fd.get();
    struct stat st, dir;
    if (!own.fd || fstat(own.fd->get(), &st) != 0 || !holds_own(a, from.name)) {
        errno = EACCES;
        return -1;
    }
    if (fstat(b, &dir) == 0 && (dir.st_uid != st.st_uid || dir.st_gid != st.st_gid) &&
        fchown(own.fd->get(), dir.st_uid, dir.st_gid) != 0)
        errno = 0;
    // To a free name, one rename: the file never has two names, which a
    // run cut between a link and the removal of the old name would leave,
    // and the next run would take for a link it may not follow.  What the
    // rename took is checked after it.  Where the file system has no
    // RENAME_NOREPLACE, a link by the descriptor and the old name's removal.
    if (!to.exists) {
        if (renameat2(a, from.name.c_str(), b, to.name.c_str(), RENAME_NOREPLACE) == 0) {
            if (!holds_own(b, to.name)) {
                // The rename took another's file: it goes back, or at least
                // loses the name, which only a committed file may have.
                if (renameat2(b, to.name.c_str(), a, from.name.c_str(), RENAME_NOREPLACE) != 0)
                    unlinkat(b, to.name.c_str(), 0);
                errno = EACCES;
                return -1;
            }
        } else {
            std::string self = "/proc/self/fd/" + std::to_string(own.fd->get());
            if ((errno != EINVAL && errno != ENOSYS) ||
                linkat(AT_FDCWD, self.c_str(), b, to.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return -1;
            if (holds_own(a, from.name))
                unlinkat(a, from.name.c_str(), 0);
        }
    } else if (!replace) {
        return -1;
    } else if (renameat2(a, from.name.c_str(), b, to.name.c_str(), RENAME_EXCHANGE) != 0) {
        if ((errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) ||
            renameat(a, from.name.c_str(), b, to.name.c_str()) != 0)
            return -1;
    } else {
        if (!holds_own(b, to.name)) {
            renameat2(a, from.name.c_str(), b, to.name.c_str(), RENAME_EXCHANGE);
            errno = EACCES;
            return -1;
        }
        unlinkat(a, from.name.c_str(), 0);
    }
    own.host = to.host;
    return sync_dir(b) && (from.dir == to.dir || sync_dir(a)) ? 0 : 1;
}

// What stands at the lock's name instead of a plain file of one name.
int not_plain(const struct stat &st) {
    return S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) || S_ISREG(st.st_mode) ? ELOOP : EINVAL;
}

// Takes the lock in the directory `at`: a lock file made new and locked;
// or, where one stands, its lock, which tells a run at work (held) from
// the leftover of a run that was killed (not held), which goes.  Only a
// file whose name still holds it once locked counts, so two runs that
// meet at a leftover never both go on.  0, EWOULDBLOCK while another
// holds it, or the error that kept it from being taken or tested: ELOOP
// for a link at the name, EISDIR for a directory, EINVAL for any other
// kind of file.
int take_lock(const Place &at) {
    int dir = at.fd.get();
    for (int tries = 0; tries < 16; ++tries) {
        if (!file_operation())
            return EIO;
        Fd fd(openat(dir, LOCK_NAME, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        bool made = bool(fd);
        if (!made && errno != EEXIST)
            return errno;
        struct stat st, there;
        if (!made) {
            // A link is never opened: it may lead to a file others cannot read.
            if (fstatat(dir, LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink != 1))
                return not_plain(st);
            fd = Fd(openat(dir, LOCK_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd && errno == ENOENT)
                continue;
            if (!fd)
                return errno;
        }
        if (fstat(fd.get(), &st) != 0)
            return errno;
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
            return not_plain(st);
        if (!file_operation() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            if (made)
                unlinkat(dir, LOCK_NAME, 0);
            return e;
        }
        if (fstatat(dir, LOCK_NAME, &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != st.st_dev ||
            there.st_ino != st.st_ino)
            continue;
        if (!made) {
            unlinkat(dir, LOCK_NAME, 0);
            continue;
        }
        if (st.st_uid != geteuid() || fchmod(fd.get(), 0600) != 0) {
            unlinkat(dir, LOCK_NAME, 0);
            return EACCES;
        }
        // Owned as the run's files are, so that the directory's owner can
        // test a leftover of a run as root.
        struct stat d;
        if (fstat(dir, &d) == 0 && (d.st_uid != st.st_uid || d.st_gid != st.st_gid) &&
            fchown(fd.get(), d.st_uid, d.st_gid) != 0)
            errno = 0;
        lock_fd = std::move(fd);
        lock_dir = dup_of(at.fd);
        return 0;
    }
    return EBUSY;
}

} // namespace

void dos_setup(const std::map<char, std::string> &map, char start_drive, const std::string &start_dir) {
    drives = Drives{};
    own = Own{};
    dos_unlock();
    int highest = -1;
    for (auto &[letter, dir] : map) {
        char l = upper(letter);
        if (l < 'A' || l > 'Z')
            continue;
        Drive &dv = drives.d[l - 'A'];
        std::string real = real_dir(dir);
        dv.root = real.empty() ? dir : real;
        dv.root_names = split_host(dv.root);
        // A relative mapping names no place a link's target could name.
        dv.given_names = !dir.empty() && dir[0] == '/' ? split_host(dir) : dv.root_names;
        dv.root_fd = Fd(open(dv.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        dv.mapped = true;
        highest = std::max(highest, l - 'A');
    }
    drives.count = highest + 1;
    char s = upper(start_drive);
    if (s >= 'A' && s <= 'Z' && drives.d[s - 'A'].mapped) {
        drives.current = s - 'A';
        Resolved r;
        std::string p = std::string(1, s) + ":\\" + start_dir;
        if (resolve(p.c_str(), r) && r.exists) {
            r.dir.push_back(r.name);
            if (r.name.empty())
                r.dir.pop_back();
            drives.d[drives.current].cwd = r.dir;
        }
    }
}

void dos_boot() {
    // The drives by their real directories, to find the working directory
    // on; and as given, which a link may name too.
    std::map<char, std::string> map, given;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("LWSETUP_DRIVE_") + l;
        const char *v = std::getenv(var.c_str());
        if (!v || !*v)
            continue;
        std::string real = real_dir(v);
        if (real.empty())
            refuse(var + "=" + printable(v) + " is not a directory; set " + var + " to an existing directory");
        map[l] = real;
        given[l] = v;
    }
    if (map.empty())
        map['C'] = given['C'] = "/";
    char cwd_buf[PATH_MAX];
    if (!getcwd(cwd_buf, sizeof cwd_buf))
        refuse("the working directory cannot be read; set LWSETUP_DRIVE_C=<dir> and start there");
    std::string cwd = cwd_buf;
    char best = 0;
    for (auto &[l, root] : map)
        if (inside(root, cwd) && (!best || root.size() > map[best].size()))
            best = l;
    if (!best) {
        char free_letter = 0;
        for (char l : std::string("CDEFGHIJKLMNOPQRSTUVWXYZAB"))
            if (!map.count(l)) {
                free_letter = l;
                break;
            }
        std::string l = free_letter ? std::string(1, free_letter) : std::string(1, map.begin()->first);
        refuse("the working directory " + printable(cwd) + " is on no drive; set LWSETUP_DRIVE_" + l + "=" +
               printable(cwd));
    }
    std::string rest = map[best] == "/" ? cwd : cwd.substr(map[best].size());
    std::vector<std::string> parts = split_host(rest);
    for (auto &p : parts)
        if (p.find('\\') != std::string::npos)
            refuse("the working directory " + printable(cwd) + " has no DOS name; set LWSETUP_DRIVE_" +
                   std::string(1, best) + "=" + printable(cwd));
    std::string dos = dos_form(parts);
    if (dos.size() > MAX_DIR_CHARS)
        refuse("the working directory is " + std::string(1, best) + ":\\" + printable(dos) +
               ", longer than 64 characters; set LWSETUP_DRIVE_" + std::string(1, best) + "=" + printable(cwd));
    dos_setup(given, best, "");
    drives.d[best - 'A'].cwd = parts;
}

bool dos_resolve(const char *dos_path, std::string &host_path, bool &exists) {
    Resolved r;
    if (!resolve(dos_path, r))
        return false;
    host_path = r.host;
    exists = r.exists;
    return true;
}

int dos_open(const char *dos_path, Open how) {
    bool writing = how != Open::read;
    Resolved r;
    if (!resolve(dos_path, r, writing ? unsigned(TO_CHANGE) : 0u) || r.name.empty() || (!r.exists && !writing)) {
        errno = lookup_failed ? EIO : ENOENT;
        return -1;
    }
    if (how == Open::create && r.exists) {
        errno = EEXIST;
        return -1;
    }
    if (!r.exists) {
        // Created owner read-write, whatever the umask: the file holds a
        // password in the clear.  O_EXCL and O_NOFOLLOW: whatever took
        // the name meanwhile, a file or a link, is refused, never opened.
        Fd fd(openat(r.at.fd.get(), r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat st;
        if (!fd)
            return -1;
        // Ours alone: no other name for it, and this process's owner.
        if (fstat(fd.get(), &st) != 0 || st.st_nlink != 1 || st.st_uid != geteuid()) {
            errno = EACCES;
            return -1;
        }
        if (fchmod(fd.get(), 0600) != 0) {
            int e = errno;
            unlinkat(r.at.fd.get(), r.name.c_str(), 0);
            errno = e;
            return -1;
        }
        if (how == Open::create)
            own = Own{r.host, st.st_dev, st.st_ino,
                      std::make_shared<Fd>(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0))};
        return fd.release();
    }
    struct stat st{};
    // Only plain files: a directory, a FIFO or a device is no DOS file.
    if (fstat(r.leaf.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    // The entry itself, under the directory already held; O_NOFOLLOW and
    // O_NONBLOCK refuse a link or a FIFO swapped in since.
    Fd fd(openat(r.leaf.parent.get(), r.leaf.real.back().c_str(), (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || fstat(fd.get(), &st) != 0)
        return -1;
    // The name of the process's own file holds another: not that file.
    if (!S_ISREG(st.st_mode) || (r.host == own.host && !is_own(st))) {
        errno = EACCES;
        return -1;
    }
    // A read-only file cannot be opened for writing, whoever runs us.
    if (writing && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    if (fcntl(fd.get(), F_SETFL, 0) != 0 || (writing && ftruncate(fd.get(), 0) != 0))
        return -1;
    return fd.release();
}

// The lock file goes with the lock, while its name still holds it.
void dos_unlock() {
    if (lock_fd && lock_dir) {
        struct stat mine, there;
        if (fstat(lock_fd.get(), &mine) == 0 &&
            fstatat(lock_dir.get(), LOCK_NAME, &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == there.st_dev &&
            mine.st_ino == there.st_ino)
            unlinkat(lock_dir.get(), LOCK_NAME, 0);
    }
    lock_fd.reset();
    lock_dir.reset();
}

int dos_open_dir(const char *dos_path) {
    Resolved r;
    if (!resolve(dos_path, r) || !r.exists)
        return -1;
    Place &p = r.name.empty() ? r.at : r.leaf;
    return is_dir(p) ? p.fd.release() : -1;
}

} // namespace host

using namespace host;

extern "C" {

int sys_get_drive(void) {
    boot();
    return drives.current;
}

int sys_set_drive(int drive) {
    boot();
    if (drive >= 0 && drive < 26 && drives.d[drive].mapped)
        drives.current = drive;
    return drives.count;
}

int sys_get_dir(int drive, char *out) {
    boot();
    int d = drive_arg(drive);
    if (d < 0)
        return -1;
    std::string s = dos_form(drives.d[d].cwd);
    if (s.size() > MAX_DIR_CHARS)
        return -1;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

int sys_chdir(const char *path) {
    boot();
    Resolved r;
    if (!path || !*path || !resolve(path, r) || !r.exists)
        return -1;
    std::vector<std::string> dir = r.dir;
    if (!r.name.empty()) {
        if (!is_dir(r.leaf))
            return -1;
        dir.push_back(r.name);
    }
    if (dos_form(dir).size() > MAX_DIR_CHARS)
        return -1;
    drives.d[r.drive].cwd = dir;
    return 0;
}

int sys_find_first(const char *path, unsigned attrs) {
    boot();
    if (!file_operation())
        return -1;
    Resolved r;
    if (!resolve(path, r, WILD_LAST) || r.name.empty())
        return -1;
    if (r.name.find_first_of("*?") == std::string::npos)
        return r.exists && entry_matches(r.leaf, attrs) ? 0 : -1;
    // "*.*" is every name, with or without a dot.
    std::string pat = r.name == "*.*" ? "*" : r.name;
    Fd list(openat(r.at.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *d = list ? fdopendir(list.get()) : nullptr;
    if (!d)
        return -1;
    list.release();
    int result = -1;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || !wild_match(pat.c_str(), e->d_name))
            continue;
        Place p = copy_of(r.at);
        int links = 0;
        if (enter(drives.d[r.drive], p, e->d_name, links) && entry_matches(p, attrs)) {
            result = 0;
            break;
        }
    }
    closedir(d);
    return result;
}

int sys_file_state(const char *path) {
    boot();
    if (!file_operation())
        return -1;
    Resolved r;
    if (!resolve(path, r, TO_CHANGE) || r.name.empty())
        return -1;
    if (!r.exists)
        return 0;
    // The entry itself: a plain file as DOS would delete it.  A symbolic
    // link, or a file with another name too, may lead to anyone's file, so
    // the program neither reads it, nor replaces it, nor gives its bytes to
    // whoever put it there.
    struct stat st;
    if (fstatat(r.at.fd.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & S_IWUSR) ? 1 : -1;
}

int sys_remove_leftover(const char *path) {
    boot();
    if (!file_operation())
        return -1;
    Resolved r;
    if (!resolve(path, r, TO_CHANGE) || r.name.empty())
        return -1;
    if (!r.exists)
        return 0;
    // Removing a name needs only the right to write its directory: a
    // read-only leftover goes like any other.
    struct stat st;
    if (fstatat(r.at.fd.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1)
        return -1;
    return unlinkat(r.at.fd.get(), r.name.c_str(), 0) == 0 ? 0 : -1;
}

int sys_lock_file(const char *path, char *why, unsigned size) {
    boot();
    dos_unlock();
    Resolved r;
    const char *failed = nullptr;
    int e = 0;
    if (!resolve(path, r)) {
        failed = std::strerror(lookup_failed ? EIO : ENOENT);
    } else {
        e = take_lock(r.at);
        if (e == 0)
            return 0;
        if (e == EWOULDBLOCK)
            return 1;
        failed = e == ELOOP     ? " is a link"
                 : e == EISDIR  ? " is a directory"
                 : e == EINVAL ? " is not a plain file"
                               : std::strerror(e);
    }
    if (why && size)
        std::snprintf(why, size, "%s%s", failed[0] == ' ' ? LOCK_NAME : "", failed);
    return -1;
}

// Remove and rename act on the entry itself (a link, not its target),
// under the directory descriptor the path was resolved to.  The name the
// process's own file was last given goes only while it holds that file.
int sys_remove(const char *path) {
    boot();
    if (!file_operation())
        return -1;
    Resolved r;
    if (!resolve(path, r, TO_CHANGE) || !r.exists || r.name.empty())
        return -1;
    if (r.host == own.host && !holds_own(r.at.fd.get(), r.name))
        return -1;
    int dir = r.at.fd.get();
    struct stat st;
    if (fstatat(dir, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (S_ISLNK(st.st_mode) && fstat(r.leaf.fd.get(), &st) != 0)
        return -1;
    if (!(st.st_mode & S_IWUSR))
        return -1;
    return unlinkat(dir, r.name.c_str(), 0) == 0 ? 0 : -1;
}

int sys_rename(const char *old_path, const char *new_path) {
    boot();
    if (!file_operation())
        return -1;
    Resolved from, to;
    if (!resolve_move(old_path, new_path, from, to) || to.exists)
        return -1;
    if (from.host == own.host)
        return move_own(from, to, false);
    int a = from.at.fd.get(), b = to.at.fd.get();
    const char *old_name = from.name.c_str(), *new_name = to.name.c_str();
    if (renameat2(a, old_name, b, new_name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without RENAME_NOREPLACE: link never replaces either.
    struct stat st;
    if (fstatat(a, old_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (linkat(a, old_name, b, new_name, 0) != 0)
        return -1;
    if (unlinkat(a, old_name, 0) != 0) {
        unlinkat(b, new_name, 0);
        return -1;
    }
    return 0;
}

int sys_replace(const char *old_path, const char *new_path) {
    boot();
    if (!file_operation())
        return -1;
    Resolved from, to;
    if (!resolve_move(old_path, new_path, from, to))
        return -1;
    int a = from.at.fd.get(), b = to.at.fd.get();
    // Only what DOS could delete: a plain file, not read-only; or a link,
    // which the rename replaces without writing through it.
    struct stat st;
    if (to.exists && (fstatat(b, to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                      !(S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR)))))
        return -1;
    if (from.host == own.host)
        return move_own(from, to, true);
    return renameat(a, from.name.c_str(), b, to.name.c_str()) == 0 ? 0 : -1;
}

} // extern "C"
