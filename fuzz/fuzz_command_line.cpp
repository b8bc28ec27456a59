// run_program's splitting, through a real child: a command line, given
// as the path up to its first blank and the tail after it, is cut at
// every blank after its first character (two blanks give an empty
// argument, a trailing blank an empty last one; no quoting, a tab is no
// separator), the child gets exactly those arguments, and its exit code
// comes back.  A line that cannot run (no such program, too long) gives
// 255 and runs nothing.  Past 8 arguments, which the table cannot hold,
// the program may refuse or run with the first ones, but nothing else.
//
// Input: a byte choosing the start (even: the recorder's path, then the
// rest; odd: the rest alone), then the rest of the command line.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

struct Drive : ScratchDir {
    Drive() : ScratchDir("lwfuzz-cmd") {
        fs::copy_file(LW_RECORDER, at("REC.EXE"));
        chmod(at("REC.EXE").c_str(), 0755);
    }
};

Drive &drive() {
    static Drive d;
    return d;
}

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0 && line[i] == ' ')
            words.emplace_back();
        else
            words.back() += line[i];
    }
    return words;
}

// Whether a DOS path names the recorder, in whatever form.
bool names_recorder(const std::string &path) {
    std::string host_path;
    bool exists = false;
    if (!host::dos_resolve(path.c_str(), host_path, exists) || !exists)
        return false;
    std::error_code ec;
    if (!fs::equivalent(host_path, drive().at("REC.EXE"), ec))
        return false;
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char &c : tail)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return tail == ".EXE";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1 || size > 300)
        return 0;
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    rest = rest.substr(0, rest.find('\0'));
    std::string line = (data[0] & 1) ? rest : "C:\\REC.EXE" + rest;

    host::HeadlessOptions o;
    o.drives = {{'C', drive().root}};
    host::headless_start(o);
    fs::path out = drive().at("ARGV.OUT");
    std::error_code ec;
    fs::remove(out, ec);
    char *no_env[] = {nullptr};
    std::memcpy(setup_state.child_env, no_env, sizeof no_env);

    // The program's path is the line up to its first blank, the tail what
    // follows that blank.
    std::size_t blank = line.find(' ', 1);
    std::string path = line.substr(0, blank);
    std::string args = blank == std::string::npos ? "" : line.substr(blank + 1);
    int r = run_program(path.c_str(), blank == std::string::npos ? nullptr : args.c_str());
    FUZZ_CHECK(r >= 0 && r <= 255, "result outside 0..255");

    std::vector<std::string> want = split(line);
    bool ran = fs::exists(out);
    std::vector<std::string> got;
    if (ran) {
        std::ifstream in(out, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t end = bytes.find('\0', at);
            got.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        FUZZ_CHECK(r == 40 + int(got.size()) - 1, "the child's exit code did not come back");
        FUZZ_CHECK(got.size() <= 9, "more arguments than the table holds");
    } else if (r != 255) {
        FUZZ_CHECK(false, "nothing ran, yet a result other than 255");
    }

    // The command tail the child gets: its arguments joined by blanks.
    std::size_t tail = want[0].size();
    for (std::size_t i = 1; i < want.size(); ++i)
        tail += 1 + want[i].size();
    bool runnable = names_recorder(want[0]) && tail <= 127;
    if (want.size() <= 9) {
        FUZZ_CHECK(ran == runnable, "ran when it should not, or did not run when it should");
        FUZZ_CHECK(!ran || got == want, "the child got other arguments than the blanks give");
    } else if (ran) {
        FUZZ_CHECK(runnable && !got.empty() && got[0] == want[0], "ran a program other than the line's first word");
        for (std::size_t i = 1; i < got.size(); ++i)
            FUZZ_CHECK(got[i] == want[i], "arguments past the table are not the line's first ones");
    }
    return 0;
}
