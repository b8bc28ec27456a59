// The echo-off rewrite of the dial script over any bytes: lines end at a
// CR or an LF, a line that is ECHO ON in any case, alone, becomes ECHO OFF,
// and every other byte, NUL included, is copied as it is.  The run ends at
// the completion panel with no PPPDRC.TMP and no SCRIPT.NEW left, also when
// a temporary was left over from before (odd-sized inputs).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/check.h"
#include "platform/host/run/headless.h"
#include "screen/screen.h"
#include "setup/setup.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Drive : ScratchDir {
    fs::path bbs = at("BBS");
    Drive() : ScratchDir("lwfuzz-echo") { dir("BBS"); }
};

Drive &drive() {
    static Drive d;
    return d;
}

bool starts_echo_on(const std::string &piece) {
    static const char want[] = "ECHO ON";
    if (piece.size() < 7)
        return false;
    for (int i = 0; i < 7; ++i) {
        char c = piece[std::size_t(i)];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != want[i])
            return false;
    }
    return true;
}

std::string rewritten(const std::string &disk) {
    std::string out;
    for (std::size_t at = 0; at <= disk.size();) {
        std::size_t end = std::min(disk.find_first_of("\r\n", at), disk.size());
        std::string line = disk.substr(at, end - at);
        out += line.size() == 7 && starts_echo_on(line) ? "ECHO OFF" : line;
        if (end < disk.size())
            out += disk[end];
        at = end + 1;
    }
    return out;
}

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 4096)
        return 0;
    std::string script(reinterpret_cast<const char *>(data), size);

    host::HeadlessOptions o;
    o.drives = {{'C', drive().root}};
    o.start_dir = "BBS";
    host::headless_start(o);
    std::error_code ec;
    fs::remove(drive().bbs / "PPPDRC.TMP", ec);
    if (size % 2)
        std::ofstream(drive().bbs / "PPPDRC.TMP", std::ios::binary) << "left over\r\n";
    std::ofstream(drive().bbs / "SCRIPT.INI", std::ios::binary | std::ios::trunc) << script;

    screen_start();
    std::strcpy(setup_state.start_dir, "C:\\BBS");
    std::strcpy(setup_state.bbs_dir, "C:\\BBS");
    WizardTexts w;
    std::memset(&w, 0, sizeof w);
    // No key: the run stops at the key wait of its last panel, which the
    // exit would clear.
    host::HeadlessEnd end = host::headless_run([&] {
        start_files(&w);
        finish_script(&w);
    });
    FUZZ_CHECK(end.keys_ran_out, "the rewrite ended without waiting for a key");
    FUZZ_CHECK(host::headless_row(PANEL_TEXT_ROW).find("Configuration completed...") != std::string::npos,
               "no completion panel");
    FUZZ_CHECK(!fs::exists(drive().bbs / "PPPDRC.TMP"), "PPPDRC.TMP left behind");
    FUZZ_CHECK(!fs::exists(drive().bbs / "SCRIPT.NEW"), "SCRIPT.NEW left behind");
    FUZZ_CHECK(slurp(drive().bbs / "SCRIPT.INI") == rewritten(script), "SCRIPT.INI is not the rewritten script");
    return 0;
}
