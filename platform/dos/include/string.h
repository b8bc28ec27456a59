/*
 * Declares the string and memory calls with C linkage, so that C and C++ code share one set.
 */
#ifndef LW_DOS_STRING_H
#define LW_DOS_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t strlen(const char *s);
char *strcpy(char *dst, const char *src);
char *strncpy(char *dst, const char *src, size_t n);
char *strcat(char *dst, const char *src);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strchr(const char *s, int c);
int memcmp(const void *a, const void *b, size_t n);
void *memcpy(void *dst, const void *src, size_t n);
/* Unlike memcpy, allows the two ranges to overlap. */
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
/* The copy is heap memory, which the caller gives back with free. */
char *strdup(const char *s);

#ifdef __cplusplus
}
#endif

#endif
