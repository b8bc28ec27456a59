/* Buffered text and binary streams over DOS handles.  Opened through
 * sys_fopen. */
#ifndef LW_DOS_STDIO_H
#define LW_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Incomplete here; files.cpp holds the fields, so other code can only pass pointers. */
typedef struct FILE FILE;

#define EOF (-1)

int snprintf(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char *out, size_t size, const char *format, va_list ap);
int fprintf(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE *f, const char *format, va_list ap);
int fputs(const char *s, FILE *f);
/* With size 1 it stores an empty string and reads nothing. */
char *fgets(char *out, int size, FILE *f);
int fflush(FILE *f);
int ferror(FILE *f);
/* Even when a failed flush, commit or close gives EOF, the slot is freed for the next sys_fopen,
   so f must not be used again. */
int fclose(FILE *f);

#ifdef __cplusplus
}
#endif

#endif
