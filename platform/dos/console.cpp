// The console over the BIOS: a teletype that writes into display page 0 in
// the current attribute, the cursor kept by the BIOS (so that DOS output
// and children's output land at it); far memory, the interrupt vectors
// and the video state.

#include <stdarg.h>
#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "platform/teletype.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 25;

// Attribute for the cells written from here on, foreground in the low four bits and background
// above; 07h is light grey on black until console_start picks up the screen's own.
uint8_t attr = 0x07;

// Function 0Fh returns the mode in AL; bit 7 there only marks a mode set without clearing, so it
// is masked off and 83h reads as 3.
uint8_t bios_mode() {
    Regs r{};
    r.ax = 0x0F00;
    int_10(&r);
    return uint8_t(r.ax & 0x7F);
}

// Asked anew on each call, so that drawing follows a mode change made elsewhere.
uint16_t page_segment() { return bios_mode() == 7 ? 0xB000 : 0xB800; }

void cursor_get(int &row, int &col) {
    Regs r{};
    r.ax = 0x0300;
    r.bx = 0;
    int_10(&r);
    row = r.dx >> 8;
    col = r.dx & 0xFF;
}

void cursor_set(int row, int col) {
    Regs r{};
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = uint16_t((row & 0xFF) << 8 | (col & 0xFF));
    int_10(&r);
}

// Cells count from the top left, with to excluded: the last row is 1920 to 2000, byte offsets 3840
// to 3998.
void fill_cells(uint16_t seg, int from, int to, uint8_t a) {
    uint16_t cell = uint16_t(a << 8 | ' ');
    for (int i = from; i < to; ++i)
        far_write16(seg, uint16_t(i * 2), cell);
}

void scroll_up() {
    uint16_t seg = page_segment();
    // Going upwards in memory, each cell is read from the row below before that row is
    // overwritten.
    for (int i = 0; i < (ROWS - 1) * COLS; ++i)
        far_write16(seg, uint16_t(i * 2), far_read16(seg, uint16_t((i + COLS) * 2)));
    fill_cells(seg, (ROWS - 1) * COLS, ROWS * COLS, attr);
}

void bell() {
    Regs r{};
    r.ax = 0x0E07;
    int_10(&r);
}

void put_cell(int row, int col, uint8_t ch) {
    far_write16(page_segment(), uint16_t((row * COLS + col) * 2), uint16_t(attr << 8 | ch));
}

// The position is read back from the BIOS for each character, so output continues wherever DOS or
// a child left the cursor.
void tty_put(uint8_t ch) {
    static const TeletypeOps ops = {put_cell, scroll_up, bell};
    int row, col;
    cursor_get(row, col);
    if (teletype_step(&row, &col, ch, &ops))
        cursor_set(row, col);
}

void tty_sink(void *, char c) { tty_put(uint8_t(c)); }

} // namespace

extern "C" {

void console_start(void) {
    Regs r{};
    r.ax = 0x0F00;
    int_10(&r);
    // Function 08h reads the cell under the cursor and wants the page in BH, where the call above
    // has just left the active one. The attribute comes back in AH; the mask drops its top bit, so
    // 87h becomes 07h.
    r.ax = 0x0800;
    r.bx = r.bx & 0xFF00;
    int_10(&r);
    attr = uint8_t((r.ax >> 8) & 0x7F);
}

FarPtr far_ptr(uint16_t seg, uint16_t off) { return FarPtr{seg, off}; }
// Only the offset moves: FFFFh plus 1 gives 0 in the same segment.
FarPtr far_add(FarPtr p, uint16_t bytes) { return FarPtr{p.seg, uint16_t(p.off + bytes)}; }
uint8_t pc_peekb(FarPtr p) { return far_read8(p.seg, p.off); }
void pc_pokeb(FarPtr p, uint8_t value) { far_write8(p.seg, p.off, value); }

// A word at offset FFFFh wraps to offset 0 of the same segment, as on the
// host, instead of faulting.
uint16_t pc_peekw(FarPtr p) {
    if (p.off == 0xFFFF)
        return uint16_t(pc_peekb(p) | pc_peekb(far_add(p, 1)) << 8);
    return far_read16(p.seg, p.off);
}

void pc_pokew(FarPtr p, uint16_t value) {
    if (p.off == 0xFFFF) {
        pc_pokeb(p, uint8_t(value));
        pc_pokeb(far_add(p, 1), uint8_t(value >> 8));
        return;
    }
    far_write16(p.seg, p.off, value);
}

// Text is put at even offsets, where no cell wraps its segment.
void pc_poke_text(FarPtr p, const char *text, uint8_t attribute) {
    for (uint16_t off = p.off; *text; off = uint16_t(off + 2))
        far_write16(p.seg, off, uint16_t(attribute << 8 | uint8_t(*text++)));
}

FarPtr sys_get_vector(uint8_t n) {
    Regs r{};
    r.ax = uint16_t(0x3500 | n);
    int_21(&r);
    return FarPtr{r.es, r.bx};
}

TextInfo con_get_info(void) { return TextInfo{attr, bios_mode()}; }

void con_set_mode(uint16_t mode) {
    // A mode set clears the screen, so asking for the current mode must do nothing.
    if (mode == bios_mode())
        return;
    Regs r{};
    r.ax = uint16_t(mode & 0xFF);
    int_10(&r);
}

void con_set_attr(uint8_t a) { attr = a; }

void con_clear(void) {
    fill_cells(page_segment(), 0, ROWS * COLS, attr);
    cursor_set(0, 0);
}

void con_clear_eol(void) {
    int row, col;
    cursor_get(row, col);
    // A cursor beyond 80 by 25 would give cells outside the page, so nothing is cleared.
    if (row >= ROWS || col >= COLS)
        return;
    fill_cells(page_segment(), row * COLS + col, (row + 1) * COLS, attr);
}

// Column first, both counted from 1; a position off the screen leaves the cursor where it was.
void con_goto(int col, int row) {
    if (col < 1 || col > COLS || row < 1 || row > ROWS)
        return;
    cursor_set(row - 1, col - 1);
}

int con_where_x(void) {
    int row, col;
    cursor_get(row, col);
    return col + 1;
}

int con_where_y(void) {
    int row, col;
    cursor_get(row, col);
    return row + 1;
}

int con_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = format_to(tty_sink, nullptr, format, ap);
    va_end(ap);
    return n;
}

void con_putc(int ch) { tty_put(uint8_t(ch)); }

VideoState pc_video_state(void) {
    Regs r{};
    r.ax = 0x0F00;
    int_10(&r);
    return VideoState{uint8_t(r.ax & 0x7F), uint8_t(r.bx >> 8)};
}

// Row and column count from 0 and go to the BIOS unchecked, unlike in con_goto.
void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    Regs r{};
    r.ax = 0x0200;
    r.bx = uint16_t(page << 8);
    r.dx = uint16_t(row << 8 | col);
    int_10(&r);
}

} // extern "C"
