// Code page 437, the PC's character set, against Unicode and against what a
// terminal without UTF-8 can show.

#include "platform/host/terminal/terminal.h"

namespace host {

namespace {

// What the PC shows for each code, 0 to 31 and 127 included (the display
// has a glyph for every code).  0 shows as a blank.
const uint16_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 48
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 80
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 112
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes a keyboard may send for a character the PC has.
struct Alias {
    // Looked for only after the glyph table has failed, so a row whose character is already in
    // codes 128 to 255 of that table would never be reached.
    uint32_t unicode;
    uint8_t code;
};
// These work one way only: 0x03B2 comes in as 225, but cp437_unicode(225) gives 0x00DF, so a
// character read through an alias is shown as the PC's own.
const Alias aliases[] = {
    {0x03B2, 225}, // beta for sharp s
    {0x03BC, 230}, // mu for micro
    {0x2126, 234}, // ohm for omega
    {0x2211, 228}, // n-ary sum for sigma
    {0x2205, 237}, // empty set for phi
    {0x2208, 238}, // element of for epsilon
};

// Line drawing through the terminal's alternate character set: the VT100
// character for each code that has one, and the plain ASCII stand-in.
struct Fallback {
    uint8_t code;
    // 0 where the alternate set has nothing to offer, as for the half blocks 220 to 223.
    char acs;
    // Never 0, so cp437_ascii has something to print for every row.
    char ascii;
};
// Single and double lines share a VT100 character, so 196 and 205 are both 'q' there and differ
// only in ASCII, '-' against '='. Each code has one row, as the search stops at the first match.
const Fallback fallbacks[] = {
    {218, 'l', '+'}, {201, 'l', '+'}, {213, 'l', '+'}, {214, 'l', '+'},
    {191, 'k', '+'}, {187, 'k', '+'}, {184, 'k', '+'}, {183, 'k', '+'},
    {192, 'm', '+'}, {200, 'm', '+'}, {212, 'm', '+'}, {211, 'm', '+'},
    {217, 'j', '+'}, {188, 'j', '+'}, {190, 'j', '+'}, {189, 'j', '+'},
    {195, 't', '+'}, {204, 't', '+'}, {198, 't', '+'}, {199, 't', '+'},
    {180, 'u', '+'}, {185, 'u', '+'}, {181, 'u', '+'}, {182, 'u', '+'},
    {194, 'w', '+'}, {203, 'w', '+'}, {209, 'w', '+'}, {210, 'w', '+'},
    {193, 'v', '+'}, {202, 'v', '+'}, {207, 'v', '+'}, {208, 'v', '+'},
    {197, 'n', '+'}, {206, 'n', '+'}, {216, 'n', '+'}, {215, 'n', '+'},
    {196, 'q', '-'}, {205, 'q', '='},
    {179, 'x', '|'}, {186, 'x', '|'},
    {176, 'a', '#'}, {177, 'a', '#'}, {178, 'a', '#'},
    {219, '0', '#'}, {220, 0, '#'}, {221, 0, '#'}, {222, 0, '#'}, {223, 0, '#'},
    {254, 0, '#'}, {8, 0, '#'}, {10, 0, '#'},
    {248, 'f', 'o'}, {241, 'g', '?'}, {243, 'y', '<'}, {242, 'z', '>'},
    {227, '{', '?'}, {156, '}', '?'}, {4, '`', '*'},
    {7, '~', '*'}, {249, '~', '.'}, {250, '~', '.'},
    {24, '-', '^'}, {30, '-', '^'}, {25, '.', 'v'}, {31, '.', 'v'},
    {26, '+', '>'}, {16, '+', '>'}, {27, ',', '<'}, {17, ',', '<'},
    {0, 0, ' '}, {255, 0, ' '}, {9, 0, 'o'}, {15, 0, '*'},
    {18, 0, '|'}, {29, 0, '-'}, {19, 0, '!'}, {22, 0, '_'},
};

// A null result is ordinary: letters and accented characters such as 130 have no row, so callers
// must test for it.
const Fallback *fallback_of(uint8_t code) {
    for (const Fallback &f : fallbacks)
        if (f.code == code)
            return &f;
    return nullptr;
}

} // namespace

uint32_t cp437_unicode(uint8_t code) { return glyphs[code]; }

// Codes 1 to 31 and 127 are never returned, though they have glyphs: 0x2665, shown for code 3,
// gives -1. A typed symbol therefore cannot turn into a control code in the key queue.
int cp437_from_unicode(uint32_t unicode) {
    if (unicode >= 0x20 && unicode < 0x7F)
        return int(unicode);
    // Starts at 128 to pass over the glyphs of the control codes; 0x00E9 is found at 130.
    for (int c = 128; c < 256; ++c)
        if (glyphs[c] == unicode)
            return c;
    for (const Alias &a : aliases)
        if (a.unicode == unicode)
            return a.code;
    // Outside the range of codes, which is why the result is an int; the key decoder drops such a
    // character.
    return -1;
}

// Returns how many bytes of out were written, with no terminating zero. Three are enough, since
// every entry of the table is below 0x10000.
std::size_t cp437_utf8(uint8_t code, char out[4]) {
    uint32_t u = glyphs[code];
    // Code 0 comes through here as a space, because its glyph is 0x0020, so no zero byte is sent.
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    // Code 130 is 0x00E9 and becomes C3 A9.
    if (u < 0x800) {
        out[0] = char(0xC0 | u >> 6);
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    // Code 196 is 0x2500 and becomes E2 94 80: the top four bits, then two groups of six.
    out[0] = char(0xE0 | u >> 12);
    out[1] = char(0x80 | (u >> 6 & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
}

// 0 means either no row or a row without a line drawing character; both leave the caller to use
// another form.
char cp437_acs(uint8_t code) {
    const Fallback *f = fallback_of(code);
    return f ? f->acs : 0;
}

char cp437_ascii(uint8_t code) {
    // Printable ASCII stands for itself and needs no rows in the table; 127 is left out and ends
    // as '?'.
    if (code >= 0x20 && code < 0x7F)
        return char(code);
    const Fallback *f = fallback_of(code);
    return f ? f->ascii : '?';
}

} // namespace host
