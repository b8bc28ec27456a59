// Keys through DOS, so that Ctrl+C's break is DOS's own and keys may come
// from a redirected file.
#include "platform/dos/intr.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"

namespace {

bool keys_from_file; // standard input redirected from a file, or from NUL
bool keys_none;      // from NUL, which never gives one (DOSBox's gives zeros)

// Keys from a file end: no key will ever come again, so waiting would
// hang for good.  The program ends instead, plainly, with the screen left
// as it was.
[[noreturn]] void keys_exhausted() {
    con_printf("\r\nlwsetup: no more keys in the redirected input\r\n");
    sys_exit(2);
}

// The character of the key at the head of the BIOS keyboard buffer,
// whose offset in segment 40h is kept at 0040:001A.
uint8_t bios_next_char() {
    uint8_t c;
    __asm__ volatile("movw $0x40, %%bx\n\tmovw %%bx, %%fs\n\tmovw %%fs:0x1a, %%bx\n\tmovb %%fs:(%%bx), %0"
                     : "=q"(c)
                     :
                     : "bx", "memory");
    return c;
}

bool file_has_more() {
    if (keys_none)
        return false;
    Regs r{};
    r.ax = 0x4406;
    r.bx = 0;
    int_21(&r);
    return !(r.flags & FLAG_CARRY) && (r.ax & 0xFF) != 0;
}

} // namespace

extern "C" {

void keys_start(void) {
    Regs r{};
    r.ax = 0x4400;
    r.bx = 0;
    int_21(&r);
    // Device information: bit 7 a device, bit 2 the NUL device.
    if (!(r.flags & FLAG_CARRY)) {
        keys_none = (r.dx & 0x84) == 0x84;
        keys_from_file = keys_none || !(r.dx & 0x80);
    }
}

int con_key_ready(void) {
    Regs r{};
    r.ax = 0x0B00;
    int_21(&r);
    if (keys_from_file) {
        if (!file_has_more())
            keys_exhausted();
        return 1;
    }
    // A DOS breaks on a Ctrl+C here, before the program sees it; DOSBox
    // runs no break check and hands the 3 on.  Typed at the keyboard (the
    // key at the head of the BIOS buffer), it gets the break DOS gives.
    if ((r.ax & 0xFF) != 0) {
        if (bios_next_char() != KEY_BREAK)
            return 1;
        con_get_key();
        con_printf("^C\r\n");
        __asm__ volatile("int $0x23" : : : "memory");
    }
    // The time slice given up: 1680h reads AX alone, and r.segs is still
    // clear, so the rest of r may stay as 0Bh left it.
    r.ax = 0x1680;
    int_2f(&r);
    return 0;
}

int con_get_key(void) {
    if (keys_from_file && !file_has_more())
        keys_exhausted();
    Regs r{};
    r.ax = 0x0700;
    int_21(&r);
    return r.ax & 0xFF;
}

} // extern "C"
