/* Key translation, the one-line field editor and the yes/no prompt. */
#ifndef LWSETUP_KEYBOARD_H
#define LWSETUP_KEYBOARD_H

#include <stdint.h>

uint16_t read_key(void);
/* Waits for one key and takes the whole of it: an extended key is
 * 256 + its scan code.  take_key takes Ctrl+C as code 3; wait_key, the
 * wait after a notice, lets it break first. */
uint16_t take_key(void);
uint16_t wait_key(void);
char *trim_right(char *text);
void edit_field(char *out, const char *initial, uint8_t max_len, uint8_t keep_case, uint8_t fg, uint8_t bg,
                uint8_t masked);
int ask_yes_no(void);

#endif
