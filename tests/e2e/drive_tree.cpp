#include "tests/e2e/drive_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace e2e {

// Under the build tree rather than /tmp: the stand-ins run from these
// trees, and /tmp may be mounted without exec.
DriveTree::DriveTree() : ScratchDir("tree", E2E_TREES_DIR) {}

void DriveTree::install(const std::string &rel, const std::string &host_program) const {
    fs::path p = at(rel);
    fs::create_directories(p.parent_path());
    fs::copy_file(host_program, p, fs::copy_options::overwrite_existing);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void DriveTree::script(const std::string &rel, const std::string &body) const {
    file(rel, "#!/bin/sh\n" + body, 0700);
}

void DriveTree::bbs(const std::string &dir) const {
    file(dir + "/NETWORK.EXE", "WWIV network stand-in\r\n");
    file(dir + "/CONFIG.DAT", "WWIV configuration stand-in\r\n");
}

std::string DriveTree::mapping(char letter) const { return std::string("LWSETUP_DRIVE_") + letter + "=" + root; }

std::string demo_driver() { return DEMO_DIR "/EPPPDD.EXE"; }
std::string demo_terminator() { return DEMO_DIR "/TERMIN.COM"; }

} // namespace e2e
