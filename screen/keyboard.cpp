#include "platform/platform.h"
#include "screen/keyboard.h"

/* An extended key arrives as 0 and then its scan code; a wait that took
 * only the 0 would leave the scan code to be typed into the next field. */
uint16_t take_key(void) {
    int c = con_get_key();
    if (c == 0)
        return (uint16_t)KEY_EXTENDED(con_get_key() & 0xFF);
    return (uint16_t)(c & 0xFF);
}

/* Asking whether a key waits is what lets Ctrl+C break here, as it does
 * in a field: a notice must never be a place the operator cannot leave. */
uint16_t wait_key(void) {
    while (!con_key_ready()) {
    }
    return take_key();
}
