// printf-style formatting: %s %c %d %i %u %x %X %%, with the flags - and 0,
// a field width and, for %s, a precision.  An unknown conversion is
// written as it stands.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/dos/runtime.h"

namespace {

struct Out {
    FormatSink sink;
    void *context;
    int count;
};

void put(Out &o, char c) {
    o.sink(o.context, c);
    ++o.count;
}

void pad(Out &o, char c, int n) {
    for (; n > 0; --n)
        put(o, c);
}

// A text longer than the width is written whole, since pad does nothing for a negative count.
// Padding on the right is always blanks: zeros there would change a number.
void field(Out &o, const char *text, int len, int width, bool left, char fill) {
    if (!left)
        pad(o, fill, width - len);
    for (int i = 0; i < len; ++i)
        put(o, text[i]);
    if (left)
        pad(o, ' ', width - len);
}

struct Buffer {
    char *out;
    size_t size;
    size_t used;
};

// Keeps the last byte free for the NUL but goes on counting when the buffer is full; with size 0
// nothing is stored.
void to_buffer(void *context, char c) {
    Buffer *b = static_cast<Buffer *>(context);
    if (b->used + 1 < b->size)
        b->out[b->used] = c;
    ++b->used;
}

} // namespace

extern "C" {

int format_to(FormatSink sink, void *context, const char *f, va_list ap) {
    Out o{sink, context, 0};
    while (*f) {
        if (*f != '%') {
            put(o, *f++);
            continue;
        }
        // Remembers the % so that an unknown conversion can be written out from its beginning.
        const char *start = f++;
        bool left = false, zero = false;
        for (;; ++f) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        if (*f == '*') {
            width = va_arg(ap, int);
            // A negative width argument means left alignment in its absolute value.
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++f;
        }
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        // -1 means no limit, while a dot without digits means 0, so "%.s" writes nothing. Only %s
        // uses the precision.
        int precision = -1;
        if (*f == '.') {
            ++f;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                ++f;
            }
            while (*f >= '0' && *f <= '9')
                precision = precision * 10 + (*f++ - '0');
        }
        // l and h change nothing in how the argument is fetched: long is as wide as int here, and
        // a short arrives promoted to int.
        while (*f == 'l' || *f == 'h' || *f == 'z')
            ++f;
        // The longest number is -2147483648, 11 characters.
        char digits[12];
        switch (*f) {
        case '%':
            put(o, '%');
            break;
        case 'c': {
            char c = char(va_arg(ap, int));
            field(o, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (!s)
                s = "(null)";
            int len = 0;
            while (s[len] && (precision < 0 || len < precision))
                ++len;
            field(o, s, len, width, left, ' ');
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            bool is_signed = *f == 'd' || *f == 'i';
            unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
            const char *set = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
            unsigned v;
            bool negative = false;
            if (is_signed) {
                int s = va_arg(ap, int);
                negative = s < 0;
                // Negating as unsigned also works for -2147483648, whose positive value does not
                // fit an int.
                v = negative ? 0u - unsigned(s) : unsigned(s);
            } else {
                v = va_arg(ap, unsigned);
            }
            int n = 0;
            // Digits are stored from the end of the array backwards, the lowest first; the do loop
            // gives 0 its one digit.
            do {
                digits[sizeof digits - 1 - n++] = set[v % base];
                v /= base;
            } while (v);
            const char *text = digits + sizeof digits - n;
            // The sign must come before the zeros: "%05d" of -42 writes the minus, then 42 in a
            // field of 4, giving -0042. With blanks the minus joins the digits instead, so "%5d"
            // gives two blanks and -42.
            if (negative && zero && !left) {
                put(o, '-');
                field(o, text, n, width - 1, false, '0');
            } else if (negative) {
                digits[sizeof digits - 1 - n++] = '-';
                field(o, digits + sizeof digits - n, n, width, left, ' ');
            } else {
                field(o, text, n, width, left, zero && !left ? '0' : ' ');
            }
            break;
        }
        default:
            for (const char *p = start; p <= f && *p; ++p)
                put(o, *p);
            // The format ended inside a conversion; stepping on would pass its NUL.
            if (!*f)
                return o.count;
            break;
        }
        ++f;
    }
    return o.count;
}

int vsnprintf(char *out, size_t size, const char *format, va_list ap) {
    Buffer b{out, size, 0};
    int n = format_to(to_buffer, &b, format, ap);
    // With size 4 and the text abcdef, abc is stored, used is 6 and the NUL goes to out[3]; the
    // result is still 6.
    if (size)
        out[b.used < size ? b.used : size - 1] = 0;
    return n;
}

int snprintf(char *out, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(out, size, format, ap);
    va_end(ap);
    return n;
}

} // extern "C"
