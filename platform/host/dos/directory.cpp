// Directory entries: find-first with DOS attributes and wildcards, the
// state of a file about to be written, and remove, rename and replace,
// which act on the entry itself and move the run's own file by its
// descriptor.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/dos/fault_points.h"
#include "platform/host/dos/paths.h"
#include "platform/host/run/run.h"
#include "platform/platform.h"

namespace host {

namespace {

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

// The two names of a rename or a replace: an existing file and a name on
// the same drive, both resolved to be changed.
bool resolve_move(const char *old_path, const char *new_path, Resolved &from, Resolved &to) {
    if (!resolve(old_path, from, TO_CHANGE) || !from.exists || from.name.empty())
        return false;
    return resolve(new_path, to, TO_CHANGE) && !to.name.empty() && to.drive == from.drive;
}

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
    if (!dos.own.fd || fstat(dos.own.fd->get(), &st) != 0 || !holds_own(a, from.name)) {
        errno = EACCES;
        return -1;
    }
    if (fstat(b, &dir) == 0 && (dir.st_uid != st.st_uid || dir.st_gid != st.st_gid) &&
        fchown(dos.own.fd->get(), dir.st_uid, dir.st_gid) != 0)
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
            std::string self = "/proc/self/fd/" + std::to_string(dos.own.fd->get());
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
    dos.own.host = to.host;
    return sync_dir(b) && (from.dir == to.dir || sync_dir(a)) ? 0 : 1;
}

} // namespace

} // namespace host

using namespace host;

extern "C" {

int sys_find_first(const char *path, unsigned attrs) {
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
        if (enter(dos.drives[r.drive], p, e->d_name, links) && entry_matches(p, attrs)) {
            result = 0;
            break;
        }
    }
    closedir(d);
    return result;
}

namespace {

// What stands at a name the program changes: 0 nothing, 1 a plain file of
// one name (its state in st, r resolved to it), -1 anything else or a
// failed lookup.  A symbolic link, or a file with another name too, may
// lead to anyone's file, so the program neither reads it, nor replaces it,
// nor gives its bytes to whoever put it there.
int plain_entry(const char *path, Resolved &r, struct stat &st) {
    if (!file_operation())
        return -1;
    if (!resolve(path, r, TO_CHANGE) || r.name.empty())
        return -1;
    if (!r.exists)
        return 0;
    if (fstatat(r.at.fd.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 ? 1 : -1;
}

} // namespace

// A plain file as DOS would delete it: writable too.
int sys_file_state(const char *path) {
    Resolved r;
    struct stat st;
    int state = plain_entry(path, r, st);
    return state == 1 && !(st.st_mode & S_IWUSR) ? -1 : state;
}

// Removing a name needs only the right to write its directory: a
// read-only leftover goes like any other.
int sys_remove_leftover(const char *path) {
    Resolved r;
    struct stat st;
    int state = plain_entry(path, r, st);
    if (state != 1)
        return state;
    return unlinkat(r.at.fd.get(), r.name.c_str(), 0) == 0 ? 0 : -1;
}

// Remove and rename act on the entry itself (a link, not its target),
// under the directory descriptor the path was resolved to.  The name the
// process's own file was last given goes only while it holds that file.
int sys_remove(const char *path) {
    if (!file_operation())
        return -1;
    Resolved r;
    if (!resolve(path, r, TO_CHANGE) || !r.exists || r.name.empty())
        return -1;
    if (r.host == dos.own.host && !holds_own(r.at.fd.get(), r.name))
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
    if (!file_operation())
        return -1;
    Resolved from, to;
    if (!resolve_move(old_path, new_path, from, to) || to.exists)
        return -1;
    if (from.host == dos.own.host)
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
    if (from.host == dos.own.host)
        return move_own(from, to, true);
    return renameat(a, from.name.c_str(), b, to.name.c_str()) == 0 ? 0 : -1;
}

} // extern "C"
