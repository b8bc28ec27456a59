/* The one-line field editor and the yes/no prompt. */
#ifndef LWSETUP_EDITOR_H
#define LWSETUP_EDITOR_H

#include <stdint.h>

/* The cell a field shows where it holds no character (CP437 medium shade). */
#define FIELD_FILLER 177
/* The colours of every field of the dialogue: bright white on blue. */
#define FIELD_FG 15
#define FIELD_BG 1

/* keep_case for a field of commands with backslash escapes: letters
 * become capitals but the one a backslash escapes, kept as typed. */
#define KEEP_ESCAPED 2

/* Edits one field at the cursor, max_len cells wide (at most 80), shown
 * in fg on bg and opened on `initial`; the answer, without trailing
 * blanks, goes to out.  Letters typed become capitals when keep_case is
 * 0 (or KEEP_ESCAPED), and stay as typed for any other value; a masked
 * field shows asterisks. */
void edit_field(char *out, const char *initial, uint8_t max_len, uint8_t keep_case, uint8_t fg, uint8_t bg,
                uint8_t masked);
/* "[y/N] " and a key: 1 for Y, 0 for N or Enter, shown as Yes or No. */
int ask_yes_no(void);
/* c with a to z as A to Z: what a field of capitals makes of a key. */
char upper(char c);
/* Cuts blanks, tabs and line ends off the end of text; text, null too. */
char *trim_right(char *text);

#endif
