// Stand-in for the packet driver terminator on DOS: TERMIN 0xNN checks
// that interrupt NN holds a packet driver, puts back the vector it
// replaced, frees its memory and appends what it did to TERMIN.LOG in the
// current directory.  Exit code 0 when unloaded, 1 otherwise.

#include <stdio.h>
#include <string.h>

#include "demo/packet_layout.h"
#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first word of the command tail as 0xNN, or -1.
int parse_interrupt(const char *tail) {
    while (*tail == ' ')
        ++tail;
    if (tail[0] != '0' || (tail[1] != 'x' && tail[1] != 'X'))
        return -1;
    int value = 0, digits = 0;
    for (const char *p = tail + 2; *p && *p != ' '; ++p, ++digits) {
        int d = hex_digit(*p);
        if (d < 0 || digits == 2)
            return -1;
        value = value * 16 + d;
    }
    return digits ? value : -1;
}

void append_log(const char *text) {
    Regs r{};
    r.ax = 0x3D01;
    r.dx = uint16_t(uint32_t("TERMIN.LOG"));
    int_21(&r);
    if (r.flags & FLAG_CARRY) {
        r = Regs{};
        r.ax = 0x3C00;
        r.dx = uint16_t(uint32_t("TERMIN.LOG"));
        int_21(&r);
        if (r.flags & FLAG_CARRY)
            return;
    }
    uint16_t h = r.ax;
    r = Regs{};
    r.ax = 0x4202;
    r.bx = h;
    int_21(&r);
    r = Regs{};
    r.ax = 0x4000;
    r.bx = h;
    r.cx = uint16_t(strlen(text));
    r.dx = uint16_t(uint32_t(text));
    int_21(&r);
    r = Regs{};
    r.ax = 0x3E00;
    r.bx = h;
    int_21(&r);
}

void say(const char *text) {
    Regs r{};
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = uint16_t(strlen(text));
    r.dx = uint16_t(uint32_t(text));
    int_21(&r);
}

int finish(const char *text, int code) {
    say(text);
    append_log(text);
    return code;
}

} // namespace

int main(void) {
    char tail[128];
    uint16_t psp = own_segment();
    int len = far_read8(psp, 0x80);
    for (int i = 0; i < len && i < 127; ++i)
        tail[i] = char(far_read8(psp, uint16_t(0x81 + i)));
    tail[len < 127 ? len : 127] = 0;
    char line[96];
    int n = parse_interrupt(tail);
    if (n < 0) {
        snprintf(line, sizeof line, "TERMIN: bad argument [%s]\r\n", tail);
        return finish(line, 1);
    }
    FarPtr v = sys_get_vector(uint8_t(n));
    bool found = true;
    for (int i = 0; i < 8; ++i) {
        if (far_read8(v.seg, uint16_t(v.off + PKT_SIGNATURE_AT + i)) != uint8_t(PKT_SIGNATURE[i]))
            found = false;
    }
    if (!found) {
        snprintf(line, sizeof line, "TERMIN 0x%02X: no packet driver\r\n", n);
        return finish(line, 1);
    }
    Regs r{};
    r.ax = uint16_t(0x2500 | n);
    r.dx = far_read16(v.seg, uint16_t(v.off + PKT_OLD_VECTOR_AT));
    r.ds = far_read16(v.seg, uint16_t(v.off + PKT_OLD_VECTOR_AT + 2));
    r.segs = REGS_DS;
    int_21(&r);
    // The driver is a .COM: its handler's segment is its PSP, the block to free.
    r = Regs{};
    r.ax = 0x4900;
    r.es = v.seg;
    r.segs = REGS_ES;
    int_21(&r);
    bool freed = !(r.flags & FLAG_CARRY);
    snprintf(line, sizeof line, "TERMIN 0x%02X: packet driver unloaded, vector restored, memory %s\r\n", n,
             freed ? "freed" : "not freed");
    return finish(line, freed ? 0 : 1);
}
