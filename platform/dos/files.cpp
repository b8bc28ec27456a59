// Text streams over DOS handles.  Writing turns each newline into CR LF;
// reading turns CR LF into a newline and leaves a lone CR alone.  A stream
// being written goes to DOS at the end of every call, so that what was
// written is on disk even when a break ends the program (DOS closes the
// handles but knows nothing of a buffer, and an unfinished file keeps
// what the operator already answered), and a failed write shows in
// ferror right after the call that made it.  Closing a stream that was
// written commits it first (INT 21h 68h, DOS 3.3 and later).  A binary
// stream ("rb", "wbx") passes every byte as it is; written, it is a copy
// that counts only once committed, so it goes to DOS a buffer at a time.
// The standard error stream is handle 2.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/dos/intr.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"

struct FILE {
    int16_t handle; // -1 when the slot is free
    bool writing;
    bool binary;
    bool unbuffered;
    bool error;
    bool eof;
    uint16_t pos; // next byte of buf to hand out (reading)
    uint16_t len; // bytes in buf
    char buf[512];
};

namespace {

constexpr int MAX_FILES = 6;

FILE files[MAX_FILES];
FILE error_stream;
bool ready;

void init() {
    for (FILE &f : files)
        f.handle = -1;
    error_stream.handle = 2;
    error_stream.writing = true;
    error_stream.unbuffered = true;
    ready = true;
}

int dos_write(int handle, const char *data, uint16_t n) {
    Regs r{};
    r.ax = 0x4000;
    r.bx = uint16_t(handle);
    r.cx = n;
    r.dx = uint16_t(uint32_t(data));
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? -1 : r.ax;
}

int dos_read(int handle, char *data, uint16_t n) {
    Regs r{};
    r.ax = 0x3F00;
    r.bx = uint16_t(handle);
    r.cx = n;
    r.dx = uint16_t(uint32_t(data));
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? -1 : r.ax;
}

int flush(FILE *f) {
    if (!f->writing || f->len == 0)
        return 0;
    int n = dos_write(f->handle, f->buf, f->len);
    bool ok = n == f->len;
    f->len = 0;
    if (!ok) {
        f->error = true;
        return EOF;
    }
    return 0;
}

void put_raw(FILE *f, char c) {
    if (f->len == sizeof f->buf)
        flush(f);
    f->buf[f->len++] = c;
}

void put_text(FILE *f, char c) {
    if (c == '\n' && !f->binary)
        put_raw(f, '\r');
    put_raw(f, c);
}

void sink(void *context, char c) { put_text(static_cast<FILE *>(context), c); }

int end_call(FILE *f) { return f->unbuffered ? flush(f) : 0; }

bool valid(FILE *f) { return f && f->handle >= 0; }

// Next byte of a stream being read, -1 at the end or after an error.
int get_raw(FILE *f) {
    if (f->pos == f->len) {
        if (f->eof || f->error)
            return -1;
        int n = dos_read(f->handle, f->buf, sizeof f->buf);
        if (n < 0) {
            f->error = true;
            return -1;
        }
        if (n == 0) {
            f->eof = true;
            return -1;
        }
        f->pos = 0;
        f->len = uint16_t(n);
    }
    return (unsigned char)f->buf[f->pos++];
}

int peek_raw(FILE *f) {
    int c = get_raw(f);
    if (c >= 0)
        --f->pos;
    return c;
}

} // namespace

extern "C" {

FILE *sys_fopen(const char *path, const char *mode) {
    if (!ready)
        init();
    bool write = mode[0] == 'w';
    bool binary = mode[1] == 'b';
    if (!write && mode[0] != 'r')
        return nullptr;
    FILE *f = nullptr;
    for (FILE &slot : files) {
        if (slot.handle < 0) {
            f = &slot;
            break;
        }
    }
    if (!f)
        return nullptr;
    Regs r{};
    // "x": create new (5Bh), which fails when the name is taken.
    r.ax = write ? (mode[binary + 1] == 'x' ? 0x5B00 : 0x3C00) : 0x3D00;
    r.cx = 0;
    r.dx = uint16_t(uint32_t(path));
    int_21(&r);
    if (r.flags & FLAG_CARRY)
        return nullptr;
    f->handle = int16_t(r.ax);
    f->writing = write;
    f->binary = binary;
    f->unbuffered = write && !binary;
    f->error = false;
    f->eof = false;
    f->pos = 0;
    f->len = 0;
    return f;
}

FILE *sys_stderr(void) {
    if (!ready)
        init();
    return &error_stream;
}

int vfprintf(FILE *f, const char *format, va_list ap) {
    if (!valid(f) || !f->writing)
        return -1;
    int n = format_to(sink, f, format, ap);
    if (end_call(f) != 0)
        return -1;
    return n;
}

int fprintf(FILE *f, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(f, format, ap);
    va_end(ap);
    return n;
}

int fputs(const char *s, FILE *f) {
    if (!valid(f) || !f->writing)
        return EOF;
    while (*s)
        put_text(f, *s++);
    return end_call(f) == 0 && !f->error ? 0 : EOF;
}

int sys_fwrite(const char *buf, unsigned n, FILE *f) {
    if (!valid(f) || !f->writing)
        return -1;
    while (n--)
        put_text(f, *buf++);
    return end_call(f) == 0 && !f->error ? 0 : -1;
}

char *fgets(char *out, int size, FILE *f) {
    if (!valid(f) || f->writing || size <= 0)
        return nullptr;
    if (size == 1) {
        out[0] = 0;
        return out;
    }
    int n = 0;
    while (n < size - 1) {
        int c = get_raw(f);
        if (c < 0)
            break;
        if (c == '\r' && !f->binary && peek_raw(f) == '\n') {
            get_raw(f);
            c = '\n';
        }
        out[n++] = char(c);
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr;
    out[n] = 0;
    return out;
}

int sys_fread(char *buf, unsigned n, FILE *f) {
    if (!valid(f) || f->writing)
        return -1;
    unsigned got = 0;
    int c;
    while (got < n && (c = get_raw(f)) >= 0)
        buf[got++] = char(c);
    return got == 0 && f->error ? -1 : int(got);
}

int fflush(FILE *f) {
    if (!valid(f))
        return EOF;
    return flush(f);
}

int ferror(FILE *f) { return valid(f) && f->error ? 1 : 0; }

int fclose(FILE *f) {
    if (!valid(f) || f == &error_stream)
        return EOF;
    int result = flush(f);
    Regs r{};
    if (f->writing) {
        // Commit: the data and the directory entry on the disk before the
        // file can take its name.
        r.ax = 0x6800;
        r.bx = uint16_t(f->handle);
        int_21(&r);
        if (r.flags & FLAG_CARRY)
            result = EOF;
        r = Regs{};
    }
    r.ax = 0x3E00;
    r.bx = uint16_t(f->handle);
    int_21(&r);
    if (r.flags & FLAG_CARRY)
        result = EOF;
    f->handle = -1;
    return result;
}

void files_close_all(void) {
    if (!ready)
        return;
    for (FILE &f : files) {
        if (f.handle >= 0)
            fclose(&f);
    }
    flush(&error_stream);
}

} // extern "C"
