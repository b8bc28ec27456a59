// Stays resident holding all free memory but a hole of the KiB given on
// its command line, just above itself ("HOG.COM 28"): the next program
// is loaded into that hole, under a block that belongs to HOG.

#include "platform/platform.h"
#include "tests/dos/progs/dos_memory.h"

int main(void) {
    uint16_t psp = own_segment(), kib = 0;
    for (int i = 0; i < far_read8(psp, 0x80); ++i) {
        uint8_t c = far_read8(psp, uint16_t(0x81 + i));
        if (c >= '0' && c <= '9')
            kib = uint16_t(kib * 10 + (c - '0'));
    }
    uint16_t hole = dos_allocate(uint16_t(kib * 64));
    if (!hole || !dos_allocate(dos_largest_free()))
        return 1;
    Regs r{};
    r.ax = 0x4900;
    r.es = hole;
    r.segs = REGS_ES;
    int_21(&r);
    r = Regs{};
    r.ax = 0x3100;
    r.dx = far_read16(uint16_t(psp - 1), 3);
    int_21(&r);
    return 1;
}
