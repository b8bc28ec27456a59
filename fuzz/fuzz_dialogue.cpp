// The whole program under any key stream, headless, on a small BBS tree:
// whatever is typed (long answers, odd characters, paths that lead
// anywhere, Ctrl+C), it ends by an exit (code 0 or 1) or by the break, or
// waits for a key once the stream is used up; and an old PPPDRC.CFG or
// SCRIPT.INI always survives, as itself or as its backup.  The PPP driver
// is a DOS binary here, which the host refuses at once, so no child runs.
//
// Input: a byte choosing the start (even: the BBS directory, which holds
// NETWORK.EXE and CONFIG.DAT; odd: the root, where the BBS path is asked),
// then the keys (0 and the next byte make an extended key).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "setup/setup.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const char OLD_CFG[] = "old driver configuration\r\nmru 576";
const char OLD_SCRIPT[] = "ECHO ON\r\n'' ATZ\r\nOK ATDT0123";

struct Drive : ScratchDir {
    Drive() : ScratchDir("lwfuzz-dialogue") {}
    void put(const char *name, const std::string &bytes) const { file(std::string("BBS/") + name, bytes); }
    std::string get(const char *name) const { return read(std::string("BBS/") + name); }
    void reset() const {
        for (auto &e : fs::directory_iterator(root))
            fs::remove_all(e.path());
        dir("BBS/NET");
        dir("WWIV");
        put("NETWORK.EXE", "");
        put("CONFIG.DAT", "");
        put("EPPPDD.EXE", "MZ");
        put("PPPDRC.CFG", OLD_CFG);
        put("PPPDRC.BAK", "older");
        put("SCRIPT.INI", OLD_SCRIPT);
    }
};

Drive &drive() {
    static Drive d;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1 || size > 2048)
        return 0;
    drive().reset();
    host::HeadlessOptions o;
    o.drives = {{'C', drive().root}};
    o.start_dir = data[0] % 2 ? "" : "BBS";
    o.environment = {"PATH=/usr/bin:/bin"};
    host::headless_start(o);
    setup_state = {};
    std::vector<uint16_t> keys;
    for (std::size_t p = 1; p < size; ++p) {
        if (data[p] != 0)
            keys.push_back(data[p]);
        else if (p + 1 < size)
            keys.push_back(uint16_t(256 + data[++p]));
    }
    host::headless_keys(keys);

    host::HeadlessEnd end = host::headless_run(setup_run);
    FUZZ_CHECK(!end.returned, "main returned");
    FUZZ_CHECK(!end.exited || end.code == 0 || end.code == 1 || end.code == host::HOST_BREAK,
               "an exit code other than 0 or 1");

    FUZZ_CHECK(drive().get("PPPDRC.CFG") == OLD_CFG || drive().get("PPPDRC.BAK") == OLD_CFG,
               "the old PPPDRC.CFG is lost");
    FUZZ_CHECK(drive().get("SCRIPT.INI") == OLD_SCRIPT || drive().get("SCRIPT.BAK") == OLD_SCRIPT,
               "the old SCRIPT.INI is lost");
    return 0;
}
