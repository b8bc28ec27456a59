/*
 * Puts a packet driver into the memory image of a PC, and takes it out again. Installing picks an
 * interrupt, saves its old vector inside a fresh block and then hooks it; unloading reads that
 * vector back from the block. Nothing is remembered between calls: the vector table and the bytes
 * it points at are the only state, so separate programs can do the two halves.
 */
#include "demo/packet_driver.h"

#include "platform/host/machine/pc_image.h"

#include <cstdio>
#include <cstring>

namespace demo {

namespace {

// Twenty address bits: FFFF:0010 adds up to 0x100000 and wraps to 0.
constexpr uint32_t MEM_MASK = 0xFFFFF;
const uint8_t JUMP[] = {PKT_JUMP};
const uint8_t CODE[] = {PKT_CODE};
static_assert(sizeof CODE == PKT_CODE_SIZE, "the code as long as its room");

uint32_t linear(Vector v, unsigned plus = 0) {
    return ((uint32_t(v.seg) << 4) + v.off + plus) & MEM_MASK;
}

// Each address is masked on its own, so a text near the top of memory wraps instead of being read
// past the image. The closing NUL is not compared.
bool bytes_at(const uint8_t *image, uint32_t a, const char *text) {
    for (std::size_t i = 0; text[i]; ++i)
        if (image[(a + i) & MEM_MASK] != uint8_t(text[i]))
            return false;
    return true;
}

// A handler elsewhere that happens to sit inside the block we would write
// must not be overwritten while its vector still points at it.
bool points_into_block(Vector v, int n) {
    uint32_t start = uint32_t(block_segment(n)) << 4;
    uint32_t a = linear(v);
    return a >= start && a < start + BLOCK_SIZE;
}

} // namespace

// Blocks lie 0x10 paragraphs, or 256 bytes, apart: 0x61 gives segment 0x9010, linear 0x90100.
uint16_t block_segment(int n) { return uint16_t(0x9000 + (n - PKT_FIRST_INT) * 0x10); }

Vector get_vector(const uint8_t *image, int n) {
    // Entries are four bytes, offset first: for 0x60 the offset is at 0x180 and the segment at
    // 0x182.
    uint32_t a = uint32_t(n & 0xFF) * 4;
    return Vector{host::pc_image_read16(image, a + 2), host::pc_image_read16(image, a)};
}

void set_vector(uint8_t *image, int n, Vector v) {
    uint32_t a = uint32_t(n & 0xFF) * 4;
    host::pc_image_write16(image, a, v.off);
    host::pc_image_write16(image, a + 2, v.seg);
}

bool has_signature(const uint8_t *image, int n) {
    return bytes_at(image, linear(get_vector(image, n), PKT_SIGNATURE_AT), PKT_SIGNATURE);
}

// `at` is used without wrapping, so the whole handler must fit below the end of the image.
void write_handler(uint8_t *image, uint32_t at, int n, Vector old) {
    std::memcpy(image + at, JUMP, sizeof JUMP);
    std::memcpy(image + at + PKT_SIGNATURE_AT, PKT_SIGNATURE, sizeof PKT_SIGNATURE); // with its NUL
    host::pc_image_write16(image, at + PKT_OLD_VECTOR_AT, old.off);
    host::pc_image_write16(image, at + PKT_OLD_VECTOR_AT + 2, old.seg);
    std::memcpy(image + at + PKT_TAG_AT, PKT_TAG, 4);
    image[at + PKT_NUMBER_AT] = uint8_t(n);
    std::memcpy(image + at + PKT_CODE_AT, CODE, sizeof CODE);
}

int install_packet_driver(uint8_t *image) {
    for (int n = PKT_FIRST_INT; n <= PKT_LAST_INT; ++n) {
        Vector old = get_vector(image, n);
        if (has_signature(image, n) || points_into_block(old, n))
            continue;
        Vector entry{block_segment(n), 0};
        uint32_t b = linear(entry);
        // Clears the five bytes behind the 27-byte handler too.
        std::memset(image + b, 0, BLOCK_SIZE);
        write_handler(image, b, n, old);
        // Hooked last, once the handler is complete and holds the old vector.
        set_vector(image, n, entry);
        return n;
    }
    return -1;
}

// `restored` and `freed` are set only when the result is `done`.
Unload unload_packet_driver(uint8_t *image, int n, Vector &restored, Vector &freed) {
    if (!has_signature(image, n))
        return Unload::no_driver;
    Vector entry = get_vector(image, n);
    uint32_t b = linear(entry);
    // Other packet drivers carry the signature too, so the tag and the number must match as well:
    // if 0x61 pointed at the block of 0x60, the number would differ. The last test keeps the
    // clearing below inside the image.
    if (!bytes_at(image, b + PKT_TAG_AT, PKT_TAG) || image[(b + PKT_NUMBER_AT) & MEM_MASK] != uint8_t(n) ||
        b + BLOCK_SIZE > MEM_MASK + 1)
        return Unload::foreign;
    // Must be read before the memset, which wipes the saved vector.
    restored = Vector{host::pc_image_read16(image, b + PKT_OLD_VECTOR_AT + 2),
                      host::pc_image_read16(image, b + PKT_OLD_VECTOR_AT)};
    set_vector(image, n, restored);
    std::memset(image + b, 0, BLOCK_SIZE);
    freed = entry;
    return Unload::done;
}

std::string format_vector(Vector v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", v.seg, v.off);
    return text;
}

} // namespace demo
