// The mirror's refresh: the page against what the terminal shows, the
// cheapest cursor moves, the whole page drawn afresh after a clear, and
// the notice of a terminal too small for it.

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/terminal/mirror.h"
#include "platform/host/terminal/terminal.h"

namespace host {

namespace {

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
        mirror.out += memo_parm(mirror.row_start[row], mirror.caps.cup, row, 0);
    else
        put_parm(ti_parm(mirror.caps.cup, row, col));
    mirror.row = row;
    mirror.col = col;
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
    return memo_length(mirror.cup_len[row][col], [&] { return ti_parm(mirror.caps.cup, row, col); });
}
std::size_t cub_length(int n) {
    return n < 0 || n > COLS ? 255 : memo_length(mirror.cub_len[n], [&] { return ti_parm(mirror.caps.cub, n); });
}
std::size_t cuf_length(int n) {
    return n < 0 || n > COLS ? 255 : memo_length(mirror.cuf_len[n], [&] { return ti_parm(mirror.caps.cuf, n); });
}

// The cheapest way from the terminal's cursor to (row, col) on the same
// row or any other: an address, a step or a relative move, a carriage
// return, or the cells in between sent again when they already show in
// the current look (one byte each for plain text).  Only the move sent is
// formatted; the others are compared by their lengths.
void move_to(int row, int col, const uint8_t *page, const Face *face) {
    if (mirror.row == row && mirror.col == col)
        return;
    if (mirror.row != row || mirror.col < 0) {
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
    int diff = col - mirror.col;
    if (diff < 0) {
        if (diff == -1)
            consider(mirror.caps.cub1.on, mirror.caps.cub1.s.size(), Move::cub1);
        if (mirror.caps.cub)
            consider(true, cub_length(-diff), Move::cub);
        if (col == 0)
            consider(mirror.caps.cr.on, mirror.caps.cr.s.size(), Move::cr);
    } else {
        if (diff == 1)
            consider(mirror.caps.cuf1.on, mirror.caps.cuf1.s.size(), Move::cuf1);
        if (mirror.caps.cuf)
            consider(true, cuf_length(diff), Move::cuf);
        std::size_t cost = 0;
        bool can = mirror.look_known;
        for (int j = mirror.col; can && j < col; ++j) {
            int i = row * COLS + j;
            uint16_t cell = uint16_t(page[2 * i] | page[2 * i + 1] << 8);
            const Face &f = face[cell >> 8];
            uint8_t ch = f.hidden ? uint8_t(' ') : uint8_t(cell);
            cost += glyph_cost(ch);
            can = cost < best && mirror.shown[i] == cell && f.key == mirror.look_key &&
                  (mirror.utf8 || (ch >= 32 && ch < 127 && (!mirror.caps.smacs.on || mirror.acs == 0)));
        }
        if (can) {
            for (int j = mirror.col; j < col; ++j) {
                int i = row * COLS + j;
                uint8_t ch = page[2 * i];
                put_glyph(face[page[2 * i + 1]].hidden ? uint8_t(' ') : ch);
            }
            mirror.col = col;
            return;
        }
    }
    switch (move) {
    case Move::cup:
        put_parm(ti_parm(mirror.caps.cup, row, col));
        break;
    case Move::cub1:
        put(mirror.caps.cub1);
        break;
    case Move::cub:
        mirror.out += memo_parm(mirror.cub_seq[-diff], mirror.caps.cub, -diff);
        break;
    case Move::cr:
        put(mirror.caps.cr);
        break;
    case Move::cuf1:
        put(mirror.caps.cuf1);
        break;
    case Move::cuf:
        mirror.out += memo_parm(mirror.cuf_seq[diff], mirror.caps.cuf, diff);
        break;
    }
    mirror.row = row;
    mirror.col = col;
}

// corner: the cell is the terminal's last one, and writing it would
// scroll a terminal that wraps at once.
void draw_cell(int row, int col, uint16_t cell, const uint8_t *page, const Face *face, bool corner) {
    const Face &f = face[cell >> 8];
    uint8_t ch = f.hidden ? uint8_t(' ') : uint8_t(cell);
    mirror.shown[row * COLS + col] = cell;
    if (corner && !(mirror.caps.rmam.on && mirror.caps.smam.on))
        return;
    if (mirror.row != row || mirror.col != col)
        move_to(row, col, page, face);
    set_look(f);
    if (corner)
        put(mirror.caps.rmam);
    put_glyph(ch);
    if (corner)
        put(mirror.caps.smam);
    if (++mirror.col >= mirror.cols)
        mirror.row = mirror.col = -1;
}

void clear_terminal() {
    put(mirror.caps.sgr0);
    after_sgr0();
    put(mirror.caps.clear);
    mirror.row = mirror.col = 0;
}

void show_notice() {
    if (mirror.notice)
        return;
    clear_terminal();
    char size[48];
    std::snprintf(size, sizeof size, "(this one is %dx%d)", mirror.cols, mirror.rows);
    std::string whole = std::string("lwsetup needs an 80x25 terminal ") + size;
    std::vector<std::string> lines;
    if (int(whole.size()) <= mirror.cols)
        lines = {whole};
    else
        lines = {"lwsetup needs an 80x25 terminal", size};
    lines.push_back("keys typed now are ignored");
    lines.push_back("Ctrl+C quits");
    int top = mirror.rows / 2 - int(lines.size()) / 2;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string s = lines[k].substr(0, std::size_t(mirror.cols));
        if (top + int(k) >= mirror.rows || top + int(k) < 0)
            continue;
        put_cup(top + int(k), (mirror.cols - int(s.size())) / 2);
        set_acs(false);
        mirror.out += s;
    }
    mirror.row = mirror.col = -1;
    show_cursor(false);
    mirror.notice = true;
    mirror.valid = false;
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
                mirror.shown[i] = int32_t(p[2 * i] | p[2 * i + 1] << 8);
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
                mirror.shown[i] = int32_t(p[2 * i] | attr << 8);
                uint8_t ch = f.hidden ? uint8_t(' ') : p[2 * i];
                if (mirror.utf8)
                    mirror.out.add4(utf8_glyphs[ch].b, utf8_glyphs[ch].n);
                else
                    put_glyph_8bit(ch);
            }
            mirror.col = i - first;
            if (mirror.col >= mirror.cols)
                mirror.row = mirror.col = -1;
        }
        if (end < first + COLS) {
            if (clear_blank(end))
                mirror.shown[end] = int32_t(p[2 * end] | p[2 * end + 1] << 8);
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
    bool wraps_at_once = mirror.caps.am && !mirror.caps.xenl && mirror.rows == ROWS && mirror.cols == COLS;
    if (!mirror.valid || mirror.shown_mode != video_mode()) {
        clear_terminal();
        mirror.valid = true;
        mirror.notice = false;
        mirror.shown_mode = video_mode();
        mirror.shown_page = active_page();
        draw_fresh(p, face, wraps_at_once);
    } else {
        // Another page: its rows against what the terminal shows.
        if (mirror.shown_page != active_page())
            written = ~0u;
        mirror.shown_page = active_page();
        for (int row = 0; row < ROWS; ++row) {
            if (!(written >> row & 1))
                continue;
            for (int col = 0, i = row * COLS; col < COLS; ++col, ++i) {
                uint16_t cell = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
                if (mirror.shown[i] != cell)
                    draw_cell(row, col, cell, p, face, wraps_at_once && i == CELLS - 1);
            }
        }
    }
    int row, col;
    cursor_get(active_page(), row, col);
    int shape = pc_cursor_shape();
    if (row >= ROWS || col >= COLS || shape < 0) {
        show_cursor(false);
        if (!mirror.caps.civis.on && (mirror.row != ROWS - 1 || mirror.col != COLS - 1))
            put_cup(ROWS - 1, COLS - 1);
    } else {
        move_to(row, col, p, face);
        put_cursor_shape(shape);
        show_cursor(true);
    }
}

void set_size(int rows, int cols) {
    mirror.rows = rows;
    mirror.cols = cols;
    mirror.valid = false;
    mirror.notice = false;
}

} // namespace

void flush() {
    write_all(mirror.out_fd, mirror.out.data(), mirror.out.size());
    mirror.out.clear();
}

void ask_size(int &rows, int &cols) {
    winsize ws{};
    if (ioctl(mirror.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        return;
    }
    rows = ti_num("lines") > 0 ? ti_num("lines") : ROWS;
    cols = ti_num("cols") > 0 ? ti_num("cols") : COLS;
}

void mirror_set_size(int rows, int cols) {
    mirror.fixed_size = rows > 0 && cols > 0;
    if (!mirror.fixed_size)
        ask_size(rows, cols);
    set_size(rows, cols);
}

void mirror_refresh() {
    if (!mirror.info)
        return;
    if (mirror.rows < ROWS || mirror.cols < COLS)
        show_notice();
    else
        draw_page();
    if (mirror.bell) {
        mirror.out += mirror.caps.bel.on ? mirror.caps.bel.s : "\a";
        mirror.bell = false;
    }
    flush();
}

void mirror_bell() { mirror.bell = true; }

void mirror_resized() {
    int rows = mirror.rows, cols = mirror.cols;
    if (!mirror.fixed_size)
        ask_size(rows, cols);
    // Drawn afresh even at the size last drawn: a terminal that shrank and
    // grew back meanwhile may have dropped what the smaller size cut off.
    set_size(rows, cols);
    mirror_refresh();
}

bool mirror_hides_page() {
    if (!mirror.info)
        return false;
    int rows = mirror.rows, cols = mirror.cols;
    if (!mirror.fixed_size)
        ask_size(rows, cols);
    return mirror.notice || rows < ROWS || cols < COLS;
}

} // namespace host
