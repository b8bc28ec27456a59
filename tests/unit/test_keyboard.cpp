// read_key, the field editor's poll: the key that waits, with the codes that
// stand in for editing keys handed on as those keys.

#include "fixture.h"

using namespace lwtest;

namespace {

TEST(Keyboard, ReadKeyTranslation) {
    struct Case {
        Keys queued;
        uint16_t code;
    } cases[] = {
        {{127}, 339}, {{22}, 338}, {{12}, 13}, {{13}, 13}, {{RIGHT}, 333}, {{F12}, 256 + 134},
        {{9}, 9},     {{27}, 27},   {{8}, 8},   {{'a'}, 'a'}, {{255}, 255},
    };
    for (const Case &k : cases) {
        host::headless_start({});
        host::headless_keys(k.queued);
        EXPECT_EQ(read_key(), k.code) << k.queued[0];
        EXPECT_EQ(host::headless_keys_left(), 0u);
    }
}

} // namespace
