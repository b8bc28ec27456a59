// The terminal key decoder: any byte stream gives only key codes that
// con_get_key may deliver, all of it is consumed at the end, and feeding
// it in chunks (a possibly unfinished sequence held back between them)
// gives the same keys as feeding it at once.
//
// Input: two bytes that seed the chunk sizes, then the terminal's bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/check.h"
#include "platform/host/host.h"

namespace {

// The extended keys a PC keyboard gives: the editing and function keys,
// and Alt with a letter (16-25, 30-38, 44-50) or a digit (120-129).
bool is_scan_code(uint8_t s) {
    switch (s) {
    case 71: case 72: case 73: case 75: case 77: case 79: case 80: case 81: case 82: case 83:
    case 133: case 134:
        return true;
    default:
        return (s >= 59 && s <= 68) || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
               (s >= 120 && s <= 129);
    }
}

void check_codes(const std::vector<uint8_t> &keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != 0)
            continue;
        // An extended key is 0 and a scan code from the key table.
        FUZZ_CHECK(i + 1 < keys.size() && is_scan_code(keys[i + 1]), "0 not followed by a scan code of the key table");
        ++i;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    uint32_t seed = (uint32_t(data[0]) << 8 | data[1]) + 1;
    data += 2;
    size -= 2;

    std::vector<uint8_t> whole;
    FUZZ_CHECK(host::key_decode(data, size, true, whole) == size, "the final call left bytes unconsumed");
    check_codes(whole);

    std::vector<uint8_t> chunked, pending;
    std::size_t at = 0;
    while (at < size) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        std::size_t n = 1 + seed % 8;
        if (n > size - at)
            n = size - at;
        pending.insert(pending.end(), data + at, data + at + n);
        at += n;
        std::size_t used = host::key_decode(pending.data(), pending.size(), false, chunked);
        FUZZ_CHECK(used <= pending.size(), "consumed more than it was given");
        pending.erase(pending.begin(), pending.begin() + long(used));
    }
    FUZZ_CHECK(host::key_decode(pending.data(), pending.size(), true, chunked) == pending.size(),
               "the final call left bytes unconsumed");
    FUZZ_CHECK(chunked == whole, "fed in chunks, the stream gives other keys");
    return 0;
}
