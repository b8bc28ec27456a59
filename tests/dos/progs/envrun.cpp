// Runs D:\LWSETUP.COM with an environment of its own making, larger than
// a shell under DOSBox can hold ("ENVRUN.COM 112"): PATH and COMSPEC as
// DOSBox has them, 17 strings E10= to E26= of 111 characters, one E27= of
// the length given, then one string more.  Ends with LWSETUP's exit code.

#include <string.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

alignas(16) char block[4096];
char tail[] = {0, '\r'};
unsigned char fcb[37];

char *add(char *at, const char *name, char fill, int len) {
    int n = int(strlen(name));
    memcpy(at, name, size_t(n));
    memset(at + n, fill, size_t(len - n));
    at[len] = 0;
    return at + len + 1;
}

} // namespace

int main(void) {
    uint16_t psp = own_segment();
    int last = 0;
    for (int i = 0; i < far_read8(psp, 0x80); ++i) {
        uint8_t c = far_read8(psp, uint16_t(0x81 + i));
        if (c >= '0' && c <= '9')
            last = last * 10 + (c - '0');
    }
    char *at = add(block, "PATH=Z:\\", 0, 8);
    at = add(at, "COMSPEC=Z:\\COMMAND.COM", 0, 22);
    char name[] = "E10=";
    for (int i = 10; i <= 26; ++i) {
        name[1] = char('0' + i / 10);
        name[2] = char('0' + i % 10);
        at = add(at, name, 'v', 111);
    }
    at = add(at, "E27=", 'w', last);
    at = add(at, "E28=", 'x', 20);
    *at = 0;
    ExecBlock b{};
    b.env_seg = segment_of(block);
    b.tail_off = uint16_t(uint32_t(tail));
    b.tail_seg = psp;
    b.fcb1_off = b.fcb2_off = uint16_t(uint32_t(fcb));
    b.fcb1_seg = b.fcb2_seg = psp;
    if (dos_exec("D:\\LWSETUP.COM", &b) < 0)
        return 255;
    Regs r{};
    r.ax = 0x4D00;
    int_21(&r);
    return r.ax & 0xFF;
}
