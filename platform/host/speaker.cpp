// The PC speaker.  (Being written.)

#include "platform/host/host.h"

namespace host {

std::vector<ToneEvent> &tone_log() {
    static std::vector<ToneEvent> log;
    return log;
}

} // namespace host

using namespace host;

extern "C" {

void pc_tone(unsigned hz) { tone_log().push_back({hz, 0}); }
void pc_tone_off(void) { tone_log().push_back({0, 0}); }
void pc_delay(unsigned ms) {
    if (!tone_log().empty())
        tone_log().back().ms += ms;
}

} // extern "C"
