#include "tests/e2e/drive_tree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace e2e {

DriveTree::DriveTree() {
    // Under the build tree rather than /tmp: the stand-ins run from these
    // trees, and /tmp may be mounted without exec.
    fs::create_directories(E2E_TREES_DIR);
    std::string templ = (fs::path(E2E_TREES_DIR) / "tree-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot make a temporary directory");
    root_ = templ;
}

DriveTree::~DriveTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string DriveTree::path(const std::string &rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

void DriveTree::mkdir(const std::string &rel) const { fs::create_directories(path(rel)); }

void DriveTree::write(const std::string &rel, const std::string &bytes) const {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f)
        throw std::runtime_error("cannot write " + p.string());
}

void DriveTree::install(const std::string &rel, const std::string &host_program) const {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    fs::copy_file(host_program, p, fs::copy_options::overwrite_existing);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void DriveTree::script(const std::string &rel, const std::string &body) const {
    write(rel, "#!/bin/sh\n" + body);
    fs::permissions(path(rel), fs::perms::owner_all);
}

bool DriveTree::exists(const std::string &rel) const { return fs::exists(path(rel)); }

std::string DriveTree::read(const std::string &rel) const {
    std::ifstream f(path(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

unsigned DriveTree::mode(const std::string &rel) const {
    struct stat st;
    return stat(path(rel).c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

std::vector<std::string> DriveTree::list(const std::string &rel) const {
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(path(rel)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void DriveTree::bbs(const std::string &dir) const {
    write(dir + "/NETWORK.EXE", "WWIV network stand-in\r\n");
    write(dir + "/CONFIG.DAT", "WWIV configuration stand-in\r\n");
}

std::string DriveTree::mapping(char letter) const { return std::string("LWSETUP_DRIVE_") + letter + "=" + root_; }

std::string demo_driver() { return DEMO_DIR "/EPPPDD.EXE"; }
std::string demo_terminator() { return DEMO_DIR "/TERMIN.COM"; }

} // namespace e2e
