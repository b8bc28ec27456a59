// Text streams by DOS path (newline as CR LF on disk), binary ones (every
// byte as it is) and the standard error stream into the console.  All are
// stdio streams over fopencookie, so the program's fprintf/fgets/ferror/
// fclose and sys_fread/sys_fwrite work on them.
// Below them the open of a file by DOS path and the lock of the BBS
// directory.  Also the whole-buffer write to a descriptor that every host
// module uses.

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/dos/fault_points.h"
#include "platform/host/dos/paths.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/platform.h"

namespace host {

namespace {

constexpr const char *LOCK_NAME = "LWSETUP.LCK";

struct TextFile {
    int fd;
    FILE *stream = nullptr;
    char raw[4096];
    std::size_t pos = 0, len = 0; // unread bytes of raw
    bool at_eof = false;
    bool writing = false;
    bool binary = false;
    bool write_failed = false; // reported again by fclose
};

// A binary stream's buffer: a copy of a large file in few calls.
constexpr std::size_t BINARY_BLOCK = 1 << 17;

// Every stream sys_fopen handed out and nobody has closed yet.
struct Files {
    std::set<FILE *> open_streams;
};
Files files;

ssize_t text_write(void *cookie, const char *buf, size_t size) {
    auto *t = static_cast<TextFile *>(cookie);
    if (!file_operation() || !file_write_fits()) {
        t->write_failed = true;
        return -1;
    }
    bool written;
    if (t->binary) {
        written = write_all(t->fd, buf, size);
    } else {
        std::string out;
        out.reserve(size + size / 8 + 1);
        for (size_t i = 0; i < size; ++i) {
            if (buf[i] == '\n')
                out += '\r';
            out += buf[i];
        }
        written = write_all(t->fd, out.data(), out.size());
    }
    if (written)
        return ssize_t(size);
    t->write_failed = true;
    return -1;
}

// Reads through a raw buffer of our own so that a CR at its end can wait
// for the next byte: CR LF becomes a newline, a lone CR stays.
bool text_fill(TextFile *t, std::size_t keep) {
    std::memmove(t->raw, t->raw + t->pos, keep);
    t->pos = 0;
    t->len = keep;
    for (;;) {
        ssize_t n = read(t->fd, t->raw + keep, sizeof t->raw - keep);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        t->len += std::size_t(n);
        t->at_eof = n == 0;
        return true;
    }
}

ssize_t text_read(void *cookie, char *buf, size_t size) {
    auto *t = static_cast<TextFile *>(cookie);
    if (!file_operation())
        return -1;
    // A binary stream reads straight into the caller's buffer: each byte of
    // a copy passes once.
    while (t->binary) {
        ssize_t n = read(t->fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
    size_t out = 0;
    while (out < size) {
        if (t->pos == t->len) {
            if (out > 0 || t->at_eof)
                break;
            if (!text_fill(t, 0))
                return -1;
            if (t->len == 0)
                break;
        }
        char c = t->raw[t->pos];
        if (c == '\r' && t->pos + 1 == t->len && !t->at_eof) {
            if (!text_fill(t, 1))
                return out > 0 ? ssize_t(out) : -1;
        }
        if (c == '\r' && t->pos + 1 < t->len && t->raw[t->pos + 1] == '\n') {
            buf[out++] = '\n';
            t->pos += 2;
            continue;
        }
        buf[out++] = c;
        ++t->pos;
    }
    return ssize_t(out);
}

int text_seek(void *cookie, off64_t *pos, int whence) {
    auto *t = static_cast<TextFile *>(cookie);
    off64_t want = *pos;
    if (whence == SEEK_CUR)
        want -= off64_t(t->len - t->pos);
    off_t r = lseek(t->fd, off_t(want), whence);
    if (r < 0)
        return -1;
    t->pos = t->len = 0;
    t->at_eof = false;
    *pos = r;
    return 0;
}

int text_close(void *cookie) {
    auto *t = static_cast<TextFile *>(cookie);
    files.open_streams.erase(t->stream);
    bool failed = t->write_failed;
    // On the disk before the file can take its name.
    if (t->writing && (!file_operation() || fsync(t->fd) != 0))
        failed = true;
    if (!file_operation())
        failed = true;
    int r = close(t->fd);
    delete t;
    return r == 0 && !failed ? 0 : -1;
}

ssize_t console_write(void *, const char *buf, size_t size) {
    redirected_echo(buf, size);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n')
            tty_write("\r", 1);
        tty_write(buf + i, 1);
    }
    return ssize_t(size);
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
        dos.lock_fd = std::move(fd);
        dos.lock_dir = dup_of(at.fd);
        return 0;
    }
    return EBUSY;
}

} // namespace

void files_close_all() {
    dos_unlock();
    while (!files.open_streams.empty()) {
        FILE *f = *files.open_streams.begin();
        files.open_streams.erase(files.open_streams.begin());
        std::fclose(f);
    }
}

FILE *stderr_stream() {
    static FILE *stream = [] {
        cookie_io_functions_t io{nullptr, console_write, nullptr, nullptr};
        FILE *f = fopencookie(nullptr, "w", io);
        if (f)
            setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }();
    return stream;
}

bool write_all(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= std::size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            poll(&pf, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

int dos_open(const char *dos_path, Open how) {
    bool writing = how != Open::read;
    Resolved r;
    if (!resolve(dos_path, r, writing ? unsigned(TO_CHANGE) : 0u) || r.name.empty() || (!r.exists && !writing)) {
        errno = dos.lookup_failed ? EIO : ENOENT;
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
            dos.own = Own{r.host, st.st_dev, st.st_ino,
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
    if (!S_ISREG(st.st_mode) || (r.host == dos.own.host && !is_own(st))) {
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
    if (dos.lock_fd && dos.lock_dir) {
        struct stat mine, there;
        if (fstat(dos.lock_fd.get(), &mine) == 0 &&
            fstatat(dos.lock_dir.get(), LOCK_NAME, &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == there.st_dev &&
            mine.st_ino == there.st_ino)
            unlinkat(dos.lock_dir.get(), LOCK_NAME, 0);
    }
    dos.lock_fd.reset();
    dos.lock_dir.reset();
}

} // namespace host

using namespace host;

extern "C" {

FILE *sys_fopen(const char *path, const char *mode) {
    struct Mode {
        const char *name;
        Open how;
        bool binary;
    } const modes[] = {
        {"wt+", Open::write, false}, {"w+t", Open::write, false}, {"wt", Open::write, false},
        {"w", Open::write, false},   {"wx", Open::create, false}, {"wbx", Open::create, true},
        {"rt", Open::read, false},   {"r", Open::read, false},    {"rb", Open::read, true},
    };
    const Mode *m = nullptr;
    for (const Mode &k : modes)
        if (mode && !std::strcmp(mode, k.name))
            m = &k;
    if (!m) {
        errno = EINVAL;
        return nullptr;
    }
    if (!file_operation())
        return nullptr;
    int fd = dos_open(path, m->how);
    if (fd < 0)
        return nullptr;
    bool writing = m->how != Open::read;
    auto *t = new TextFile{};
    t->fd = fd;
    t->writing = writing;
    t->binary = m->binary;
    cookie_io_functions_t io{text_read, text_write, text_seek, text_close};
    FILE *f = fopencookie(t, writing ? "w+" : "r", io);
    if (!f) {
        close(fd);
        delete t;
        return nullptr;
    }
    // Unbuffered text writes: a failed write shows in ferror at the
    // fprintf that made it, not only at fclose.  A binary copy goes out in
    // blocks; its fclose still tells.
    if (writing && !t->binary)
        setvbuf(f, nullptr, _IONBF, 0);
    else if (t->binary)
        setvbuf(f, nullptr, _IOFBF, BINARY_BLOCK);
    t->stream = f;
    files.open_streams.insert(f);
    return f;
}

int sys_fread(char *buf, unsigned n, FILE *f) {
    std::size_t got = std::fread(buf, 1, n, f);
    return got == 0 && std::ferror(f) ? -1 : int(got);
}

int sys_fwrite(const char *buf, unsigned n, FILE *f) { return std::fwrite(buf, 1, n, f) == n ? 0 : -1; }

FILE *sys_stderr(void) {
    return host::stderr_stream();
}

int sys_lock_file(const char *path, char *why, unsigned size) {
    dos_unlock();
    Resolved r;
    const char *failed = nullptr;
    int e = 0;
    if (!resolve(path, r)) {
        failed = std::strerror(dos.lookup_failed ? EIO : ENOENT);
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

} // extern "C"
