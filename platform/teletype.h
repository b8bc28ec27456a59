/*
 * The BIOS teletype's rules, shared by both platforms: 7 sounds the bell,
 * 8 moves back one column unless at the first, 10 moves down a row keeping
 * the column, 13 returns to the first column, and every other code is
 * written as its glyph.  Past the last column output goes on at the start
 * of the next row; past the last row the page scrolls up one row.
 *
 * This is implementation the two platforms share, not interface: setup/
 * and screen/ see the console only through platform.h, and nothing above
 * platform/ includes this file.
 */
#ifndef LWSETUP_TELETYPE_H
#define LWSETUP_TELETYPE_H

#include <stdint.h>

#define TELETYPE_COLS 80
#define TELETYPE_ROWS 25

typedef struct TeletypeOps {
    void (*put_cell)(int row, int col, uint8_t ch); /* in the current attribute */
    void (*scroll_up)(void);                        /* new bottom row blank */
    void (*bell)(void);
} TeletypeOps;

static inline int teletype_line_feed(int row, const TeletypeOps *ops) {
    if (++row < TELETYPE_ROWS)
        return row;
    ops->scroll_up();
    return TELETYPE_ROWS - 1;
}

/* Moves the 0-based cursor at *row, *col for one byte; returns 0 when the
 * cursor stays as it was (the bell), 1 otherwise. */
static inline int teletype_step(int *row, int *col, uint8_t ch, const TeletypeOps *ops) {
    int r = *row >= TELETYPE_ROWS ? TELETYPE_ROWS - 1 : *row;
    int c = *col >= TELETYPE_COLS ? TELETYPE_COLS - 1 : *col;
    switch (ch) {
    case 7:
        ops->bell();
        return 0;
    case 8:
        if (c > 0)
            --c;
        break;
    case 13:
        c = 0;
        break;
    case 10:
        r = teletype_line_feed(r, ops);
        break;
    default:
        ops->put_cell(r, c, ch);
        if (++c == TELETYPE_COLS) {
            c = 0;
            r = teletype_line_feed(r, ops);
        }
        break;
    }
    *row = r;
    *col = c;
    return 1;
}

#endif
