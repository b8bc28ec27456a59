// The terminal key decoder: any byte stream gives only key codes that
// con_get_key may deliver, all of it is consumed at the end, and feeding
// it in chunks (a possibly unfinished sequence held back between them)
// gives the same keys as feeding it at once.
//
// The same with each byte stamped with its arrival: decoded as the bytes
// come, the keys are those of decoding them all at the end.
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

    // The same bytes arriving in bursts at times of their own, decoded as
    // they come (and whenever a wait for more runs out) or all at the end:
    // the same keys.
    std::vector<host::Arrival> when;
    std::vector<uint8_t> as_they_come, so_far;
    std::vector<host::Arrival> so_far_when;
    long long now = 0;
    unsigned burst = 0;
    for (at = 0; at < size;) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        std::size_t n = 1 + seed % 6;
        if (n > size - at)
            n = size - at;
        now += seed >> 8 & 31;
        ++burst;
        for (std::size_t k = 0; k < n; ++k) {
            when.push_back({now, burst});
            so_far.push_back(data[at + k]);
            so_far_when.push_back({now, burst});
        }
        at += n;
        // Decoded once at arrival and perhaps again later, before the next.
        for (long long later : {0LL, (long long)(seed >> 16 & 31)}) {
            std::size_t used = host::key_decode(so_far.data(), so_far_when.data(), so_far.size(), now + later,
                                                as_they_come);
            so_far.erase(so_far.begin(), so_far.begin() + long(used));
            so_far_when.erase(so_far_when.begin(), so_far_when.begin() + long(used));
        }
        now += seed >> 16 & 31;
    }
    long long end = now + 25;
    FUZZ_CHECK(host::key_decode(so_far.data(), so_far_when.data(), so_far.size(), end, as_they_come) == so_far.size(),
               "the final call left bytes unconsumed");
    check_codes(as_they_come);
    std::vector<uint8_t> at_the_end;
    FUZZ_CHECK(host::key_decode(data, when.data(), size, end, at_the_end) == size,
               "the final call left bytes unconsumed");
    FUZZ_CHECK(as_they_come == at_the_end, "decoded as they come, timed bytes give other keys");
    return 0;
}
