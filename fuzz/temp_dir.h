// A scratch directory for a fuzz target's drive, under $TMPDIR when set:
// libFuzzer may end the process without running destructors, so run.sh
// points TMPDIR at a directory of its own and removes it afterwards.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

inline std::string fuzz_temp_dir(const char *name) {
    const char *base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/" + name + ".XXXXXX";
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        abort(); // never work on a drive of "" (that would be /)
    return std::string(buf.data());
}
