// DOS paths over the host file system: each mapped drive is a
// host directory, names match without regard to case and as DOS cuts them
// to 8.3, and no DOS path can lead out of its drive's root (".." stops
// there; a symbolic link whose target lies outside the drive is treated as
// missing).  Every operation walks from a descriptor on the drive's root,
// one name at a time, so a link swapped in while it runs cannot lead out
// either.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/dos/fault_points.h"
#include "platform/host/dos/paths.h"
#include "platform/host/run/run.h"
#include "platform/platform.h"

namespace host {

namespace {

std::string join(const std::string &root, const std::vector<std::string> &parts, std::size_t n) {
    std::string s = root;
    for (std::size_t i = 0; i < n; ++i) {
        if (s.empty() || s.back() != '/')
            s += '/';
        s += parts[i];
    }
    return s;
}

} // namespace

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

namespace {

bool at_root(const Drive &dv, Place &p) {
    p.fd = dup_of(dv.root_fd);
    p.parent.reset();
    p.real.clear();
    return bool(p.fd);
}

} // namespace

bool is_dir(const Place &p) {
    struct stat st;
    return fstat(p.fd.get(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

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

} // namespace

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

namespace {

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
        dos.lookup_failed = true;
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
        dos.lookup_failed = true;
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

} // namespace

// Splits and resolves a DOS path.  DOS cannot hold two names that differ
// only in case, so one that stands for more than one host name is never
// changed: the copy of one of them might be what the program takes for
// the backup of the other.
bool resolve(const char *path, Resolved &r, unsigned how) {
    dos.lookup_failed = false;
    if (!path || std::strlen(path) > MAX_PATH_CHARS)
        return false;
    const char *p = path;
    int drive = dos.current;
    if (p[0] && p[1] == ':') {
        char letter = upper(p[0]);
        if (letter < 'A' || letter > 'Z')
            return false;
        drive = letter - 'A';
        p += 2;
    }
    Drive &dv = dos.drives[drive];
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
        if (twins || dos.lookup_failed)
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

bool dos_resolve(const char *dos_path, std::string &host_path, bool &exists) {
    Resolved r;
    if (!resolve(dos_path, r))
        return false;
    host_path = r.host;
    exists = r.exists;
    return true;
}

int dos_open_dir(const char *dos_path) {
    Resolved r;
    if (!resolve(dos_path, r) || !r.exists)
        return -1;
    Place &p = r.name.empty() ? r.at : r.leaf;
    return is_dir(p) ? p.fd.release() : -1;
}

} // namespace host
