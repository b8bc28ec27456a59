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

std::string default_driver_config(const std::string &dns) {
    return "COM1\r\n57600\r\nmodem\r\ncrtscts\r\nasyncmap 0\r\n"
           "connect \"chat -f script.ini\"\r\n"
           "namsrv " + dns + "\r\nmru 296";
}

std::string default_script(const char *echo) {
    return std::string(echo) +
           "\r\nABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'"
           "\r\nABORT 'NO CARRIER' ABORT RING"
           "\r\nREPORT CONNECT"
           "\r\nTIMEOUT 10"
           "\r\n'' AT&F"
           "\r\nOK AT&C1&D2&Q6\\\\N3S0=0S95=47W1"
           "\r\nOK ATDT5551212"
           "\r\nTIMEOUT 60"
           "\r\nCONNECT \\c"
           "\r\nogin: ''"
           "\r\nassword: ''";
}

} // namespace e2e
