// Types keys at the keyboard for another program: puts the bytes of
// D:\TYPE.TXT (at most 15, what the BIOS buffer holds) into the BIOS
// keyboard buffer as keys with that character, runs the program its
// command line names, and writes to D:\TYPED.OUT how that ended, as INT
// 21h 4Dh tells it: "type T code C".
//
// The program inherits a break handler (INT 23h) that ends it with exit
// code 35 (23h), so a break shows as that code.  DOSBox's own handler
// would end the batch that runs the test along with the program.

#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t BDA = 0x40;

// The BIOS buffer is a ring between the offsets kept at 0040:0080 and
// 0040:0082; the next key goes where 0040:001C points.
void type_key(uint8_t ch) {
    uint16_t tail = far_read16(BDA, 0x1C);
    uint16_t next = uint16_t(tail + 2);
    if (next >= far_read16(BDA, 0x82))
        next = far_read16(BDA, 0x80);
    if (next == far_read16(BDA, 0x1A))
        return;
    far_write16(BDA, tail, ch);
    far_write16(BDA, 0x1C, next);
}

struct ExecBlock {
    uint16_t env_seg;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
} __attribute__((packed));

char empty_tail[2] = {0, '\r'};
unsigned char blank_fcb[37] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

extern "C" void break_handler(void);
__asm__(".globl break_handler\n"
        "break_handler:\n"
        "\tmovw $0x4C23, %ax\n"
        "\tint $0x21\n");

} // namespace

int main(void) {
    FILE *keys = sys_fopen("D:\\TYPE.TXT", "rt");
    char text[16] = {0};
    if (!keys || !fgets(text, sizeof text, keys))
        return 1;
    fclose(keys);
    for (int i = 0; text[i]; ++i)
        type_key(uint8_t(text[i]));

    uint16_t psp = own_segment();
    char path[80];
    int n = far_read8(psp, 0x80), len = 0;
    for (int i = 0; i < n && len < int(sizeof path) - 1; ++i) {
        char c = char(far_read8(psp, uint16_t(0x81 + i)));
        if (c != ' ')
            path[len++] = c;
    }
    path[len] = 0;

    Regs r{};
    r.ax = 0x2523;
    r.dx = uint16_t(uint32_t(&break_handler));
    int_21(&r);

    ExecBlock block{};
    block.tail_off = uint16_t(uint32_t(empty_tail));
    block.fcb1_off = block.fcb2_off = uint16_t(uint32_t(blank_fcb));
    block.tail_seg = block.fcb1_seg = block.fcb2_seg = psp;
    if (dos_exec(path, &block) < 0)
        return 2;
    r = Regs{};
    r.ax = 0x4D00;
    int_21(&r);
    FILE *out = sys_fopen("D:\\TYPED.OUT", "wt+");
    if (!out)
        return 3;
    fprintf(out, "type %d code %d\n", r.ax >> 8, r.ax & 0xFF);
    fclose(out);
    return 0;
}
