/*
 * Starts lwsetup on a pseudo-terminal and reads its emulated screen back as glyphs and PC colour
 * attributes, so that a test can state what an operator sees. The answer helpers turn a golden
 * stage into a list of waits, then for each wait look for its prompt, type its key and wait until
 * the prompt is gone. Checks come back as gtest results that carry a screen dump on failure. The
 * session and the drive tree live together in Lwsetup, and start() must run before the session is
 * used.
 */
#include "tests/e2e/lwsetup_run.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

// One glyph but three bytes in UTF-8, so lengths are counted in glyphs while searches for it work
// on bytes.
const char *const FILLER = "\u2592";

// An empty cell reads as a space, which keeps the later glyphs in their columns; a range past the
// right edge is cut there.
std::string cells(const Session &s, int row, int col, int len) {
    std::string out;
    for (int c = col; c < col + len && c < s.cols(); ++c) {
        std::string t = s.cell(row, c).text;
        out += t.empty() ? " " : t;
    }
    return out;
}

std::string field_look(const std::string &text, int len) {
    std::string out = text;
    int glyphs = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: C3 A9 adds one glyph,
    // not two.
    for (unsigned char c : text)
        glyphs += (c & 0xC0) != 0x80;
    for (int i = glyphs; i < len; ++i)
        out += FILLER;
    return out;
}

int dos_attr(const Cell &c) {
    // ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so ANSI 1 (red) becomes
    // 4 and 4 (blue) becomes 1.
    static const int dos_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The PC's palette in DOS order: the xterm-256 entries nearest it, and
    // its RGB values as Cell gives them.
    static const int palette_256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    static const int palette_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // Default colours are negative and take `dflt`. For 0 to 15 the brightness bit is carried
    // over: 9, bright red, gives 4 | 8 = 12.
    auto convert = [](int colour, int dflt) {
        if (colour < 0)
            return dflt;
        if (colour < 16)
            return dos_of_ansi[colour & 7] | (colour & 8);
        // The 1000 must match the offset colour_index() adds to direct RGB colours: 1000 +
        // 0xAA0000 finds entry 4, as does index 124.
        for (int d = 0; d < 16; ++d)
            if (colour == palette_256[d] || colour == 1000 + palette_rgb[d])
                return d;
        // A colour outside the PC's palette makes the whole attribute -1, which no real attribute
        // equals.
        return -1;
    };
    int fg = convert(c.fg, 7);
    int bg = convert(c.bg, 0);
    if (fg < 0 || bg < 0)
        return -1;
    // Eight-colour terminals show bright foregrounds as bold.
    if (c.bold)
        fg |= 8;
    // Swapped only after bold is applied, so the brightness moves into the background along with
    // the colour.
    if (c.reverse)
        std::swap(fg, bg);
    // Bright white (15) on blue (1) gives 0x1F. A background of 8 or more sets bit 7, the same bit
    // as blink.
    return (c.blink ? 0x80 : 0) | bg << 4 | fg;
}

std::string dump(const Session &s) {
    std::ostringstream o;
    o << "screen (" << s.describe_end() << ", cursor " << s.cursor_row() << "," << s.cursor_col()
      << (s.cursor_visible() ? " visible" : " hidden") << "):\n";
    for (int r = 0; r < s.rows(); ++r)
        o << (r < 10 ? " " : "") << r << "|" << s.row(r) << "|\n";
    return o.str();
}

::testing::AssertionResult shows(Session &s, const std::string &text, double seconds) {
    if (s.wait_for(text, seconds))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" never shown; " << dump(s);
}

::testing::AssertionResult ends(Session &s, double seconds) {
    if (s.wait_exit(seconds))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not end; " << dump(s);
}

std::vector<pid_t> processes_from(const DriveTree &tree) {
    std::vector<pid_t> found;
    for (auto &e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        // Only the directories of /proc with all-digit names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = proc_file(pid_t(std::stoi(name)), "cmdline");
        // A program started from its descriptor: an ELF's exe names the
        // file, a script's interpreter reads it as /dev/fd/N.
        std::error_code ec;
        // With `ec` a link that cannot be read, as when the process has just ended, gives an empty
        // path instead of an exception.
        std::string program = std::filesystem::read_symlink(e.path() / "exe", ec).string();
        std::size_t fd_arg = cmdline.find("/dev/fd/");
        if (fd_arg != std::string::npos)
            program = std::filesystem::read_symlink(e.path() / "fd" / cmdline.substr(fd_arg + 8, cmdline.find('\0', fd_arg) - fd_arg - 8), ec).string();
        // The slash after the root keeps a tree whose name merely begins with this one's from
        // matching.
        if (cmdline.find(tree.root + "/") != std::string::npos || program.rfind(tree.root + "/", 0) == 0)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

Options Lwsetup::options(const std::string &dir) const {
    Options o;
    env_set(o.env, "LWSETUP_DRIVE_C", tree.root.c_str());
    o.cwd = tree.at(dir);
    return o;
}

Session &Lwsetup::start(const Options &o) {
    // The new session is started before the old one is destroyed; references to the old one are
    // then no longer valid.
    s = std::make_unique<Session>(o);
    return *s;
}

void Lwsetup::bbs_with_driver(bool driver, bool terminator) const {
    tree.bbs("BBS");
    if (driver)
        tree.install("BBS/EPPPDD.EXE", demo_driver());
    if (terminator)
        tree.install("BBS/TERMIN.COM", demo_terminator());
}

namespace {

// The waits of a golden stage from the one showing `first` (its first
// question when null), the saved panel left out.
std::vector<golden::Wait> questions(const char *stage, const char *first = nullptr) {
    std::vector<golden::Wait> out;
    // Once `first` has been found `out` is no longer empty, so the waits after it are taken too,
    // whatever they show.
    for (const golden::Wait &w : golden::stage(stage).waits)
        if (!w.only_if_saved && (!out.empty() || !first || w.shown == first))
            out.push_back(w);
    return out;
}

::testing::AssertionResult answer_each(Session &s, const std::vector<golden::Wait> &waits, std::string *dns) {
    for (const golden::Wait &w : waits) {
        auto shown = shows(s, w.shown);
        if (!shown)
            return shown;
        if (dns && w.shown == DNS_PROMPT) {
            // The field opens with the cursor at its start.
            s.settle(0.05);
            std::string f = cells(s, PANEL_ROW, field_col(w.shown), 15);
            *dns = f.substr(0, f.find(FILLER));
        }
        s.type(std::string(1, w.key));
        // The next panel replaces this one whole; wait for that before
        // looking for the next prompt, which may share this one's text.
        if (!s.wait_gone(w.shown))
            return ::testing::AssertionFailure() << "\"" << w.shown << "\" stayed after its key; " << dump(s);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

const char *const DNS_PROMPT = "IP Address for DNS (required for BOOTP) :";

::testing::AssertionResult driver_defaults(Session &s, std::string *dns) {
    return answer_each(s, questions("PPPDRC.CFG"), dns);
}

::testing::AssertionResult script_defaults(Session &s) { return answer_each(s, questions("SCRIPT.INI"), nullptr); }

::testing::AssertionResult script_defaults_from(Session &s, const char *first) {
    return answer_each(s, questions("SCRIPT.INI", first), nullptr);
}

::testing::AssertionResult accept_every_default(Session &s, std::string *dns) {
    for (const golden::Stage &stage : golden::stages()) {
        // Stages that write no file are passed over, and only the driver's stage is asked for the
        // DNS address.
        if (!stage.writes_file())
            continue;
        auto r = answer_each(s, questions(stage.name.c_str()), stage.name == "PPPDRC.CFG" ? dns : nullptr);
        if (!r)
            return r;
    }
    return shows(s, golden::stage("test").waits.front().shown);
}

::testing::AssertionResult abort_at_the_bbs_path(Session &s) {
    s.type("\x1b");
    // Enter must meet an empty field, so it waits until the offered path has left the screen.
    if (!s.wait_gone("C:\\BBS"))
        return ::testing::AssertionFailure() << "the offered path stays; " << dump(s);
    s.type("\r");
    auto r = shows(s, "Installation aborted!");
    if (!r)
        return r;
    s.type("\r");
    return ends(s);
}

} // namespace e2e
