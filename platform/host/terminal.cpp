// The real terminal: raw mode, the mirror of the text page, resize and
// signals.  (Being written.)

#include "platform/host/host.h"

namespace host {

void term_boot() {}
bool term_has_colour() { return true; }
void term_restore() {}
void term_refresh() {}
void term_bell() {}
int term_wait(int, int) { return 0; }
int term_input_fd() { return 0; }
void keys_fill(int) {}
std::size_t key_decode(const uint8_t *, std::size_t n, bool, std::vector<uint8_t> &) { return n; }

} // namespace host

namespace host {
std::size_t term_read_raw(uint8_t *, std::size_t) { return 0; }
void child_register(int) {}
} // namespace host
