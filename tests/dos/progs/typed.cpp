// Types keys at the keyboard for another program: puts the bytes of
// D:\TYPE.TXT (at most 15, what the BIOS buffer holds) into the BIOS
// keyboard buffer as keys with that character, runs the program its
// command line names, and writes its exit code to D:\TYPED.OUT ("exit
// N", -1 when it could not start).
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

    char *argv[] = {path, nullptr};
    int code = sys_spawn_wait(path, argv, sys_environ());
    FILE *out = sys_fopen("D:\\TYPED.OUT", "wt+");
    if (!out)
        return 3;
    fprintf(out, "exit %d\n", code);
    fclose(out);
    return 0;
}
