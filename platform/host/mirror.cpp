// The mirror of the text page on the real terminal: how each attribute
// and glyph looks there, and a refresh that sends only what changed.
//
// The mirror sits directly on terminfo (setupterm, tigetstr, tiparm)
// rather than on the curses screen layer, which resets the
// attribute after every refresh: here a character typed into a coloured
// field costs one byte when the cursor and the colours already match.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

constexpr int CELLS = COLS * ROWS;

// How an attribute looks on the terminal.  fg and bg are the PC colours
// the terminal is given (0-15, in eight colours 0-7 with bold for the
// bright ones), -1 for the terminal's default.
struct Look {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const Look &) const = default;
};

// A look as one number, for the comparison made at every cell.
uint32_t look_key(const Look &l) {
    return uint32_t(l.fg + 1) | uint32_t(l.bg + 1) << 5 | uint32_t(l.bold) << 10 | uint32_t(l.blink) << 11 |
           uint32_t(l.underline) << 12 | uint32_t(l.reverse) << 13;
}

// An attribute as the mirror draws it: its look, and whether the
// monochrome adapter shows its cells as nothing at all.
struct Face {
    Look look;
    uint32_t key = 0;
    bool hidden = false;
};

// The bytes of a refresh being built.  Glyphs, a few bytes each, are most
// of a full screen; the buffer keeps room for a whole one so that each is
// one store.
class Out {
public:
    void add(const char *p, std::size_t n) {
        room(n);
        std::memcpy(buf_.get() + len_, p, n);
        len_ += n;
    }
    Out &operator+=(const std::string &s) {
        add(s.data(), s.size());
        return *this;
    }
    Out &operator+=(const char *s) {
        add(s, std::strlen(s));
        return *this;
    }
    Out &operator+=(char c) {
        room(1);
        buf_[len_++] = c;
        return *this;
    }
    // n of the four bytes at p (all four readable).
    void add4(const char *p, std::size_t n) {
        room(4);
        std::memcpy(buf_.get() + len_, p, 4);
        len_ += n;
    }
    const char *data() const { return buf_.get(); }
    std::size_t size() const { return len_; }
    void clear() { len_ = 0; }
    std::string str() const { return std::string(buf_.get(), len_); }

private:
    void room(std::size_t n) {
        if (len_ + n <= cap_)
            return;
        std::size_t cap = std::max<std::size_t>(2 * cap_, std::max<std::size_t>(len_ + n, 16384));
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (len_)
            std::memcpy(bigger.get(), buf_.get(), len_);
        buf_ = std::move(bigger);
        cap_ = cap;
    }
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
};

// none: attributes only.  eight and sixteen: the terminal's own ANSI
// colours.  palette256: the xterm-256 colours nearest the PC's.  direct:
// the PC's colours as RGB.
enum class Colour { none, eight, sixteen, palette256, direct };

// The CGA/VGA text palette, in DOS order (blue = 1, red = 4), as RGB.
constexpr uint32_t PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The xterm-256 colour nearest each (least squared distance among indexes
// 16-255, whose values, unlike 0-15, every such terminal agrees on).
constexpr int PC_XTERM256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// A fixed terminfo string, without its padding ("$<2>"): delays that real
// terminals of the 1980s needed and emulators do not; tputs would send
// them as NUL bytes.
struct Str {
    bool on = false; // the terminal has it
    std::string s;
};

// The terminfo strings the mirror uses and the alternate character set's
// map.  The parametrised ones stay as terminfo gives them (nullptr when
// the terminal has none).
struct Caps {
    const char *cup, *setaf, *setab, *cub, *cuf;
    Str clear, sgr0, bold, blink, smul, rev, civis, cnorm, smcup, rmcup, smkx, rmkx, smacs, rmacs;
    Str bel, smam, rmam, cr, cub1, cuf1;
    bool am, xenl;
    bool sgr0_ends_acs;
    char acs[128]; // VT100 character -> what this terminal wants, 0 none
};

// A code page 437 glyph on a terminal without UTF-8: one byte, in the
// alternate character set or not.
struct Glyph8 {
    bool known = false;
    bool acs = false;
    char byte = 0;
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
    int shown_page = -1;
    int32_t shown[CELLS];
    bool look_known = false;
    Look look;
    uint32_t look_key = 0;
    int acs = -1;
    int row = -1;
    int col = -1;
    int cursor_on = -1;
    bool notice = false; // the terminal-too-small notice is up
    bool bell = false;   // a BEL is owed at the next refresh
    Out out;             // the refresh being built
    // Worked out once per terminal: the colour strings for each PC colour
    // (when first sent), and the faces of all attributes in the video mode
    // `faces_mode` (-1: none yet).
    bool colour_known[2][16];
    std::string colour_seq[2][16];
    Face faces[256];
    int faces_mode = -1;
    Glyph8 glyphs8[256];
    // Lengths of cursor moves, worked out when first compared (0: not yet).
    uint8_t cup_len[ROWS][COLS];
    uint8_t cub_len[COLS + 1];
    uint8_t cuf_len[COLS + 1];
    // The moves sent, formatted when first sent (empty: not yet).
    std::string row_start[ROWS];
    std::string cub_seq[COLS + 1];
    std::string cuf_seq[COLS + 1];
};

Mirror m;

// Code page 437 as UTF-8, one entry per code.
struct Utf8Glyph {
    char b[4];
    uint8_t n;
};
Utf8Glyph utf8_glyphs[256];

void load_utf8_glyphs() {
    if (utf8_glyphs[0].n)
        return;
    for (int c = 0; c < 256; ++c)
        utf8_glyphs[c].n = uint8_t(cp437_utf8(uint8_t(c), utf8_glyphs[c].b));
}

template <class Text> void append_unpadded(Text &out, const char *s) {
    for (; s && *s; ++s) {
        const char *end = s[0] == '$' && s[1] == '<' ? std::strchr(s, '>') : nullptr;
        if (end)
            s = end;
        else
            out += *s;
    }
}

std::size_t unpadded_length(const char *s) {
    struct Count {
        std::size_t n = 0;
        Count &operator+=(char) {
            ++n;
            return *this;
        }
    } count;
    append_unpadded(count, s);
    return count.n;
}

Str cap(const char *name) {
    Str r;
    const char *s = ti_str(name);
    r.on = s != nullptr;
    append_unpadded(r.s, s);
    return r;
}

void put(const Str &s) { m.out += s.s; }
void put_parm(const char *s) { append_unpadded(m.out, s); }

// A parametrised string as terminfo formats it, kept once first formatted:
// tiparm takes a few thousand instructions for each.
const std::string &memo_parm(std::string &memo, const char *cap, int a, int b = -1) {
    if (memo.empty())
        append_unpadded(memo, b < 0 ? ti_parm(cap, a) : ti_parm(cap, a, b));
    return memo;
}

// Addresses of the start of each row are kept (every frame sends them);
// others are formatted when sent.
void put_cup(int row, int col) {
    if (col == 0)
        m.out += memo_parm(m.row_start[row], m.caps.cup, row, 0);
    else
        put_parm(ti_parm(m.caps.cup, row, col));
    m.row = row;
    m.col = col;
}

// A memo of a cursor move's length, worked out when first compared; a
// length that does not fit counts as the longest.
template <class Format> std::size_t memo_length(uint8_t &memo, Format formatted) {
    if (!memo) {
        const char *s = formatted();
        memo = s ? uint8_t(std::min<std::size_t>(unpadded_length(s), 255)) : 255;
    }
    return memo;
}

std::size_t cup_length(int row, int col) {
    return memo_length(m.cup_len[row][col], [&] { return ti_parm(m.caps.cup, row, col); });
}
std::size_t cub_length(int n) {
    return n < 0 || n > COLS ? 255 : memo_length(m.cub_len[n], [&] { return ti_parm(m.caps.cub, n); });
}
std::size_t cuf_length(int n) {
    return n < 0 || n > COLS ? 255 : memo_length(m.cuf_len[n], [&] { return ti_parm(m.caps.cuf, n); });
}

void flush() {
    write_all(m.out_fd, m.out.data(), m.out.size());
    m.out.clear();
}

// DOS numbers its colours blue = 1, red = 4; ANSI the other way round.
int ansi(int dos) { return (dos & 1) << 2 | (dos & 2) | (dos & 4) >> 2; }

// The string that gives the terminal PC colour c as its foreground
// (bg false) or background, in the colour mode found at attach.  Worked
// out when first sent: terminfo takes thousands of instructions to
// format one, and a screen uses a few.
void put_colour(bool bg, int c) {
    std::string &seq = m.colour_seq[bg][c];
    if (!m.colour_known[bg][c]) {
        const char *parm = bg ? m.caps.setab : m.caps.setaf;
        uint32_t rgb = PC_RGB[c];
        char direct[24];
        switch (m.colour) {
        case Colour::none:
            break;
        case Colour::eight:
        case Colour::sixteen:
            append_unpadded(seq, ti_parm(parm, ansi(c & 7) + (bg ? 0 : c & 8)));
            break;
        case Colour::palette256:
            append_unpadded(seq, ti_parm(parm, PC_XTERM256[c]));
            break;
        case Colour::direct:
            std::snprintf(direct, sizeof direct, "\x1b[%d8;2;%u;%u;%um", bg ? 4 : 3, unsigned(rgb >> 16),
                          unsigned(rgb >> 8 & 0xFF), unsigned(rgb & 0xFF));
            seq = direct;
            break;
        }
        m.colour_known[bg][c] = true;
    }
    m.out += seq;
}

// Cells the monochrome adapter shows as nothing at all.
bool mono_hidden(uint8_t attr) { return (attr & 0x77) == 0; }

Look look_of(uint8_t attr, bool mono) {
    Look l;
    if (mono) {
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
    l.fg = attr & 0x0F;
    if (m.colour == Colour::eight && (l.fg & 8)) {
        l.fg &= 7;
        l.bold = true;
    }
    l.bg = attr >> 4 & 7;
    return l;
}

// The faces of the current video mode, worked out when the mode changes.
const Face *faces() {
    int mode = video_mode();
    if (m.faces_mode != mode) {
        bool mono = m.colour == Colour::none || mode == 7;
        for (int a = 0; a < 256; ++a) {
            m.faces[a].look = look_of(uint8_t(a), mono);
            m.faces[a].key = look_key(m.faces[a].look);
            m.faces[a].hidden = mono && mono_hidden(uint8_t(a));
        }
        m.faces_mode = mode;
    }
    return m.faces;
}

void after_sgr0() {
    m.look = Look{};
    m.look_key = look_key(m.look);
    m.look_known = true;
    m.acs = m.caps.sgr0_ends_acs ? 0 : -1;
}

void set_look(const Face &f) {
    if (m.look_known && m.look_key == f.key)
        return;
    const Look &want = f.look;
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
        put_colour(false, want.fg);
    if (want.bg >= 0 && want.bg != m.look.bg)
        put_colour(true, want.bg);
    m.look = want;
    m.look_key = f.key;
}

void set_acs(bool on) {
    if (!m.caps.smacs.on || m.acs == int(on))
        return;
    put(on ? m.caps.smacs : m.caps.rmacs);
    m.acs = on;
}

void put_glyph_8bit(uint8_t ch);

inline void put_glyph(uint8_t ch) {
    if (m.utf8)
        m.out.add4(utf8_glyphs[ch].b, utf8_glyphs[ch].n);
    else
        put_glyph_8bit(ch);
}

// Without UTF-8: ASCII as itself, line drawing through the alternate
// character set where the terminal has the character, else a stand-in;
// each code worked out when first drawn.
void put_glyph_8bit(uint8_t ch) {
    Glyph8 &g = m.glyphs8[ch];
    if (!g.known) {
        char a = ch > 32 && ch < 127 ? 0 : cp437_acs(ch);
        g.acs = a && m.caps.acs[int(a)];
        g.byte = ch > 32 && ch < 127 ? char(ch) : g.acs ? m.caps.acs[int(a)] : cp437_ascii(ch);
        g.known = true;
    }
    set_acs(g.acs);
    m.out += g.byte;
}

std::size_t glyph_cost(uint8_t ch) { return m.utf8 ? utf8_glyphs[ch].n : 1; }

// The cheapest way from the terminal's cursor to (row, col) on the same
// row or any other: an address, a step or a relative move, a carriage
// return, or the cells in between sent again when they already show in
// the current look (one byte each for plain text).  Only the move sent is
// formatted; the others are compared by their lengths.
void move_to(int row, int col, const uint8_t *page, const Face *face) {
    if (m.row == row && m.col == col)
        return;
    if (m.row != row || m.col < 0) {
        put_cup(row, col);
        return;
    }
    enum class Move { cup, cub1, cub, cr, cuf1, cuf } move = Move::cup;
    std::size_t best = cup_length(row, col);
    auto consider = [&](bool has, std::size_t length, Move how) {
        if (has && length < best) {
            best = length;
            move = how;
        }
    };
    int diff = col - m.col;
    if (diff < 0) {
        if (diff == -1)
            consider(m.caps.cub1.on, m.caps.cub1.s.size(), Move::cub1);
        if (m.caps.cub)
            consider(true, cub_length(-diff), Move::cub);
        if (col == 0)
            consider(m.caps.cr.on, m.caps.cr.s.size(), Move::cr);
    } else {
        if (diff == 1)
            consider(m.caps.cuf1.on, m.caps.cuf1.s.size(), Move::cuf1);
        if (m.caps.cuf)
            consider(true, cuf_length(diff), Move::cuf);
        std::size_t cost = 0;
        bool can = m.look_known;
        for (int j = m.col; can && j < col; ++j) {
            int i = row * COLS + j;
            uint16_t cell = uint16_t(page[2 * i] | page[2 * i + 1] << 8);
            const Face &f = face[cell >> 8];
            uint8_t ch = f.hidden ? uint8_t(' ') : uint8_t(cell);
            cost += glyph_cost(ch);
            can = cost < best && m.shown[i] == cell && f.key == m.look_key &&
                  (m.utf8 || (ch >= 32 && ch < 127 && (!m.caps.smacs.on || m.acs == 0)));
        }
        if (can) {
            for (int j = m.col; j < col; ++j) {
                int i = row * COLS + j;
                uint8_t ch = page[2 * i];
                put_glyph(face[page[2 * i + 1]].hidden ? uint8_t(' ') : ch);
            }
            m.col = col;
            return;
        }
    }
    switch (move) {
    case Move::cup:
        put_parm(ti_parm(m.caps.cup, row, col));
        break;
    case Move::cub1:
        put(m.caps.cub1);
        break;
    case Move::cub:
        m.out += memo_parm(m.cub_seq[-diff], m.caps.cub, -diff);
        break;
    case Move::cr:
        put(m.caps.cr);
        break;
    case Move::cuf1:
        put(m.caps.cuf1);
        break;
    case Move::cuf:
        m.out += memo_parm(m.cuf_seq[diff], m.caps.cuf, diff);
        break;
    }
    m.row = row;
    m.col = col;
}

// corner: the cell is the terminal's last one, and writing it would
// scroll a terminal that wraps at once.
void draw_cell(int row, int col, uint16_t cell, const uint8_t *page, const Face *face, bool corner) {
    const Face &f = face[cell >> 8];
    uint8_t ch = f.hidden ? uint8_t(' ') : uint8_t(cell);
    m.shown[row * COLS + col] = cell;
    if (corner && !(m.caps.rmam.on && m.caps.smam.on))
        return;
    if (m.row != row || m.col != col)
        move_to(row, col, page, face);
    set_look(f);
    if (corner)
        put(m.caps.rmam);
    put_glyph(ch);
    if (corner)
        put(m.caps.smam);
    if (++m.col >= m.cols)
        m.row = m.col = -1;
}

// The cursor's shape.  The PC draws its cursor over the scan lines its
// cursor type names (INT 10h 01h, kept at 0040:0060): after a mode set
// the last two, an underline, which shows the insertion point at the end
// of a field too, where a block would look like the fillers beside it.
// A terminal is given the shape through its cursor-style sequence:
// terminfo's Ss, else DECSCUSR where the terminal type is known to take
// it, or the Linux console's own cursor size.  One that has none gets
// cvvis with every cnorm: a blinking cursor there stands out from the
// fillers, where a steady block would not.
struct CursorShapes {
    std::string set[2]; // block, underline; "" when the shape cannot be set
    std::string give_back;
    std::string very_visible;
    int shown = -1; // the shape last set, -1 none since the terminal was taken
};
CursorShapes shapes;

void load_cursor_shapes(const std::string &term) {
    shapes = CursorShapes{};
    auto starts = [&](const char *prefix) { return term.rfind(prefix, 0) == 0; };
    const char *ss = ti_str("Ss");
    if (ss) {
        append_unpadded(shapes.set[0], ti_parm(ss, 2));
        append_unpadded(shapes.set[1], ti_parm(ss, 4));
        const char *se = ti_str("Se");
        shapes.give_back = se ? std::string() : "\x1b[0 q";
        append_unpadded(shapes.give_back, se);
    } else if (starts("linux")) {
        shapes.set[0] = "\x1b[?6c";
        shapes.set[1] = "\x1b[?2c";
        shapes.give_back = "\x1b[?0c";
    } else if (starts("xterm") || starts("rxvt-unicode") || starts("konsole") || starts("gnome") || starts("vte")) {
        shapes.set[0] = "\x1b[2 q";
        shapes.set[1] = "\x1b[4 q";
        shapes.give_back = "\x1b[0 q";
    } else {
        append_unpadded(shapes.very_visible, ti_str("cvvis"));
    }
}

// The shape the PC's cursor type draws: 0 a block (half the cell or more,
// or a cursor split in two), 1 an underline, -1 none at all.
int pc_cursor_shape() {
    const uint8_t *bda = mem();
    int first = bda[BDA_CURSOR_TYPE + 1], last = bda[BDA_CURSOR_TYPE] & 0x1F;
    if (first & 0x20)
        return -1;
    first &= 0x1F;
    int lines = video_mode() == 7 ? 14 : 8;
    return first > last || last - first + 1 >= lines / 2 ? 0 : 1;
}

void put_cursor_shape(int shape) {
    if (shape < 0 || shape == shapes.shown)
        return;
    m.out += shapes.set[shape];
    shapes.shown = shape;
}

void show_cursor(bool on) {
    if (m.cursor_on == int(on))
        return;
    put(on ? m.caps.cnorm : m.caps.civis);
    if (on)
        m.out += shapes.very_visible;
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
    lines.push_back("Ctrl+C quits");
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

// After a clear: the page row by row, each run of cells in one
// attribute sent as one string, and blanks in the terminal's own look
// left as the clear left them.
void draw_fresh(const uint8_t *p, const Face *face, bool wraps_at_once) {
    const uint32_t plain = look_key(Look{});
    auto clear_blank = [&](int i) {
        uint8_t ch = p[2 * i];
        const Face &f = face[p[2 * i + 1]];
        return f.key == plain && (ch == ' ' || ch == 0 || f.hidden);
    };
    for (int row = 0; row < ROWS; ++row) {
        int first = row * COLS;
        // The last cell of a terminal that wraps at once is drawn apart.
        int end = first + (wraps_at_once && row == ROWS - 1 ? COLS - 1 : COLS);
        for (int i = first; i < end;) {
            if (clear_blank(i)) {
                m.shown[i] = int32_t(p[2 * i] | p[2 * i + 1] << 8);
                ++i;
                continue;
            }
            uint8_t attr = p[2 * i + 1];
            const Face &f = face[attr];
            int run = i + 1;
            while (run < end && p[2 * run + 1] == attr && !clear_blank(run))
                ++run;
            move_to(row, i - first, p, face);
            set_look(f);
            for (; i < run; ++i) {
                m.shown[i] = int32_t(p[2 * i] | attr << 8);
                uint8_t ch = f.hidden ? uint8_t(' ') : p[2 * i];
                if (m.utf8)
                    m.out.add4(utf8_glyphs[ch].b, utf8_glyphs[ch].n);
                else
                    put_glyph_8bit(ch);
            }
            m.col = i - first;
            if (m.col >= m.cols)
                m.row = m.col = -1;
        }
        if (end < first + COLS) {
            if (clear_blank(end))
                m.shown[end] = int32_t(p[2 * end] | p[2 * end + 1] << 8);
            else
                draw_cell(row, COLS - 1, uint16_t(p[2 * end] | p[2 * end + 1] << 8), p, face, true);
        }
    }
}

void draw_page() {
    const Face *face = faces();
    uint32_t base = page_base(active_page());
    const uint8_t *p = mem() + base;
    // Rows written since the last refresh; the others still show as sent.
    uint32_t written = page_take_written(base);
    bool wraps_at_once = m.caps.am && !m.caps.xenl && m.rows == ROWS && m.cols == COLS;
    if (!m.valid || m.shown_mode != video_mode()) {
        clear_terminal();
        m.valid = true;
        m.notice = false;
        m.shown_mode = video_mode();
        m.shown_page = active_page();
        draw_fresh(p, face, wraps_at_once);
    } else {
        // Another page: its rows against what the terminal shows.
        if (m.shown_page != active_page())
            written = ~0u;
        m.shown_page = active_page();
        for (int row = 0; row < ROWS; ++row) {
            if (!(written >> row & 1))
                continue;
            for (int col = 0, i = row * COLS; col < COLS; ++col, ++i) {
                uint16_t cell = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
                if (m.shown[i] != cell)
                    draw_cell(row, col, cell, p, face, wraps_at_once && i == CELLS - 1);
            }
        }
    }
    int row, col;
    cursor_get(active_page(), row, col);
    int shape = pc_cursor_shape();
    if (row >= ROWS || col >= COLS || shape < 0) {
        show_cursor(false);
        if (!m.caps.civis.on && (m.row != ROWS - 1 || m.col != COLS - 1))
            put_cup(ROWS - 1, COLS - 1);
    } else {
        move_to(row, col, p, face);
        put_cursor_shape(shape);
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

std::string mirror_attach(const TermConfig &config) {
    mirror_detach();
    int err = 0;
    m.info = ti_setup(config.term.c_str(), config.out_fd, err);
    if (!m.info) {
        if (err < 0)
            return "the terminfo database cannot be found";
        return "terminal type '" + printable(config.term) + "' is not known to terminfo";
    }
    Caps &c = m.caps;
    c = Caps{};
    c.cup = ti_str("cup");
    c.setaf = ti_str("setaf");
    c.setab = ti_str("setab");
    c.cub = ti_str("cub");
    c.cuf = ti_str("cuf");
    c.clear = cap("clear");
    c.sgr0 = cap("sgr0");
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
    c.am = ti_flag("am");
    c.xenl = ti_flag("xenl");
    if (!c.cup || ti_flag("hc") || ti_flag("gn")) {
        mirror_detach();
        return "terminal type '" + printable(config.term) + "' cannot place the cursor";
    }
    if (c.smacs.on && c.rmacs.on) {
        const char *acsc = ti_str("acsc");
        for (std::size_t i = 0; acsc && acsc[i] && acsc[i + 1]; i += 2)
            if (uint8_t(acsc[i]) < 128)
                c.acs[int(acsc[i])] = acsc[i + 1];
        c.sgr0_ends_acs = c.sgr0.on && std::strstr(ti_str("sgr0"), ti_str("rmacs"));
    } else {
        c.smacs = c.rmacs = Str{};
    }
    int colours = ti_num("colors");
    bool direct = config.colorterm == "truecolor" || config.colorterm == "24bit" || ti_flag("RGB") ||
                  ti_num("RGB") > 0 || ti_flag("Tc") || colours >= 1 << 24;
    if (config.no_color || !c.setaf || !c.setab || colours < 8)
        m.colour = Colour::none;
    else if (direct)
        m.colour = Colour::direct;
    else if (colours >= 256)
        m.colour = Colour::palette256;
    else
        m.colour = colours >= 16 ? Colour::sixteen : Colour::eight;
    std::memset(m.colour_known, 0, sizeof m.colour_known);
    for (auto &half : m.colour_seq)
        for (std::string &seq : half)
            seq.clear();
    load_utf8_glyphs();
    std::fill(std::begin(m.glyphs8), std::end(m.glyphs8), Glyph8{});
    m.faces_mode = -1;
    std::memset(m.cup_len, 0, sizeof m.cup_len);
    std::memset(m.cub_len, 0, sizeof m.cub_len);
    std::memset(m.cuf_len, 0, sizeof m.cuf_len);
    for (std::string &seq : m.row_start)
        seq.clear();
    for (std::string &seq : m.cub_seq)
        seq.clear();
    for (std::string &seq : m.cuf_seq)
        seq.clear();
    m.in_fd = config.in_fd;
    m.out_fd = config.out_fd;
    m.utf8 = config.utf8;
    keys_set_utf8(config.utf8);
    keys_reset_input();
    keys_load_terminfo();
    load_cursor_shapes(config.term);
    m.fixed_size = config.rows > 0 && config.cols > 0;
    if (m.fixed_size) {
        m.rows = config.rows;
        m.cols = config.cols;
    } else {
        ask_size(m.rows, m.cols);
    }
    m.valid = false;
    m.shown_mode = -1;
    m.shown_page = -1;
    m.look_known = false;
    m.acs = -1;
    m.row = m.col = -1;
    m.cursor_on = -1;
    m.notice = false;
    m.bell = false;
    m.out.clear();
    return "";
}

void mirror_detach() {
    if (m.info) {
        ti_free(m.info);
        m.info = nullptr;
        keys_reset_input();
    }
    m.in_fd = m.out_fd = -1;
    m.colour = Colour::none;
}

bool mirror_attached() { return m.info != nullptr; }

void mirror_set_size(int rows, int cols) {
    m.fixed_size = rows > 0 && cols > 0;
    if (!m.fixed_size)
        ask_size(rows, cols);
    set_size(rows, cols);
}

bool mirror_has_colour() { return m.colour != Colour::none; }

void mirror_refresh() {
    if (!m.info)
        return;
    if (m.rows < ROWS || m.cols < COLS)
        show_notice();
    else
        draw_page();
    if (m.bell) {
        m.out += m.caps.bel.on ? m.caps.bel.s : "\a";
        m.bell = false;
    }
    flush();
}

void mirror_bell() { m.bell = true; }

std::string mirror_release_bytes() {
    m.out.clear();
    put(m.caps.sgr0);
    if (!m.caps.sgr0_ends_acs)
        put(m.caps.rmacs);
    put(m.caps.cnorm);
    m.out += shapes.give_back;
    put(m.caps.rmkx);
    put(m.caps.rmcup);
    std::string bytes = m.out.str();
    m.out.clear();
    return bytes;
}

void mirror_take() {
    put(m.caps.smcup);
    put(m.caps.smkx);
    m.valid = false;
    m.notice = false;
    m.cursor_on = -1;
    shapes.shown = -1;
    flush();
}

void mirror_resized() {
    int rows = m.rows, cols = m.cols;
    if (!m.fixed_size)
        ask_size(rows, cols);
    // Drawn afresh even at the size last drawn: a terminal that shrank and
    // grew back meanwhile may have dropped what the smaller size cut off.
    set_size(rows, cols);
    mirror_refresh();
}

bool mirror_keeps_page() { return m.info && !m.caps.rmcup.on; }

bool mirror_hides_page() {
    if (!m.info)
        return false;
    int rows = m.rows, cols = m.cols;
    if (!m.fixed_size)
        ask_size(rows, cols);
    return m.notice || rows < ROWS || cols < COLS;
}

int mirror_input_fd() { return m.in_fd; }

} // namespace host
