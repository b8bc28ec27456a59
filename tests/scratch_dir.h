// A scratch directory for one test or fuzz target, removed again with
// everything in it: the one kind the unit, end-to-end, demo and fuzz tests
// all make their trees from.  It needs nothing but the C++ library and
// POSIX, so that any test may include it without linking a platform.
//
// Tests put links in it that lead out of it, so removing it follows none:
// only real directories get their modes back (which is all removing the
// tree needs), and remove_all removes a link, not what it names.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

struct ScratchDir {
    std::string root;

    // Made as `base`/`prefix`.XXXXXX; with no base, under $TMPDIR or /tmp.
    explicit ScratchDir(const std::string &prefix = "lwsetup", std::string base = "") {
        if (base.empty()) {
            const char *tmp = getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::filesystem::create_directories(base);
        std::string templ = base + "/" + prefix + ".XXXXXX";
        // Never go on without one: a root of "" would put the tree at /.
        if (!mkdtemp(templ.data()))
            throw std::runtime_error("cannot make a scratch directory under " + base);
        root = templ;
    }
    ~ScratchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        for (auto &e : fs::recursive_directory_iterator(root, ec))
            if (e.symlink_status(ec).type() == fs::file_type::directory)
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(root, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // The host path of `rel` ("BBS/NETWORK.EXE"); the root for "".
    std::string at(const std::string &rel) const { return rel.empty() ? root : root + "/" + rel; }
    void dir(const std::string &rel) const { std::filesystem::create_directories(at(rel)); }
    // Writes a file, its directories first, and gives it `mode`.
    void file(const std::string &rel, const std::string &bytes = "x", mode_t mode = 0644) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        std::ofstream out(at(rel), std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out || chmod(at(rel).c_str(), mode) != 0)
            throw std::runtime_error("cannot write " + at(rel));
    }
    bool exists(const std::string &rel) const { return std::filesystem::exists(at(rel)); }
    std::string read(const std::string &rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Permission bits, 0 when there is nothing there.
    unsigned mode(const std::string &rel) const {
        struct stat st;
        return stat(at(rel).c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
    }
    // The names in a directory, sorted.
    std::vector<std::string> list(const std::string &rel) const {
        std::vector<std::string> names;
        for (auto &e : std::filesystem::directory_iterator(at(rel)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
