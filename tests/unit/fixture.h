// What the tests of the program share: a scratch tree as a drive, key
// names, the page read back, and a run of the whole program or of one
// stage that ends in sys_exit.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal/terminal.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"
#include "tests/faults/file_faults.h"
#include "tests/scratch_dir.h"

namespace lwtest {

namespace fs = std::filesystem;

constexpr uint16_t ENTER = 13, ESC = 27, BKSP = 8, TAB = 9;
constexpr uint16_t HOME = KEY_EXTENDED(SCAN_HOME), UP = KEY_EXTENDED(SCAN_UP), PGUP = KEY_EXTENDED(SCAN_PGUP),
                   LEFT = KEY_EXTENDED(SCAN_LEFT), RIGHT = KEY_EXTENDED(SCAN_RIGHT), END = KEY_EXTENDED(SCAN_END),
                   DOWN = KEY_EXTENDED(SCAN_DOWN), PGDN = KEY_EXTENDED(SCAN_PGDN), INS = KEY_EXTENDED(SCAN_INSERT),
                   DEL = KEY_EXTENDED(SCAN_DELETE), F1 = KEY_EXTENDED(SCAN_F1), F10 = KEY_EXTENDED(SCAN_F10),
                   F11 = KEY_EXTENDED(SCAN_F11), F12 = KEY_EXTENDED(SCAN_F12);
constexpr uint8_t FILLER = FIELD_FILLER;

// A scratch tree under /tmp, which the fault tests hand to the user nobody,
// who must be able to reach it.
struct Tree : ScratchDir {
    Tree() : ScratchDir("lwsetup", "/tmp") {}
    // DOS attributes as Samba keeps them; false where the file system
    // has no user xattrs.
    bool attrib(const std::string &rel, const char *value) const {
        return setxattr(at(rel).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0;
    }
};

// Why no pseudo-terminal can be had here (a build root without
// /dev/pts), or "" when one can.  A test that needs one skips on it rather
// than wait for a child that was never started.
inline std::string no_pty() {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return std::string("no pseudo-terminal: ") + std::strerror(errno);
    close(master);
    close(slave);
    return {};
}

// What `fd` has to give: all of it up to the end, or, on a non-blocking
// descriptor, what is there now.
inline std::string read_available(int fd) {
    std::string bytes;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        bytes.append(buf, std::size_t(n));
    return bytes;
}

// A pipe in the terminal's place: the mirror is attached to its write end
// (config.out_fd = fds[1]) and drained() reads what it has sent since the
// last call.  The mirror is detached when the pipe goes.
struct TerminalPipe {
    int fds[2] = {-1, -1};
    TerminalPipe() {
        if (pipe2(fds, O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
    ~TerminalPipe() {
        host::term_detach();
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    TerminalPipe(const TerminalPipe &) = delete;
    TerminalPipe &operator=(const TerminalPipe &) = delete;
    std::string drained() const { return read_available(fds[0]); }
};

// The visible page, each row without its trailing blanks.
inline std::string page_text() {
    std::string s;
    for (int r = 0; r < 25; ++r) {
        std::string row = host::headless_row(r);
        row.erase(row.find_last_not_of(' ') + 1);
        s += row + "\n";
    }
    return s;
}

// The panel's message line, without the frame and trailing blanks.
inline std::string panel_text() {
    std::string row = host::headless_row(PANEL_TEXT_ROW).substr(PANEL_TEXT_COL, PANEL_RIGHT - 1 - PANEL_TEXT_COL);
    row.erase(row.find_last_not_of(" \xB1") + 1);
    return row;
}

inline uint8_t attr_at(int row, int col) { return uint8_t(host::headless_cell(row, col) >> 8); }
inline uint8_t char_at(int row, int col) { return uint8_t(host::headless_cell(row, col)); }

// How a run ended: returned, by sys_exit with a code, or waiting for a key
// that the script did not have.
using Ending = host::HeadlessEnd;
inline Ending run(const std::function<void()> &body) { return host::headless_run(body); }

// Drive C: over `c` (and D: over `d` when given), started in `start_dir`
// of `start_drive`, the platform and the program's record as a new
// process finds them.
inline void start_platform(const Tree &c, const std::string &start_dir = "BBS", const Tree *d = nullptr,
                           char start_drive = 'C', std::vector<std::string> env = {}) {
    host::HeadlessOptions o;
    o.drives = {{'C', c.root}};
    if (d)
        o.drives['D'] = d->root;
    o.start_drive = start_drive;
    o.start_dir = start_dir;
    o.environment = std::move(env);
    host::headless_start(o);
    host::files_faults_clear();
    setup_state = {};
}

// The same, and the program started as main starts it.
inline void start(const Tree &c, const std::string &start_dir = "BBS", const Tree *d = nullptr,
                  char start_drive = 'C', std::vector<std::string> env = {}) {
    start_platform(c, start_dir, d, start_drive, std::move(env));
    setup_start();
}

using Keys = std::vector<uint16_t>;

// The keys of a text, one each, and key scripts joined in order.
inline Keys t(const std::string &s) {
    Keys k;
    for (unsigned char c : s)
        k.push_back(c);
    return k;
}
inline Keys cat(std::initializer_list<Keys> parts) {
    Keys k;
    for (auto &p : parts)
        k.insert(k.end(), p.begin(), p.end());
    return k;
}

inline void keys(const std::vector<uint16_t> &k) { host::headless_keys(k); }
inline void type(const std::string &s) { host::headless_type(s); }

// The stage that writes `file` (PPPDRC.CFG, SCRIPT.INI), by its place in
// the run.
inline int stage_of(const std::string &file) {
    for (int i = 0; i < STAGE_COUNT; ++i)
        if (file == file_stages[i].file)
            return i;
    throw std::runtime_error("no stage writes " + file);
}
// A stage as the run begins it: its names checked, its file saved.
inline void begin_stage(WizardTexts *w, const std::string &file) {
    check_stage(w, stage_of(file), CHECK_AT_STAGE);
    backup_file(w);
}

} // namespace lwtest
