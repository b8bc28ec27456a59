// The key queue and the keyboard side of the console.

#include <deque>

#include "platform/host/headless.h"
#include "platform/host/host.h"

namespace host {

namespace {

std::deque<uint8_t> queue;

} // namespace

void keys_push(uint8_t code) { queue.push_back(code); }
bool keys_pending() { return !queue.empty(); }
// Needs a non-empty queue, as keys_pop does: front() on an empty deque is undefined, so test
// keys_pending first.
uint8_t keys_peek() { return queue.front(); }

uint8_t keys_pop() {
    uint8_t c = queue.front();
    queue.pop_front();
    return c;
}

std::size_t headless_keys_left() { return queue.size(); }

} // namespace host

using namespace host;

extern "C" {

int con_key_ready(void) {
    boot();
    while (!keys_pending()) {
        // A headless run with no keys left throws here instead of waiting.
        if (headless())
            throw KeysExhausted{};
        term_refresh();
        keys_fill(-1);
    }
    // Ctrl-C is only peeked at, so it is still queued when host_break runs.
    if (keys_peek() == 3)
        host_break();
    return 1;
}

int con_get_key(void) {
    boot();
    while (!keys_pending()) {
        if (headless())
            throw KeysExhausted{};
        term_refresh();
        keys_fill(-1);
    }
    // Here a 3 is returned like any other code, with no break.
    return keys_pop();
}

} // extern "C"
