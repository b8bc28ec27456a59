/* What the modules of the DOS runtime and platform share. */
#ifndef LW_DOS_RUNTIME_H
#define LW_DOS_RUNTIME_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* printf-style formatting into a character sink; returns the number of
 * characters produced. */
typedef void (*FormatSink)(void *context, char c);
int format_to(FormatSink sink, void *context, const char *format, va_list ap);

/* Flushes and closes every stream still open. */
void files_close_all(void);

/* Start-up of the console: the attribute under the cursor. */
void console_start(void);
/* Start-up of the keys: how they arrive (the keyboard, a file, NUL). */
void keys_start(void);

/* Start-up of the environment: copied into the program's segment. */
void environment_start(void);

#ifdef __cplusplus
}
#endif

#endif
