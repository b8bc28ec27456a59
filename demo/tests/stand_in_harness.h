// Runs the built stand-ins as the utility does: in a directory of the
// test's making (a ScratchDir), with a one-megabyte memory image as fd 3,
// output captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace demo_test {

struct Image {
    Image();
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    int fd;
    uint8_t *bytes;
};

struct Result {
    int code;
    std::string output;
};

// `image` null: no fd 3 at all.  The environment is empty.
Result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const Image *image);

// The files the utility writes with every default.
extern const std::string default_config;
extern const std::string default_script;

} // namespace demo_test
