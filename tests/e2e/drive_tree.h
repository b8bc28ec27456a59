// A temporary directory tree for one test, mapped as a DOS drive and
// removed when the test ends.
#pragma once

#include <string>
#include <vector>

namespace e2e {

class DriveTree {
public:
    DriveTree();
    ~DriveTree();
    DriveTree(const DriveTree &) = delete;
    DriveTree &operator=(const DriveTree &) = delete;

    const std::string &root() const { return root_; }
    // Host path of `rel` ("BBS/NETWORK.EXE"), "" for the root.
    std::string path(const std::string &rel) const;

    void mkdir(const std::string &rel) const;
    // Writes a file (and its directories).
    void write(const std::string &rel, const std::string &bytes) const;
    // Copies a host program in, executable.
    void install(const std::string &rel, const std::string &host_program) const;
    // A script as a child program: "#!/bin/sh" and `body`, executable.
    void script(const std::string &rel, const std::string &body) const;
    bool exists(const std::string &rel) const;
    std::string read(const std::string &rel) const;
    // Permission bits of a file.
    unsigned mode(const std::string &rel) const;
    // Names in a directory, sorted.
    std::vector<std::string> list(const std::string &rel) const;

    // A WWIV installation: NETWORK.EXE and CONFIG.DAT in `dir`.
    void bbs(const std::string &dir) const;

    // "LWSETUP_DRIVE_C=<root>".
    std::string mapping(char letter = 'C') const;

private:
    std::string root_;
};

// The stand-ins for the PPP driver package, as the build made them.
std::string demo_driver();
std::string demo_terminator();

} // namespace e2e
