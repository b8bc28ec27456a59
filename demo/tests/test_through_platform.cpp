// The stand-ins run by the host platform as the utility runs them: through
// sys_spawn_wait from the BBS directory, the packet driver then seen
// through sys_get_vector and the peeks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/host/run/headless.h"
#include "stand_in_harness.h"

using namespace demo_test;

namespace {

// Follows the vector through the platform's own calls and compares eight letters, without a
// closing NUL, from three bytes into the handler.
bool signature_at(uint8_t n) {
    FarPtr p = sys_get_vector(n);
    const char *sig = "PKT DRVR";
    for (uint16_t i = 0; i < 8; ++i)
        if (pc_peekb(far_add(p, uint16_t(3 + i))) != uint8_t(sig[i]))
            return false;
    return true;
}

// Joins the 25 screen rows, each closed by a line end. A text that wraps from one row to the next
// would not be found by a search.
std::string page_text() {
    std::string all;
    for (int r = 0; r < 25; ++r)
        all += host::headless_row(r) + "\n";
    return all;
}

// A null arg ends argv right after the program's name, so the program starts without arguments.
// The child's environment holds nothing but PATH.
int spawn(const char *program, const char *arg) {
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(arg), nullptr};
    char *envp[] = {const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
    return sys_spawn_wait(program, argv, envp);
}

} // namespace

TEST(ThroughThePlatform, DriverGoesResidentAndTerminUnloadsIt) {
    ScratchDir drive;
    std::filesystem::create_directory(drive.root + "/BBS");
    drive.file("BBS/PPPDRC.CFG", default_config);
    drive.file("BBS/SCRIPT.INI", default_script);
    for (const char *p : {EPPPDD_PATH, TERMIN_PATH})
        std::filesystem::copy_file(p, drive.root + "/BBS/" + std::filesystem::path(p).filename().string());

    // The scratch directory becomes drive C and BBS the current directory, which is where the
    // driver finds its two files. Files are in place before the platform starts, and the spawns
    // come after it.
    host::HeadlessOptions options;
    options.drives['C'] = drive.root;
    options.start_dir = "BBS";
    host::headless_start(options);

    EXPECT_EQ(spawn("C:\\BBS\\EPPPDD.EXE", nullptr), 0) << page_text();
    EXPECT_TRUE(signature_at(0x60));
    EXPECT_NE(page_text().find("Packet driver loaded at 0x60"), std::string::npos) << page_text();

    EXPECT_EQ(spawn("C:\\BBS\\TERMIN.COM", "0x60"), 0) << page_text();
    FarPtr v = sys_get_vector(0x60);
    EXPECT_EQ(v.seg, 0);
    EXPECT_EQ(v.off, 0);
    EXPECT_NE(page_text().find("unloaded"), std::string::npos) << page_text();
    // Nothing is loaded at 0x80, so the unloader's failure must come back through the spawn as a
    // nonzero result.
    EXPECT_NE(spawn("C:\\BBS\\TERMIN.COM", "0x80"), 0);
}
