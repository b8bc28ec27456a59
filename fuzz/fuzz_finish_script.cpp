// The echo-off rewrite of the dial script over any script: read as a text
// stream (CR LF as a newline), in pieces of up to 79 characters up to and
// including a newline, each piece that starts with ECHO ON in any case
// replaced by "ECHO OFF" and a newline, every other one copied; written
// back as a text stream.  The run ends at the completion panel with no
// PPPDRC.TMP left, also when one was left over from before (odd-sized
// inputs).
//
// A text file here holds no NUL: the line functions the program may use
// cannot carry one, and the program never writes one.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/check.h"
#include "fuzz/temp_dir.h"
#include "platform/host/headless.h"
#include "screen/screen.h"
#include "setup/setup.h"

namespace fs = std::filesystem;

namespace {

struct Drive {
    fs::path root, bbs;
    Drive() {
        root = fuzz_temp_dir("lwfuzz-echo");
        bbs = root / "BBS";
        fs::create_directory(bbs);
    }
    ~Drive() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Drive &drive() {
    static Drive d;
    return d;
}

std::string read_text(const std::string &disk) {
    std::string s;
    for (std::size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n')
            continue;
        s += disk[i];
    }
    return s;
}

std::string write_text(const std::string &text) {
    std::string s;
    for (char c : text) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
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
    std::string text = read_text(disk), out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = 0;
        while (n < 79 && at + n < text.size() && (n == 0 || text[at + n - 1] != '\n'))
            ++n;
        std::string piece = text.substr(at, n);
        at += n;
        out += starts_echo_on(piece) ? "ECHO OFF\n" : piece;
    }
    return write_text(out);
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
    for (char &c : script)
        if (c == 0)
            c = '\n';

    host::HeadlessOptions o;
    o.drives = {{'C', drive().root.string()}};
    o.start_dir = "BBS";
    host::headless_start(o);
    std::error_code ec;
    fs::remove(drive().bbs / "PPPDRC.TMP", ec);
    if (size % 2)
        std::ofstream(drive().bbs / "PPPDRC.TMP", std::ios::binary) << "left over\r\n";
    std::ofstream(drive().bbs / "SCRIPT.INI", std::ios::binary | std::ios::trunc) << script;

    setup_state.video = screen_start();
    std::strcpy(setup_state.start_dir, "C:\\BBS");
    std::strcpy(setup_state.bbs_dir, "C:\\BBS");
    WizardTexts w;
    std::memset(&w, 0, sizeof w);
    std::strcpy(w.file_path, "C:\\BBS\\SCRIPT.INI");
    // No key: the run stops at the key wait of its last panel, which the
    // exit would clear.
    bool waits = false;
    try {
        finish_script(&w);
    } catch (const host::KeysExhausted &) {
        waits = true;
    } catch (const host::HostExit &) {
    }
    FUZZ_CHECK(waits, "the rewrite ended without waiting for a key");
    FUZZ_CHECK(host::headless_row(13).find("Configuration completed...") != std::string::npos,
               "no completion panel");
    FUZZ_CHECK(!fs::exists(drive().bbs / "PPPDRC.TMP"), "PPPDRC.TMP left behind");
    FUZZ_CHECK(slurp(drive().bbs / "SCRIPT.INI") == rewritten(script), "SCRIPT.INI is not the rewritten script");
    return 0;
}
