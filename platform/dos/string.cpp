// The string and memory functions.  The compiler also calls memcpy, memset
// and memmove by itself for copies of records.

#include <stdlib.h>
#include <string.h>

extern "C" {

size_t strlen(const char *s) {
    const char *p = s;
    while (*p)
        ++p;
    return size_t(p - s);
}

char *strcpy(char *dst, const char *src) {
    char *d = dst;
    // The terminator is copied before the test ends the loop, so dst needs room for strlen(src) +
    // 1 bytes.
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

char *strncpy(char *dst, const char *src, size_t n) {
    size_t i = 0;
    // When src holds n or more characters, this loop fills dst and no terminator is written. A
    // shorter src is padded with zeros to n: "AB" with n = 8 gives two characters and six zeros.
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

char *strcat(char *dst, const char *src) {
    strcpy(dst + strlen(dst), src);
    return dst;
}

int strcmp(const char *a, const char *b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Compared as unsigned, so codes from 128 up sort after ASCII even where char is signed.
    return int((unsigned char)*a) - int((unsigned char)*b);
}

int strncmp(const char *a, const char *b, size_t n) {
    for (; n; --n, ++a, ++b) {
        // The test for a terminator stops two equal strings here, before bytes past their ends are
        // read.
        if (*a != *b || !*a)
            return int((unsigned char)*a) - int((unsigned char)*b);
    }
    return 0;
}

char *strchr(const char *s, int c) {
    for (;; ++s) {
        // Tested before the terminator check, so a search for 0 returns the end of the string.
        if (*s == char(c))
            return const_cast<char *>(s);
        if (!*s)
            return nullptr;
    }
}

int memcmp(const void *a, const void *b, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(a);
    const unsigned char *q = static_cast<const unsigned char *>(b);
    for (; n; --n, ++p, ++q) {
        if (*p != *q)
            return int(*p) - int(*q);
    }
    return 0;
}

void *memcpy(void *dst, const void *src, size_t n) {
    void *d = dst;
    // The instruction advances its pointer, so it works on d and dst stays intact for the return.
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    // Copying upward is right unless dst starts inside the source. With s = 0, d = 2 and n = 4, it
    // would overwrite s[2] before reading it, so that case runs from the last byte down.
    if (d <= s || d >= s + n) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

void *memset(void *dst, int c, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (size_t i = 0; i < n; ++i)
        d[i] = (unsigned char)c;
    return dst;
}

char *strdup(const char *s) {
    size_t n = strlen(s) + 1;
    char *p = static_cast<char *>(malloc(n));
    // When malloc fails the copy is skipped and null is returned; otherwise the caller owns the
    // block.
    if (p)
        memcpy(p, s, n);
    return p;
}

} // extern "C"
