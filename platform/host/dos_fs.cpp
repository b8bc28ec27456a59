// DOS drives and paths over the host file system: each mapped drive is a
// host directory, names match without regard to case, and no DOS path can
// lead out of its drive's root (".." stops there; a symbolic link whose
// target lies outside the drive is treated as missing).

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace host {

namespace {

constexpr std::size_t MAX_PATH_CHARS = 127;
constexpr std::size_t MAX_DIR_CHARS = 64;

struct Drive {
    bool mapped = false;
    std::string root;              // real host path, no trailing '/' except "/"
    std::vector<std::string> cwd;  // host names of the current directory below root
};

// All drive state: the 26 letters, the selected one, and LASTDRIVE.
struct Drives {
    Drive d[26];
    int current = 2;
    int count = 3;
} drives;

// A DOS path taken apart against the drives.
struct Resolved {
    int drive = -1;
    std::vector<std::string> dir; // host names of the directory holding `name`
    std::string name;             // last component as found, or as given; "" names `dir` itself
    bool exists = false;
    std::string host;             // the host path of dir + name
};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool same_ignoring_case(const std::string &a, const char *b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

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

// The real location of `path` must stay within the drive; a path that
// does not resolve (a dangling link) counts as outside.
bool stays_inside(const std::string &root, const std::string &path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf))
        return false;
    return inside(root, buf);
}

// Finds `want` in host directory `dir`: the exact name first, else the
// lowest name in byte order that equals it ignoring the case of a to z.
bool find_entry(const std::string &dir, const char *want, std::string &found) {
    std::string exact = dir + (dir.back() == '/' ? "" : "/") + want;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
        found = want;
        return true;
    }
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (same_ignoring_case(n, want) && (!any || n < found)) {
            found = n;
            any = true;
        }
    }
    closedir(d);
    return any;
}

bool bad_name_char(unsigned char c) { return c < 0x20 || std::strchr("\"<>|:", c) != nullptr; }

// Splits and resolves a DOS path.  With `wild_last` the last component may
// hold '*' and '?' and is then not looked up.
bool resolve(const char *path, Resolved &r, bool wild_last = false) {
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
    for (auto &c : given) {
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        for (unsigned char ch : c)
            if (bad_name_char(ch) || ch == '*' || ch == '?')
                return false;
        std::string here = join(dv.root, parts, parts.size());
        std::string found;
        if (!find_entry(here, c.c_str(), found))
            return false;
        parts.push_back(found);
        struct stat st;
        std::string full = join(dv.root, parts, parts.size());
        if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    std::string dir_host = join(dv.root, parts, parts.size());
    if (!stays_inside(dv.root, dir_host))
        return false;
    r.drive = drive;
    r.dir = parts;
    r.name.clear();
    r.exists = true;
    r.host = dir_host;
    if (last.empty())
        return true;
    for (unsigned char ch : last)
        if (bad_name_char(ch) || (!wild_last && (ch == '*' || ch == '?')))
            return false;
    if (wild_last && last.find_first_of("*?") != std::string::npos) {
        r.name = last;
        r.exists = false;
        return true;
    }
    std::string found;
    r.exists = find_entry(dir_host, last.c_str(), found);
    r.name = r.exists ? found : last;
    r.host = join(dir_host, {r.name}, 1);
    if (r.exists && !stays_inside(dv.root, r.host))
        return false;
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

unsigned attributes_of(const std::string &host, const struct stat &st) {
    unsigned a = 0;
    unsigned char buf[256];
    ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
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
bool entry_matches(const std::string &root, const std::string &host, unsigned mask) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !stays_inside(root, host))
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return false;
    unsigned special = attributes_of(host, st) & (SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM | SYS_ATTR_DIRECTORY);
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

[[noreturn]] void refuse(const std::string &line) {
    std::fprintf(stderr, "lwsetup: %s\n", line.c_str());
    std::exit(1);
}

std::vector<std::string> split_host(const std::string &s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == '/') {
            if (!cur.empty())
                v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        v.push_back(cur);
    return v;
}

std::string real_dir(const std::string &path) {
    char buf[PATH_MAX];
    struct stat st;
    if (!realpath(path.c_str(), buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return buf;
}

} // namespace

void dos_setup(const std::map<char, std::string> &map, char start_drive, const std::string &start_dir) {
    drives = Drives{};
    int highest = -1;
    for (auto &[letter, dir] : map) {
        char l = upper(letter);
        if (l < 'A' || l > 'Z')
            continue;
        Drive &dv = drives.d[l - 'A'];
        std::string real = real_dir(dir);
        dv.root = real.empty() ? dir : real;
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
    std::map<char, std::string> map;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("LWSETUP_DRIVE_") + l;
        const char *v = std::getenv(var.c_str());
        if (!v || !*v)
            continue;
        std::string real = real_dir(v);
        if (real.empty())
            refuse(var + "=" + v + " is not a directory; set " + var + " to an existing directory");
        map[l] = real;
    }
    if (map.empty())
        map['C'] = "/";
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
        refuse("the working directory " + cwd + " is on no drive; set LWSETUP_DRIVE_" + l + "=" + cwd);
    }
    std::string rest = map[best] == "/" ? cwd : cwd.substr(map[best].size());
    std::vector<std::string> parts = split_host(rest);
    for (auto &p : parts)
        if (p.find('\\') != std::string::npos)
            refuse("the working directory " + cwd + " has no DOS name; set LWSETUP_DRIVE_" + std::string(1, best) + "=" + cwd);
    std::string dos = dos_form(parts);
    if (dos.size() > MAX_DIR_CHARS)
        refuse("the working directory is " + std::string(1, best) + ":\\" + dos + ", longer than 64 characters; set LWSETUP_DRIVE_" +
               std::string(1, best) + "=" + cwd);
    dos_setup(map, best, "");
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
        s.resize(MAX_DIR_CHARS);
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
        struct stat st;
        if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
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
    file_operation();
    Resolved r;
    if (!resolve(path, r, true) || r.name.empty())
        return -1;
    const std::string &root = drives.d[r.drive].root;
    if (r.name.find_first_of("*?") == std::string::npos)
        return r.exists && entry_matches(root, r.host, attrs) ? 0 : -1;
    // "*.*" is every name, with or without a dot.
    std::string pat = r.name == "*.*" ? "*" : r.name;
    DIR *d = opendir(r.host.c_str());
    if (!d)
        return -1;
    int result = -1;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        if (wild_match(pat.c_str(), e->d_name) && entry_matches(root, join(r.host, {e->d_name}, 1), attrs)) {
            result = 0;
            break;
        }
    }
    closedir(d);
    return result;
}

int sys_remove(const char *path) {
    boot();
    file_operation();
    Resolved r;
    if (!resolve(path, r) || !r.exists || r.name.empty())
        return -1;
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return -1;
    if (S_ISLNK(st.st_mode) && (stat(r.host.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)))
        return -1;
    return unlink(r.host.c_str()) == 0 ? 0 : -1;
}

int sys_rename(const char *old_path, const char *new_path) {
    boot();
    file_operation();
    Resolved from, to;
    if (!resolve(old_path, from) || !from.exists || from.name.empty())
        return -1;
    if (!resolve(new_path, to) || to.exists || to.name.empty() || to.drive != from.drive)
        return -1;
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, to.host.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without RENAME_NOREPLACE: link never replaces either.
    struct stat st;
    if (lstat(from.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (link(from.host.c_str(), to.host.c_str()) != 0)
        return -1;
    if (unlink(from.host.c_str()) != 0) {
        unlink(to.host.c_str());
        return -1;
    }
    return 0;
}

int sys_replace(const char *old_path, const char *new_path) {
    boot();
    file_operation();
    Resolved from, to;
    if (!resolve(old_path, from) || !from.exists || from.name.empty())
        return -1;
    if (!resolve(new_path, to) || to.name.empty() || to.drive != from.drive)
        return -1;
    // Only what DOS could delete: a plain file, not read-only.
    struct stat st;
    if (to.exists && (lstat(to.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)))
        return -1;
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : -1;
}

} // extern "C"
