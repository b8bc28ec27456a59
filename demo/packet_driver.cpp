#include "demo/packet_driver.h"

#include <cstdio>
#include <cstring>

namespace demo {

namespace {

constexpr uint32_t MEM_MASK = 0xFFFFF;
const char SIGNATURE[] = "PKT DRVR";
const char TAG[] = "LWPD";
constexpr unsigned TAG_AT = 12, OLD_VECTOR_AT = 16, NUMBER_AT = 20, CODE_AT = 22;
const uint8_t CODE[] = {0xF9, 0xB6, 0x0B, 0xCA, 0x02, 0x00};

uint32_t linear(Vector v, unsigned plus = 0) {
    return ((uint32_t(v.seg) << 4) + v.off + plus) & MEM_MASK;
}

uint16_t rd16(const uint8_t *image, uint32_t a) {
    return uint16_t(image[a & MEM_MASK] | image[(a + 1) & MEM_MASK] << 8);
}

void wr16(uint8_t *image, uint32_t a, uint16_t v) {
    image[a & MEM_MASK] = uint8_t(v);
    image[(a + 1) & MEM_MASK] = uint8_t(v >> 8);
}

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

uint16_t block_segment(int n) { return uint16_t(0x9000 + (n - FIRST_VECTOR) * 0x10); }

Vector get_vector(const uint8_t *image, int n) {
    uint32_t a = uint32_t(n & 0xFF) * 4;
    return Vector{rd16(image, a + 2), rd16(image, a)};
}

void set_vector(uint8_t *image, int n, Vector v) {
    uint32_t a = uint32_t(n & 0xFF) * 4;
    wr16(image, a, v.off);
    wr16(image, a + 2, v.seg);
}

bool has_signature(const uint8_t *image, int n) {
    return bytes_at(image, linear(get_vector(image, n), 3), SIGNATURE);
}

int install_packet_driver(uint8_t *image) {
    for (int n = FIRST_VECTOR; n <= LAST_VECTOR; ++n) {
        Vector old = get_vector(image, n);
        if (has_signature(image, n) || points_into_block(old, n))
            continue;
        Vector entry{block_segment(n), 0};
        uint32_t b = linear(entry);
        std::memset(image + b, 0, BLOCK_SIZE);
        image[b] = 0xEB;
        image[b + 1] = uint8_t(CODE_AT - 2);
        image[b + 2] = 0x90;
        std::memcpy(image + b + 3, SIGNATURE, sizeof SIGNATURE); // with its NUL
        std::memcpy(image + b + TAG_AT, TAG, 4);
        wr16(image, b + OLD_VECTOR_AT, old.off);
        wr16(image, b + OLD_VECTOR_AT + 2, old.seg);
        image[b + NUMBER_AT] = uint8_t(n);
        std::memcpy(image + b + CODE_AT, CODE, sizeof CODE);
        set_vector(image, n, entry);
        return n;
    }
    return -1;
}

Unload unload_packet_driver(uint8_t *image, int n, Vector &restored, Vector &freed) {
    if (!has_signature(image, n))
        return Unload::no_driver;
    Vector entry = get_vector(image, n);
    uint32_t b = linear(entry);
    if (!bytes_at(image, b + TAG_AT, TAG) || image[(b + NUMBER_AT) & MEM_MASK] != uint8_t(n) ||
        b + BLOCK_SIZE > MEM_MASK + 1)
        return Unload::foreign;
    restored = Vector{rd16(image, b + OLD_VECTOR_AT + 2), rd16(image, b + OLD_VECTOR_AT)};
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
