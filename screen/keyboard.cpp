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

/* Codes that read_key delivers as the key they stand in for. */
static const struct {
    uint8_t code;
    uint16_t key;
} twin_table[] = {
    {KEY_DEL_CHAR, KEY_EXTENDED(SCAN_DELETE)},
    {KEY_CTRL('V'), KEY_EXTENDED(SCAN_INSERT)},
    {KEY_CTRL('L'), KEY_ENTER},
};

uint16_t read_key(void) {
    int c;
    unsigned i;
    if (!con_key_ready())
        return 0;
    c = take_key();
    for (i = 0; i < sizeof twin_table / sizeof twin_table[0]; ++i)
        if (twin_table[i].code == c)
            return twin_table[i].key;
    return (uint16_t)c;
}
