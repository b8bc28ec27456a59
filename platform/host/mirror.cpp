// The mirror of the text page on the real terminal: how each attribute
// and glyph looks there, and a refresh that sends only what changed.
//
// The mirror sits directly on terminfo (setupterm, tigetstr, tiparm)
// rather than on the curses screen layer, which resets the
// attribute after every refresh: here a character typed into a coloured
// field costs one byte when the cursor and the colours already match.

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

constexpr int CELLS = COLS * ROWS;

// How an attribute looks on the terminal.
struct Look {
    int fg = -1; // terminal colour index, -1 for the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const Look &) const = default;
};

enum class Colour { none, eight, sixteen };

// The terminfo strings the mirror uses (nullptr when the terminal has
// none) and the alternate character set's map.
struct Caps {
    const char *cup, *clear, *sgr0, *setaf, *setab, *bold, *blink, *smul, *rev;
    const char *civis, *cnorm, *smcup, *rmcup, *smkx, *rmkx, *smacs, *rmacs;
    const char *bel, *smam, *rmam, *cr, *cub1, *cuf1, *cub, *cuf;
    bool am, xenl;
    bool sgr0_ends_acs;
    char acs[128]; // VT100 character -> what this terminal wants, 0 none
};

// Everything the mirror knows.  What the terminal shows is tracked so that
// a refresh sends only the difference: each cell (-1 unknown), the
// current look, the alternate character set (-1 unknown), the cursor
// (-1 unknown, also after the last column, where terminals differ) and
// its visibility (-1 unknown).
struct Mirror {
    void *info = nullptr;
    int in_fd = -1;
    int out_fd = -1;
    Caps caps{};
    Colour colour = Colour::none;
    bool utf8 = true;
    bool fixed_size = false; // a test gave the size
    int rows = 0;
    int cols = 0;
    bool valid = false; // false: clear the terminal and draw everything
    int shown_mode = -1;
    int32_t shown[CELLS];
    bool look_known = false;
    Look look;
    int acs = -1;
    int row = -1;
    int col = -1;
    int cursor_on = -1;
    bool notice = false; // the terminal-too-small notice is up
    bool bell = false;   // a BEL is owed at the next refresh
    std::string out;     // the refresh being built
};

Mirror m;

const char *cap(const char *name) { return ti_str(name); }

// A terminfo string without its padding ("$<2>"): delays that real
// terminals of the 1980s needed and emulators do not; tputs would send them
// as NUL bytes.
std::string unpadded(const char *s) {
    std::string r;
    for (; s && *s; ++s) {
        const char *end = s[0] == '$' && s[1] == '<' ? std::strchr(s, '>') : nullptr;
        if (end)
            s = end;
        else
            r += *s;
    }
    return r;
}

void put(const char *s) { m.out += unpadded(s); }

void put_cup(int row, int col) {
    put(ti_parm(m.caps.cup, row, col));
    m.row = row;
    m.col = col;
}

void flush() {
    write_all(m.out_fd, m.out.data(), m.out.size());
    m.out.clear();
}

bool mono() { return m.colour == Colour::none || video_mode() == 7; }

// DOS numbers its colours blue = 1, red = 4; ANSI the other way round.
int ansi(int dos) { return (dos & 1) << 2 | (dos & 2) | (dos & 4) >> 2; }

// Cells the monochrome adapter shows as nothing at all.
bool mono_hidden(uint8_t attr) { return (attr & 0x77) == 0; }

Look look_of(uint8_t attr) {
    Look l;
    if (mono()) {
        if (mono_hidden(attr))
            return l;
        l.blink = attr & 0x80;
        l.bold = attr & 0x08;
        if ((attr & 0x77) == 0x70)
            l.reverse = true;
        else if ((attr & 0x07) == 1)
            l.underline = true;
        return l;
    }
    l.blink = attr & 0x80;
    int fg = attr & 0x0F;
    l.fg = ansi(fg & 7);
    if (fg & 8) {
        if (m.colour == Colour::sixteen)
            l.fg += 8;
        else
            l.bold = true;
    }
    l.bg = ansi(attr >> 4 & 7);
    return l;
}

void after_sgr0() {
    m.look = Look{};
    m.look_known = true;
    m.acs = m.caps.sgr0_ends_acs ? 0 : -1;
}

void set_look(const Look &want) {
    if (m.look_known && m.look == want)
        return;
    const Look &cur = m.look;
    // Attributes can only be switched off all together.
    bool reset = !m.look_known || (cur.bold && !want.bold) || (cur.blink && !want.blink) ||
                 (cur.underline && !want.underline) || (cur.reverse && !want.reverse) ||
                 (cur.fg >= 0 && want.fg < 0) || (cur.bg >= 0 && want.bg < 0);
    if (reset) {
        put(m.caps.sgr0);
        after_sgr0();
    }
    if (want.bold && !m.look.bold)
        put(m.caps.bold);
    if (want.blink && !m.look.blink)
        put(m.caps.blink);
    if (want.underline && !m.look.underline)
        put(m.caps.smul);
    if (want.reverse && !m.look.reverse)
        put(m.caps.rev);
    if (want.fg >= 0 && want.fg != m.look.fg)
        put(ti_parm(m.caps.setaf, want.fg));
    if (want.bg >= 0 && want.bg != m.look.bg)
        put(ti_parm(m.caps.setab, want.bg));
    m.look = want;
}

void set_acs(bool on) {
    if (!m.caps.smacs || m.acs == int(on))
        return;
    put(on ? m.caps.smacs : m.caps.rmacs);
    m.acs = on;
}

void put_glyph(uint8_t ch) {
    if (m.utf8) {
        char b[4];
        m.out.append(b, cp437_utf8(ch, b));
        return;
    }
    if (ch > 32 && ch < 127) {
        set_acs(false);
        m.out += char(ch);
        return;
    }
    char a = cp437_acs(ch);
    if (a && m.caps.acs[int(a)]) {
        set_acs(true);
        m.out += m.caps.acs[int(a)];
        return;
    }
    set_acs(false);
    m.out += cp437_ascii(ch);
}

std::size_t glyph_cost(uint8_t ch) {
    char b[4];
    return m.utf8 ? cp437_utf8(ch, b) : 1;
}

// The cheapest way from the terminal's cursor to (row, col) on the same
// row or any other: an address, a step or a relative move, a carriage
// return, or the cells in between sent again when they already show in
// the current look (one byte each for plain text).
void move_to(int row, int col, const uint8_t *page) {
    if (m.row == row && m.col == col)
        return;
    if (m.row != row || m.col < 0) {
        put_cup(row, col);
        return;
    }
    std::string best = unpadded(ti_parm(m.caps.cup, row, col));
    auto consider = [&](const char *s) {
        std::string u = unpadded(s);
        if (s && u.size() < best.size())
            best = u;
    };
    int diff = col - m.col;
    if (diff < 0) {
        if (diff == -1)
            consider(m.caps.cub1);
        if (m.caps.cub)
            consider(ti_parm(m.caps.cub, -diff));
        if (col == 0)
            consider(m.caps.cr);
    } else {
        if (diff == 1)
            consider(m.caps.cuf1);
        if (m.caps.cuf)
            consider(ti_parm(m.caps.cuf, diff));
        std::size_t cost = 0;
        bool can = m.look_known;
        for (int j = m.col; can && j < col; ++j) {
            int i = row * COLS + j;
            uint16_t cell = uint16_t(page[2 * i] | page[2 * i + 1] << 8);
            uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
            if (mono() && mono_hidden(attr))
                ch = ' ';
            can = m.shown[i] == cell && look_of(attr) == m.look &&
                  (m.utf8 || (ch >= 32 && ch < 127 && (!m.caps.smacs || m.acs == 0)));
            cost += glyph_cost(ch);
        }
        if (can && cost < best.size()) {
            for (int j = m.col; j < col; ++j) {
                int i = row * COLS + j;
                uint8_t ch = page[2 * i], attr = page[2 * i + 1];
                put_glyph(mono() && mono_hidden(attr) ? uint8_t(' ') : ch);
            }
            m.col = col;
            return;
        }
    }
    put(best.c_str());
    m.row = row;
    m.col = col;
}

void draw_cell(int i, uint16_t cell, const uint8_t *page) {
    int row = i / COLS, col = i % COLS;
    uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
    m.shown[i] = cell;
    // Writing the last cell of a terminal that wraps at once would scroll it.
    bool corner = m.caps.am && !m.caps.xenl && row == m.rows - 1 && col == m.cols - 1;
    if (corner && !(m.caps.rmam && m.caps.smam))
        return;
    move_to(row, col, page);
    if (mono() && mono_hidden(attr))
        ch = ' ';
    set_look(look_of(attr));
    if (corner)
        put(m.caps.rmam);
    put_glyph(ch);
    if (corner)
        put(m.caps.smam);
    if (++m.col >= m.cols)
        m.row = m.col = -1;
}

void show_cursor(bool on) {
    if (m.cursor_on == int(on))
        return;
    put(on ? m.caps.cnorm : m.caps.civis);
    m.cursor_on = on;
}

void clear_terminal() {
    put(m.caps.sgr0);
    after_sgr0();
    put(m.caps.clear);
    m.row = m.col = 0;
}

void show_notice() {
    if (m.notice)
        return;
    clear_terminal();
    char size[48];
    std::snprintf(size, sizeof size, "(this one is %dx%d)", m.cols, m.rows);
    std::string whole = std::string("lwsetup needs an 80x25 terminal ") + size;
    std::vector<std::string> lines;
    if (int(whole.size()) <= m.cols)
        lines = {whole};
    else
        lines = {"lwsetup needs an 80x25 terminal", size};
    lines.push_back("keys typed now are ignored");
    int top = m.rows / 2 - int(lines.size()) / 2;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string s = lines[k].substr(0, std::size_t(m.cols));
        if (top + int(k) >= m.rows || top + int(k) < 0)
            continue;
        put_cup(top + int(k), (m.cols - int(s.size())) / 2);
        set_acs(false);
        m.out += s;
    }
    m.row = m.col = -1;
    show_cursor(false);
    m.notice = true;
    m.valid = false;
}

void draw_page() {
    if (!m.valid || m.shown_mode != video_mode()) {
        clear_terminal();
        // Blanks in the terminal's own look are what the clear left.
        const uint8_t *p = mem() + page_base(active_page());
        for (int i = 0; i < CELLS; ++i) {
            uint16_t cell = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
            uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
            bool blank = ch == ' ' || ch == 0 || (mono() && mono_hidden(attr));
            m.shown[i] = blank && look_of(attr) == Look{} ? cell : -1;
        }
        m.valid = true;
        m.notice = false;
        m.shown_mode = video_mode();
    }
    const uint8_t *p = mem() + page_base(active_page());
    for (int i = 0; i < CELLS; ++i) {
        uint16_t cell = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (m.shown[i] != cell)
            draw_cell(i, cell, p);
    }
    int row, col;
    cursor_get(active_page(), row, col);
    if (row >= ROWS || col >= COLS) {
        show_cursor(false);
        if (!m.caps.civis && (m.row != ROWS - 1 || m.col != COLS - 1))
            put_cup(ROWS - 1, COLS - 1);
    } else {
        move_to(row, col, p);
        show_cursor(true);
    }
}

void ask_size(int &rows, int &cols) {
    winsize ws{};
    if (ioctl(m.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        return;
    }
    rows = ti_num("lines") > 0 ? ti_num("lines") : ROWS;
    cols = ti_num("cols") > 0 ? ti_num("cols") : COLS;
}

void set_size(int rows, int cols) {
    m.rows = rows;
    m.cols = cols;
    m.valid = false;
    m.notice = false;
}

} // namespace

std::string term_attach(const TermConfig &config) {
    term_detach();
    int err = 0;
    m.info = ti_setup(config.term.c_str(), config.out_fd, err);
    if (!m.info) {
        if (err < 0)
            return "the terminfo database cannot be found";
        return "terminal type '" + config.term + "' is not known to terminfo";
    }
    Caps &c = m.caps;
    c = Caps{};
    c.cup = cap("cup");
    c.clear = cap("clear");
    c.sgr0 = cap("sgr0");
    c.setaf = cap("setaf");
    c.setab = cap("setab");
    c.bold = cap("bold");
    c.blink = cap("blink");
    c.smul = cap("smul");
    c.rev = cap("rev");
    c.civis = cap("civis");
    c.cnorm = cap("cnorm");
    c.smcup = cap("smcup");
    c.rmcup = cap("rmcup");
    c.smkx = cap("smkx");
    c.rmkx = cap("rmkx");
    c.smacs = cap("smacs");
    c.rmacs = cap("rmacs");
    c.bel = cap("bel");
    c.smam = cap("smam");
    c.rmam = cap("rmam");
    c.cr = cap("cr");
    c.cub1 = cap("cub1");
    c.cuf1 = cap("cuf1");
    c.cub = cap("cub");
    c.cuf = cap("cuf");
    c.am = ti_flag("am");
    c.xenl = ti_flag("xenl");
    if (!c.cup || ti_flag("hc") || ti_flag("gn")) {
        term_detach();
        return "terminal type '" + config.term + "' cannot place the cursor";
    }
    if (c.smacs && c.rmacs) {
        const char *acsc = cap("acsc");
        for (std::size_t i = 0; acsc && acsc[i] && acsc[i + 1]; i += 2)
            if (uint8_t(acsc[i]) < 128)
                c.acs[int(acsc[i])] = acsc[i + 1];
        c.sgr0_ends_acs = c.sgr0 && std::strstr(c.sgr0, c.rmacs);
    } else {
        c.smacs = c.rmacs = nullptr;
    }
    int colours = ti_num("colors");
    if (config.no_color || !c.setaf || !c.setab || colours < 8)
        m.colour = Colour::none;
    else
        m.colour = colours >= 16 ? Colour::sixteen : Colour::eight;
    m.in_fd = config.in_fd;
    m.out_fd = config.out_fd;
    m.utf8 = config.utf8;
    keys_set_utf8(config.utf8);
    keys_reset_input();
    keys_load_terminfo();
    m.fixed_size = config.rows > 0 && config.cols > 0;
    if (m.fixed_size) {
        m.rows = config.rows;
        m.cols = config.cols;
    } else {
        ask_size(m.rows, m.cols);
    }
    m.valid = false;
    m.shown_mode = -1;
    m.look_known = false;
    m.acs = -1;
    m.row = m.col = -1;
    m.cursor_on = -1;
    m.notice = false;
    m.bell = false;
    m.out.clear();
    return "";
}

void term_detach() {
    if (m.info) {
        ti_free(m.info);
        m.info = nullptr;
        keys_reset_input();
    }
    m.in_fd = m.out_fd = -1;
    m.colour = Colour::none;
}

bool term_attached() { return m.info != nullptr; }

void term_resize(int rows, int cols) {
    m.fixed_size = rows > 0 && cols > 0;
    if (!m.fixed_size)
        ask_size(rows, cols);
    set_size(rows, cols);
}

bool term_has_colour() { return m.colour != Colour::none; }

void term_refresh() {
    if (!m.info)
        return;
    if (m.rows < ROWS || m.cols < COLS)
        show_notice();
    else
        draw_page();
    if (m.bell) {
        put(m.caps.bel ? m.caps.bel : "\a");
        m.bell = false;
    }
    flush();
}

void term_bell() { m.bell = true; }

std::string mirror_release_bytes() {
    m.out.clear();
    put(m.caps.sgr0);
    if (!m.caps.sgr0_ends_acs)
        put(m.caps.rmacs);
    put(m.caps.cnorm);
    put(m.caps.rmkx);
    put(m.caps.rmcup);
    std::string bytes = m.out;
    m.out.clear();
    return bytes;
}

void mirror_take() {
    put(m.caps.smcup);
    put(m.caps.smkx);
    m.valid = false;
    m.notice = false;
    m.cursor_on = -1;
    flush();
}

void mirror_resized() {
    if (!m.fixed_size) {
        int rows, cols;
        ask_size(rows, cols);
        if (rows != m.rows || cols != m.cols)
            set_size(rows, cols);
    }
    term_refresh();
}

bool mirror_keeps_page() { return m.info && !m.caps.rmcup; }

bool mirror_hides_page() {
    if (!m.info)
        return false;
    int rows = m.rows, cols = m.cols;
    if (!m.fixed_size)
        ask_size(rows, cols);
    return m.notice || rows < ROWS || cols < COLS;
}

int term_input_fd() { return m.in_fd; }

} // namespace host
