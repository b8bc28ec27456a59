// The mirror's knowledge of its terminal: the terminfo strings it uses,
// how each attribute looks there (colours, faces), how each glyph is sent,
// the cursor's shapes, and the attach that works all of it out.
//
// The mirror sits directly on terminfo (setupterm, tigetstr, tiparm)
// rather than on the curses screen layer, which resets the
// attribute after every refresh: here a character typed into a coloured
// field costs one byte when the cursor and the colours already match.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/terminal/mirror.h"
#include "platform/host/terminal/terminal.h"

namespace host {

// The CGA/VGA text palette, in DOS order (blue = 1, red = 4), as RGB.
constexpr uint32_t PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The xterm-256 colour nearest each (least squared distance among indexes
// 16-255, whose values, unlike 0-15, every such terminal agrees on).
constexpr int PC_XTERM256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

Mirror mirror;

Utf8Glyph utf8_glyphs[256];

void load_utf8_glyphs() {
    if (utf8_glyphs[0].n)
        return;
    for (int c = 0; c < 256; ++c)
        utf8_glyphs[c].n = uint8_t(cp437_utf8(uint8_t(c), utf8_glyphs[c].b));
}

Str cap(const char *name) {
    Str r;
    const char *s = ti_str(name);
    r.on = s != nullptr;
    append_unpadded(r.s, s);
    return r;
}

// DOS numbers its colours blue = 1, red = 4; ANSI the other way round.
int ansi(int dos) { return (dos & 1) << 2 | (dos & 2) | (dos & 4) >> 2; }

// The string that gives the terminal PC colour c as its foreground
// (bg false) or background, in the colour mode found at attach.  Worked
// out when first sent: terminfo takes thousands of instructions to
// format one, and a screen uses a few.
void put_colour(bool bg, int c) {
    std::string &seq = mirror.colour_seq[bg][c];
    if (!mirror.colour_known[bg][c]) {
        const char *parm = bg ? mirror.caps.setab : mirror.caps.setaf;
        uint32_t rgb = PC_RGB[c];
        char direct[24];
        switch (mirror.colour) {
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
        mirror.colour_known[bg][c] = true;
    }
    mirror.out += seq;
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
    if (mirror.colour == Colour::eight && (l.fg & 8)) {
        l.fg &= 7;
        l.bold = true;
    }
    l.bg = attr >> 4 & 7;
    return l;
}

// The faces of the current video mode, worked out when the mode changes.
const Face *faces() {
    int mode = video_mode();
    if (mirror.faces_mode != mode) {
        bool mono = mirror.colour == Colour::none || mode == 7;
        for (int a = 0; a < 256; ++a) {
            mirror.faces[a].look = look_of(uint8_t(a), mono);
            mirror.faces[a].key = look_key(mirror.faces[a].look);
            mirror.faces[a].hidden = mono && mono_hidden(uint8_t(a));
        }
        mirror.faces_mode = mode;
    }
    return mirror.faces;
}

void after_sgr0() {
    mirror.look = Look{};
    mirror.look_key = look_key(mirror.look);
    mirror.look_known = true;
    mirror.acs = mirror.caps.sgr0_ends_acs ? 0 : -1;
}

void set_look(const Face &f) {
    if (mirror.look_known && mirror.look_key == f.key)
        return;
    const Look &want = f.look;
    const Look &cur = mirror.look;
    // Attributes can only be switched off all together.
    bool reset = !mirror.look_known || (cur.bold && !want.bold) || (cur.blink && !want.blink) ||
                 (cur.underline && !want.underline) || (cur.reverse && !want.reverse) ||
                 (cur.fg >= 0 && want.fg < 0) || (cur.bg >= 0 && want.bg < 0);
    if (reset) {
        put(mirror.caps.sgr0);
        after_sgr0();
    }
    if (want.bold && !mirror.look.bold)
        put(mirror.caps.bold);
    if (want.blink && !mirror.look.blink)
        put(mirror.caps.blink);
    if (want.underline && !mirror.look.underline)
        put(mirror.caps.smul);
    if (want.reverse && !mirror.look.reverse)
        put(mirror.caps.rev);
    if (want.fg >= 0 && want.fg != mirror.look.fg)
        put_colour(false, want.fg);
    if (want.bg >= 0 && want.bg != mirror.look.bg)
        put_colour(true, want.bg);
    mirror.look = want;
    mirror.look_key = f.key;
}

void set_acs(bool on) {
    if (!mirror.caps.smacs.on || mirror.acs == int(on))
        return;
    put(on ? mirror.caps.smacs : mirror.caps.rmacs);
    mirror.acs = on;
}

// Without UTF-8: ASCII as itself, line drawing through the alternate
// character set where the terminal has the character, else a stand-in;
// each code worked out when first drawn.
void put_glyph_8bit(uint8_t ch) {
    Glyph8 &g = mirror.glyphs8[ch];
    if (!g.known) {
        char a = ch > 32 && ch < 127 ? 0 : cp437_acs(ch);
        g.acs = a && mirror.caps.acs[int(a)];
        g.byte = ch > 32 && ch < 127 ? char(ch) : g.acs ? mirror.caps.acs[int(a)] : cp437_ascii(ch);
        g.known = true;
    }
    set_acs(g.acs);
    mirror.out += g.byte;
}

void load_cursor_shapes(const std::string &term) {
    auto starts = [&](const char *prefix) { return term.rfind(prefix, 0) == 0; };
    const char *ss = ti_str("Ss");
    if (ss) {
        append_unpadded(mirror.shapes.set[0], ti_parm(ss, 2));
        append_unpadded(mirror.shapes.set[1], ti_parm(ss, 4));
        const char *se = ti_str("Se");
        mirror.shapes.give_back = se ? std::string() : "\x1b[0 q";
        append_unpadded(mirror.shapes.give_back, se);
    } else if (starts("linux")) {
        mirror.shapes.set[0] = "\x1b[?6c";
        mirror.shapes.set[1] = "\x1b[?2c";
        mirror.shapes.give_back = "\x1b[?0c";
    } else if (starts("xterm") || starts("rxvt-unicode") || starts("konsole") || starts("gnome") || starts("vte")) {
        mirror.shapes.set[0] = "\x1b[2 q";
        mirror.shapes.set[1] = "\x1b[4 q";
        mirror.shapes.give_back = "\x1b[0 q";
    } else {
        append_unpadded(mirror.shapes.very_visible, ti_str("cvvis"));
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
    if (shape < 0 || shape == mirror.shapes.shown)
        return;
    mirror.out += mirror.shapes.set[shape];
    mirror.shapes.shown = shape;
}

void show_cursor(bool on) {
    if (mirror.cursor_on == int(on))
        return;
    put(on ? mirror.caps.cnorm : mirror.caps.civis);
    if (on)
        mirror.out += mirror.shapes.very_visible;
    mirror.cursor_on = on;
}

std::string mirror_attach(const TermConfig &config) {
    mirror_detach();
    int err = 0;
    void *info = ti_setup(config.term.c_str(), config.out_fd, err);
    if (!info) {
        if (err < 0)
            return "the terminfo database cannot be found";
        return "terminal type '" + printable(config.term) + "' is not known to terminfo";
    }
    // Nothing known of the screen, no string formatted yet: the first
    // refresh clears the terminal and draws everything.
    mirror = Mirror{};
    mirror.info = info;
    mirror.out_fd = config.out_fd;
    mirror.utf8 = config.utf8;
    Caps &c = mirror.caps;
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
        mirror.colour = Colour::none;
    else if (direct)
        mirror.colour = Colour::direct;
    else if (colours >= 256)
        mirror.colour = Colour::palette256;
    else
        mirror.colour = colours >= 16 ? Colour::sixteen : Colour::eight;
    load_utf8_glyphs();
    load_cursor_shapes(config.term);
    mirror.fixed_size = config.rows > 0 && config.cols > 0;
    if (mirror.fixed_size) {
        mirror.rows = config.rows;
        mirror.cols = config.cols;
    } else {
        ask_size(mirror.rows, mirror.cols);
    }
    return "";
}

void mirror_detach() {
    if (mirror.info) {
        ti_free(mirror.info);
        mirror.info = nullptr;
    }
    mirror.out_fd = -1;
    mirror.colour = Colour::none;
}

bool mirror_attached() { return mirror.info != nullptr; }

bool mirror_has_colour() { return mirror.colour != Colour::none; }

std::string mirror_release_bytes() {
    mirror.out.clear();
    put(mirror.caps.sgr0);
    if (!mirror.caps.sgr0_ends_acs)
        put(mirror.caps.rmacs);
    put(mirror.caps.cnorm);
    mirror.out += mirror.shapes.give_back;
    put(mirror.caps.rmkx);
    put(mirror.caps.rmcup);
    std::string bytes = mirror.out.str();
    mirror.out.clear();
    return bytes;
}

void mirror_take() {
    put(mirror.caps.smcup);
    put(mirror.caps.smkx);
    mirror.valid = false;
    mirror.notice = false;
    mirror.cursor_on = -1;
    mirror.shapes.shown = -1;
    flush();
}

bool mirror_keeps_page() { return mirror.info && !mirror.caps.rmcup.on; }

} // namespace host
