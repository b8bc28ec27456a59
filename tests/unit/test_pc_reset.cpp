#include <gtest/gtest.h>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"

namespace {

// A restart must hand the next run a clean machine: the image is zeroed
// without touching every page, so check that what a run left behind is
// really gone, in the vector table, in high memory and on the text pages.
TEST(PcReset, RestartLeavesNoTraceOfThePreviousRun) {
    host::HeadlessOptions o;
    host::headless_start(o);
    const FarPtr spots[] = {far_ptr(0x0000, 0x0180), far_ptr(0x9000, 0x1234), far_ptr(0xB800, 0x1000),
                            far_ptr(0xF000, 0xFFF0)};
    for (FarPtr p : spots)
        pc_pokew(p, 0xA55A);
    pc_pokew(far_ptr(0xB800, 0), 0x4E41);

    for (uint8_t mode : {uint8_t(3), uint8_t(7)}) {
        o.mode = mode;
        host::headless_start(o);
        for (FarPtr p : spots)
            EXPECT_EQ(pc_peekw(p), 0) << std::hex << p.seg << ":" << p.off << " mode " << int(mode);
        EXPECT_EQ(host::headless_cell(0, 0), 0x0720);
        EXPECT_EQ(host::headless_cell(24, 79), 0x0720);
        pc_pokew(far_ptr(0xB000, 0), 0x4E41);
    }
}

} // namespace
