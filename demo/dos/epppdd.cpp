// Stand-in for the PPP driver on DOS: says what it would do, installs a
// packet driver on the first free interrupt from 60h and stays resident
// with exit code 0.  It dials nothing.

#include <stdio.h>
#include <string.h>

#include "demo/packet_layout.h"
#include "platform/dos/intr.h"
#include "platform/platform.h"

extern "C" char pkt_handler[];
extern "C" char __bss_end[];

#define PKT_TEXT(...) #__VA_ARGS__
#define PKT_BYTES(...) PKT_TEXT(__VA_ARGS__)

// The resident part, as packet_layout.h lays it out; main fills in the
// old vector and the interrupt number.
__asm__(".section .text.pkt_handler, \"ax\"\n"
        ".code16\n"
        ".globl pkt_handler\n"
        "pkt_handler:\n"
        "  .byte " PKT_BYTES(PKT_JUMP) "\n"
        "  .ascii \"" PKT_SIGNATURE "\"\n"
        "  .byte 0\n"
        "  .word 0, 0\n"
        "  .ascii \"" PKT_TAG "\"\n"
        "  .byte 0\n"
        "  .if . - pkt_handler - " PKT_BYTES(PKT_CODE_AT) "\n"
        "  .error \"the handler is not laid out as packet_layout.h says\"\n"
        "  .endif\n"
        "  .byte " PKT_BYTES(PKT_CODE) "\n"
        ".code16gcc\n"
        ".text\n");

namespace {

void say(const char *text) {
    Regs r{};
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = uint16_t(strlen(text));
    r.dx = uint16_t(uint32_t(text));
    int_21(&r);
}

// Free: nothing hooked there yet, or only a bare IRET.
bool vector_free(uint8_t n) {
    FarPtr v = sys_get_vector(n);
    if (v.seg == 0 && v.off == 0)
        return true;
    return far_read8(v.seg, v.off) == 0xCF;
}

bool file_there(const char *name) { return sys_find_first(name, 0x02) == 0; }

} // namespace

int main(void) {
    char line[80];
    say("Lanternwick test driver (stand-in for EPPPDD)\r\n");
    snprintf(line, sizeof line, "Configuration PPPDRC.CFG %s, script SCRIPT.INI %s\r\n",
             file_there("PPPDRC.CFG") ? "found" : "missing", file_there("SCRIPT.INI") ? "found" : "missing");
    say(line);
    int n = PKT_FIRST_INT;
    while (n <= PKT_LAST_INT && !vector_free(uint8_t(n)))
        ++n;
    if (n > PKT_LAST_INT) {
        say("No free interrupt for the packet driver\r\n");
        return 1;
    }
    FarPtr old = sys_get_vector(uint8_t(n));
    uint16_t seg = own_segment();
    uint16_t entry = uint16_t(uint32_t(pkt_handler));
    far_write16(seg, uint16_t(entry + PKT_OLD_VECTOR_AT), old.off);
    far_write16(seg, uint16_t(entry + PKT_OLD_VECTOR_AT + 2), old.seg);
    far_write8(seg, uint16_t(entry + PKT_NUMBER_AT), uint8_t(n));
    Regs r{};
    r.ax = uint16_t(0x2500 | n);
    r.dx = entry;
    int_21(&r);
    snprintf(line, sizeof line, "Packet driver installed on interrupt 0x%02X\r\n", n);
    say(line);

    // The environment is not needed while resident; the program's own block
    // up to the end of its data is kept.
    r = Regs{};
    r.ax = 0x4900;
    r.es = far_read16(seg, 0x2C);
    r.segs = REGS_ES;
    if (r.es)
        int_21(&r);
    r = Regs{};
    r.ax = 0x3100;
    r.dx = uint16_t((uint32_t(__bss_end) + 15) / 16);
    int_21(&r);
    return 1;
}
