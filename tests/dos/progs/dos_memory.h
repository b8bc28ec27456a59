// DOS's memory allocation (INT 21h, 48h), for the test programs that
// shape the free memory or measure it.
#pragma once

#include "platform/dos/intr.h"

// A block of `paragraphs`, its segment; 0 when DOS has none that large.
inline uint16_t dos_allocate(uint16_t paragraphs) {
    Regs r{};
    r.ax = 0x4800;
    r.bx = paragraphs;
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? 0 : r.ax;
}

// The largest block DOS could give now, in paragraphs.
inline uint16_t dos_largest_free() {
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    int_21(&r);
    return r.bx;
}
