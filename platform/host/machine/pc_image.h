// How a child program built for the host platform reaches the emulated
// PC's memory, so that it can hook an interrupt vector and leave a handler
// resident as a DOS program does.
//
// The hand-over: sys_spawn_wait gives every child the memory image as its
// file descriptor PC_IMAGE_FD, a shared memory file (memfd) named
// "lwsetup-pc-memory" of exactly one megabyte.  The child maps it shared;
// what it writes there (the vector table at 0000:0000, a handler anywhere
// below A000:0000) stays when it exits, because the parent holds the same
// mapping.  The environment is not used for the hand-over: a child's
// environment is exactly what it was given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

constexpr int PC_IMAGE_FD = 3;
constexpr std::size_t MEM_SIZE = 0x100000;

// A little-endian word of the image at linear address `a`; an address past
// the first megabyte wraps to its start, as a real-mode address does.
inline uint16_t pc_image_read16(const uint8_t *image, uint32_t a) {
    return uint16_t(image[a & 0xFFFFF] | image[(a + 1) & 0xFFFFF] << 8);
}
inline void pc_image_write16(uint8_t *image, uint32_t a, uint16_t v) {
    image[a & 0xFFFFF] = uint8_t(v);
    image[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}

// Maps the inherited image; returns its first byte, or nullptr when this
// process was not started by the host platform.
uint8_t *pc_image_attach();

} // namespace host
