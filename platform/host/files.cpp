// Text streams by DOS path (newline as CR LF on disk), binary ones (every
// byte as it is) and the standard error stream into the console.  All are
// stdio streams over fopencookie, so the program's fprintf/fgets/ferror/
// fclose and sys_fread/sys_fwrite work on them.
// Also the whole-buffer write to a descriptor that every host module uses.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/host/fault_points.h"
#include "platform/host/host.h"

namespace host {

namespace {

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
std::set<FILE *> open_streams;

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
    open_streams.erase(t->stream);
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

} // namespace

void files_close_all() {
    dos_unlock();
    while (!open_streams.empty()) {
        FILE *f = *open_streams.begin();
        open_streams.erase(open_streams.begin());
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

} // namespace host

using namespace host;

extern "C" {

FILE *sys_fopen(const char *path, const char *mode) {
    boot();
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
    open_streams.insert(f);
    return f;
}

int sys_fread(char *buf, unsigned n, FILE *f) {
    std::size_t got = std::fread(buf, 1, n, f);
    return got == 0 && std::ferror(f) ? -1 : int(got);
}

int sys_fwrite(const char *buf, unsigned n, FILE *f) { return std::fwrite(buf, 1, n, f) == n ? 0 : -1; }

FILE *sys_stderr(void) {
    boot();
    return host::stderr_stream();
}

} // extern "C"
