// What the mirror's two halves share: the record of what the terminal
// can do and what it shows, filled by capabilities.cpp at attach and kept
// up to date by drawing.cpp at each refresh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/machine/machine.h"

namespace host {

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
inline uint32_t look_key(const Look &l) {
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

// Everything the mirror knows.  What the terminal shows is tracked so that
// a refresh sends only the difference: each cell (-1 unknown), the
// current look, the alternate character set (-1 unknown), the cursor
// (-1 unknown, also after the last column, where terminals differ) and
// its visibility (-1 unknown).
struct Mirror {
    void *info = nullptr;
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
    CursorShapes shapes;
};

extern Mirror mirror;

// Code page 437 as UTF-8, one entry per code.
struct Utf8Glyph {
    char b[4];
    uint8_t n;
};
extern Utf8Glyph utf8_glyphs[256];

template <class Text> void append_unpadded(Text &out, const char *s) {
    for (; s && *s; ++s) {
        const char *end = s[0] == '$' && s[1] == '<' ? std::strchr(s, '>') : nullptr;
        if (end)
            s = end;
        else
            out += *s;
    }
}

inline void put(const Str &s) { mirror.out += s.s; }
inline void put_parm(const char *s) { append_unpadded(mirror.out, s); }

// Capabilities (capabilities.cpp): the look of each attribute, the glyphs,
// the cursor's shape.
const Face *faces();
void after_sgr0();
void set_look(const Face &f);
void set_acs(bool on);
void put_glyph_8bit(uint8_t ch);
int pc_cursor_shape();
void put_cursor_shape(int shape);
void show_cursor(bool on);

inline void put_glyph(uint8_t ch) {
    if (mirror.utf8)
        mirror.out.add4(utf8_glyphs[ch].b, utf8_glyphs[ch].n);
    else
        put_glyph_8bit(ch);
}

inline std::size_t glyph_cost(uint8_t ch) { return mirror.utf8 ? utf8_glyphs[ch].n : 1; }

// Drawing (drawing.cpp).
void flush();
void ask_size(int &rows, int &cols);

} // namespace host
