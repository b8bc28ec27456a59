// Run right after lwsetup: writes the video mode, the cursor and the 2000
// cells of the active page to D:\SCREEN.DMP, as the host runner writes
// them, so that the two screens can be compared: per row its text, its
// character codes and its attributes.

#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

int main(void) {
    FILE *out = sys_fopen("D:\\SCREEN.DMP", "wt+");
    if (!out)
        return 1;
    VideoState v = pc_video_state();
    FarPtr page = far_ptr(v.mode == 7 ? 0xB000 : 0xB800, uint16_t(v.page * 4096));
    Regs r{};
    r.ax = 0x0300;
    r.bx = uint16_t(v.page << 8);
    int_10(&r);
    fprintf(out, "mode %u cursor %u,%u\n", v.mode, r.dx >> 8, r.dx & 0xFF);
    for (int row = 0; row < 25; ++row) {
        uint16_t cells[80];
        for (int col = 0; col < 80; ++col)
            cells[col] = pc_peekw(far_add(page, uint16_t((row * 80 + col) * 2)));
        fprintf(out, "%02d text ", row);
        for (uint16_t c : cells)
            fprintf(out, "%c", (c & 0xFF) >= 32 && (c & 0xFF) < 127 ? char(c) : '.');
        fprintf(out, "\n%02d char ", row);
        for (uint16_t c : cells)
            fprintf(out, "%02X", c & 0xFF);
        fprintf(out, "\n%02d attr ", row);
        for (uint16_t c : cells)
            fprintf(out, "%02X", c >> 8);
        fputs("\n", out);
    }
    fclose(out);
    return 0;
}
