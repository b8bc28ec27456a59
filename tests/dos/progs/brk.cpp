// Writes a line to BREAK.TXT and ends through DOS's own break (INT 23h),
// which closes the handles but not the streams: the line must be in the
// file all the same.

#include <stdio.h>

#include "platform/platform.h"

int main(void) {
    FILE *f = sys_fopen("BREAK.TXT", "wt+");
    if (!f)
        return 1;
    fputs("answer\n", f);
    __asm__ volatile("int $0x23");
    return 0;
}
