// The speaker through PIT channel 2 and port 61h; delays through the BIOS
// wait (INT 15h 86h), or by counting timer ticks where it is missing.

#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t PIT_HZ = 1193182;

} // namespace

extern "C" {

void pc_tone(unsigned hz) {
    if (hz < 19)
        hz = 19;
    uint32_t divisor = PIT_HZ / hz;
    port_out(0x43, 0xB6);
    port_out(0x42, uint8_t(divisor));
    port_out(0x42, uint8_t(divisor >> 8));
    port_out(0x61, uint8_t(port_in(0x61) | 3));
}

void pc_tone_off(void) { port_out(0x61, uint8_t(port_in(0x61) & 0xFC)); }

void pc_delay(unsigned ms) {
    // DOSBox's BIOS wait touches memory outside the machine each time a
    // count above FFFFh microseconds (CX not 0) passes a multiple of
    // 10000h, so the wait goes in steps that keep CX at 0.
    while (ms) {
        unsigned step = ms < 65 ? ms : 65;
        Regs r{};
        r.ax = 0x8600;
        r.dx = uint16_t(step * 1000);
        int_15(&r);
        if (r.flags & FLAG_CARRY)
            break;
        ms -= step;
    }
    // 18.2 ticks a second, one each 55 ms, and at least one, so that a
    // delay is never skipped.  The low word of the count is enough to see
    // it move.
    unsigned wait = ms / 55 + 1;
    uint16_t last = far_read16(0x40, 0x6C);
    while (ms && wait) {
        uint16_t now = far_read16(0x40, 0x6C);
        if (now != last) {
            last = now;
            --wait;
        }
    }
}

} // extern "C"
