// A temporary directory tree for one test, mapped as a DOS drive and
// removed when the test ends.
#pragma once

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace e2e {

struct DriveTree : ScratchDir {
    DriveTree();

    // Copies a host program in, executable.
    void install(const std::string &rel, const std::string &host_program) const;
    // A script as a child program: "#!/bin/sh" and `body`, executable.
    void script(const std::string &rel, const std::string &body) const;

    // A WWIV installation: NETWORK.EXE and CONFIG.DAT in `dir`.
    void bbs(const std::string &dir) const;

    // "LWSETUP_DRIVE_C=<root>".
    std::string mapping(char letter = 'C') const;
};

// The stand-ins for the PPP driver package, as the build made them.
std::string demo_driver();
std::string demo_terminator();

} // namespace e2e
