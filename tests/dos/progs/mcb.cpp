// Walks DOS's chain of memory control blocks, from the first (INT 21h
// 52h) to the last ('Z'), and writes it to MCB.TXT in the current
// directory, one block a line: segment, type, owner, size in paragraphs
// and, for an owned block, its name; then "chain ok", or "chain broken at"
// the segment that holds no block.  Exit code 0 for a whole chain.

#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

int main(void) {
    FILE *f = sys_fopen("MCB.TXT", "wt+");
    if (!f)
        return 1;
    Regs r{};
    r.ax = 0x5200;
    int_21(&r);
    uint16_t seg = far_read16(r.es, uint16_t(r.bx - 2));
    for (int n = 0; n < 1000; ++n) {
        uint8_t type = far_read8(seg, 0);
        if (type != 'M' && type != 'Z')
            break;
        uint16_t owner = far_read16(seg, 1), size = far_read16(seg, 3);
        char name[9] = {};
        for (int i = 0; owner && i < 8; ++i) {
            uint8_t c = far_read8(seg, uint16_t(8 + i));
            if (c < 33 || c > 126)
                break;
            name[i] = char(c);
        }
        fprintf(f, "%04X %c %04X %04X %s\n", seg, type, owner, size, name);
        if (type == 'Z') {
            fputs("chain ok\n", f);
            fclose(f);
            return 0;
        }
        seg = uint16_t(seg + size + 1);
    }
    fprintf(f, "chain broken at %04X\n", seg);
    fclose(f);
    return 1;
}
