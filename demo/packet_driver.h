// The resident packet driver that EPPPDD.EXE leaves behind and TERMIN.COM
// removes, as bytes in the emulated PC's first megabyte.
//
// Each interrupt from 0x60 to 0x7F has its own block of BLOCK_SIZE bytes at
// segment block_segment(n), offset 0, in high conventional memory (9000:0000
// up to 91F0:0000), clear of the vector table, the BIOS data area and the
// video pages.  The block holds the handler laid out as packet_layout.h
// says, as the DOS stand-ins leave it.
#pragma once

#include <cstdint>
#include <string>

#include "demo/packet_layout.h"

namespace demo {

constexpr unsigned BLOCK_SIZE = 32;
static_assert(PKT_HANDLER_SIZE <= BLOCK_SIZE, "the handler fits its block");

struct Vector {
    uint16_t seg;
    uint16_t off;
};

uint16_t block_segment(int n);
Vector get_vector(const uint8_t *image, int n);
void set_vector(uint8_t *image, int n, Vector v);
// "PKT DRVR" at the handler's entry + 3, byte for byte.
bool has_signature(const uint8_t *image, int n);

// Writes the handler of interrupt `n` at linear address `at`, keeping `old`
// as the vector it replaced.
void write_handler(uint8_t *image, uint32_t at, int n, Vector old);

// Hooks the first free interrupt from 0x60 to 0x7F (vector 0000:0000, or one
// whose handler lacks the signature) and writes its block.  Returns the
// interrupt, or -1 when all 32 carry a packet driver.
int install_packet_driver(uint8_t *image);

enum class Unload { done, no_driver, foreign };
// Restores the vector kept in the block and clears the block.  `foreign`:
// the handler carries the signature but is not a block written by
// install_packet_driver, so its old vector is unknown and nothing changes.
Unload unload_packet_driver(uint8_t *image, int n, Vector &restored, Vector &freed);

std::string format_vector(Vector v);

} // namespace demo
