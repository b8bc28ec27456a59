// DOS paths over the host file system: however a path is formed (.., long,
// odd bytes, a drive that is not there), what it maps to stays inside its
// drive's root, a path over 127 characters is refused, and no current
// directory that a sys_chdir leaves behind lies outside the drive or is
// longer than 64 characters.
//
// Input: NUL-separated steps.  A step starting with 1 changes the
// directory to the rest, 2 selects the drive named by the next byte, 3 asks
// find-first, anything else is resolved whole.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Tree : ScratchDir {
    std::map<char, std::string> drives;

    Tree() : ScratchDir("lwfuzz-dos") {
        for (char d : {'C', 'D'}) {
            std::string letter(1, char(d + 32));
            drives[d] = at(letter);
            dir(letter + "/BBS/NET");
            dir(letter + "/wwiv/Data");
            file(letter + "/BBS/NETWORK.EXE", "");
        }
        // Something beside the drives that no path may reach.
        dir("outside");
    }
};

Tree &tree() {
    static Tree t;
    return t;
}

bool inside(const std::string &host_path, const std::string &root) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(host_path), ec);
    if (ec)
        return false;
    fs::path r = fs::canonical(fs::path(root));
    auto rel = p.lexically_relative(r);
    if (rel.empty())
        return false;
    return *rel.begin() != "..";
}

char drive_of(const std::string &path) {
    if (path.size() >= 2 && path[1] == ':') {
        char c = path[0];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        return c;
    }
    return char('A' + sys_get_drive());
}

void check_resolve(const std::string &path) {
    std::string host_path = "unchanged";
    bool exists = false;
    bool ok = host::dos_resolve(path.c_str(), host_path, exists);
    if (!ok) {
        FUZZ_CHECK(host_path == "unchanged", "a refusal wrote a host path");
        return;
    }
    FUZZ_CHECK(std::strlen(path.c_str()) <= 127, "a path over 127 characters resolved");
    auto d = tree().drives.find(drive_of(path));
    FUZZ_CHECK(d != tree().drives.end(), "resolved on a drive that is not mapped");
    FUZZ_CHECK(inside(host_path, d->second), "resolved outside its drive's root");
    std::error_code ec;
    FUZZ_CHECK(!exists || fs::exists(fs::symlink_status(host_path, ec)), "reported as existing but not there");
}

void check_current_dirs() {
    int current = sys_get_drive();
    FUZZ_CHECK(current == 2 || current == 3, "the current drive is not a mapped one");
    char *dir = static_cast<char *>(std::malloc(65));
    if (sys_get_dir(0, dir) == 0) {
        std::size_t n = std::strlen(dir);
        FUZZ_CHECK(n <= 64 && (n == 0 || (dir[0] != '\\' && dir[n - 1] != '\\')),
                   "current directory over 64 characters, or with a backslash at an end");
        std::string dos = std::string(1, char('A' + current)) + ":\\" + dir;
        std::string host_path;
        bool exists = false;
        FUZZ_CHECK(host::dos_resolve(dos.c_str(), host_path, exists) && exists, "the current directory cannot be reached");
        FUZZ_CHECK(inside(host_path, tree().drives[char('A' + current)]), "the current directory lies outside its drive");
    }
    std::free(dir);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 600)
        return 0;
    host::HeadlessOptions options;
    options.drives = tree().drives;
    options.start_drive = 'C';
    options.start_dir = "BBS";
    host::headless_start(options);

    std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t at = 0;
    for (int steps = 0; steps < 16 && at <= input.size(); ++steps) {
        std::size_t end = input.find('\0', at);
        if (end == std::string::npos)
            end = input.size();
        std::string step = input.substr(at, end - at);
        at = end + 1;
        if (!step.empty() && step[0] == 1) {
            sys_chdir(step.c_str() + 1);
        } else if (!step.empty() && step[0] == 2) {
            sys_set_drive(step.size() > 1 ? uint8_t(step[1]) % 28 : 0);
        } else if (!step.empty() && step[0] == 3) {
            sys_find_first(step.c_str() + 1, uint8_t(step.size() > 1 ? step[1] : 0));
        } else {
            check_resolve(step);
        }
        check_current_dirs();
    }
    return 0;
}
