/* Keys as the program takes them: one whole key, the wait after a notice,
 * and the field editor's poll with its twin codes. */
#ifndef LWSETUP_KEYBOARD_H
#define LWSETUP_KEYBOARD_H

#include <stdint.h>

/* Waits for one key and takes the whole of it: an extended key is
 * 256 + its scan code.  take_key takes Ctrl+C as code 3, as the wait at a
 * notice after which the program ends anyway does: the run ends with that
 * notice's exit code whatever the key.  wait_key, the wait after a notice
 * that goes on, lets Ctrl+C break first. */
uint16_t take_key(void);
uint16_t wait_key(void);
/* The key that waits, 0 when none does; a code that stands in for an
 * editing key (127 for Delete, Ctrl+V for Insert, Ctrl+L for Enter) comes
 * as that key.  Asking first lets Ctrl+C break in a field. */
uint16_t read_key(void);

#endif
