/*
 * Draws the program's banner and message panels by writing character and attribute pairs straight
 * into text-page memory, and sounds its two chimes. screen_start must run before any drawing,
 * since every cell address is counted from the page address it stores. The drawing calls use
 * 0-based columns and rows and leave the console cursor alone; the panel and the banner place it
 * separately. Later drawing covers earlier drawing, so pictures are built from the back forwards.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "screen/screen.h"

static const char support_row[] =
    "           For support, contact lw@lanternwick.example or 1@65535.WWIVnet       ";
static const char credits_text[] = "Copyright (C) 1996-1997, the Lanternwick developers";
static const char title_text[] = "     Lanternwick for WWIV Configuration Utility v1.1 ";
static const char tile_text[] = " Quorvane ";

/* The first cell of the active text page, found once by screen_start. */
static FarPtr video;

// A cell takes two bytes: in an 80-column page, column 5 of row 2 lies at (2 * 80 + 5) * 2 = 330.
static FarPtr cell_at(uint16_t column, uint16_t row) {
    return far_add(video, (uint16_t)((row * SCREEN_COLS + column) * 2u));
}

// The low byte is stored first, so the character lands on the even offset and the attribute after
// it: 'A' in 0x1F is the word 0x1F41.
static void put_cell(uint16_t column, uint16_t row, uint8_t ch, uint8_t attribute) {
    pc_pokew(cell_at(column, row), (uint16_t)((attribute << 8) | ch));
}

// Changes only the attribute byte, so the character underneath still shows through the shadow.
static void shade(uint16_t column, uint16_t row) {
    pc_pokeb(far_add(cell_at(column, row), 1), ATTR_SHADE);
}

// Mode 7 is monochrome text, whose memory starts at B000; colour text starts at B800. An 80 by 25
// page fills 4000 bytes, but pages lie 4096 apart.
static FarPtr locate_video(void) {
    VideoState vs = pc_video_state();
    uint16_t seg = vs.mode == 7 ? 0xB000 : 0xB800;
    return far_ptr(seg, (uint16_t)(vs.page * 4096u));
}

FarPtr screen_start(void) {
    video = locate_video();
    return video;
}

void put_text(uint16_t column, uint16_t row, const char *text, uint8_t attribute) {
    pc_poke_text(cell_at(column, row), text, attribute);
}

// right and bottom are exclusive: with left 10 and right 20 the borders stand in columns 10 and 19
// and the shadow in column 20. Callers must therefore leave one column and one row free beyond the
// box. The shadow starts one cell down and one cell in, and the inside is blanked.
void draw_frame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t attribute) {
    uint16_t c, r;
    put_cell(left, top, 218, attribute);
    for (c = (uint16_t)(left + 1); c < (uint16_t)(right - 1); ++c)
        put_cell(c, top, 196, attribute);
    put_cell((uint16_t)(right - 1), top, 191, attribute);
    shade(right, (uint16_t)(top + 1));
    for (r = (uint16_t)(top + 1); r < (uint16_t)(bottom - 1); ++r) {
        put_cell(left, r, 179, attribute);
        for (c = (uint16_t)(left + 1); c < (uint16_t)(right - 1); ++c)
            put_cell(c, r, ' ', attribute);
        put_cell((uint16_t)(right - 1), r, 179, attribute);
        shade(right, (uint16_t)(r + 1));
    }
    r = (uint16_t)(bottom - 1);
    put_cell(left, r, 192, attribute);
    shade((uint16_t)(left + 1), bottom);
    for (c = (uint16_t)(left + 1); c < (uint16_t)(right - 1); ++c) {
        put_cell(c, r, 196, attribute);
        shade((uint16_t)(c + 1), bottom);
    }
    put_cell((uint16_t)(right - 1), r, 217, attribute);
    shade(right, bottom);
}

void hide_cursor(void) {
    VideoState vs = pc_video_state();
    pc_set_cursor(vs.page, HIDDEN_CURSOR_ROW, 0);
}

// Holds the program for 225 ms; the second tone follows the first without a gap.
static void chime(unsigned first, unsigned second) {
    pc_tone(first);
    pc_delay(150);
    pc_tone(second);
    pc_delay(75);
    pc_tone_off();
}

void chime_rising(void) { chime(524, 660); }
void chime_falling(void) { chime(660, 524); }

void show_panel(int attention, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vshow_panel(attention, format, ap);
    va_end(ap);
}

// The message is cut to 255 characters. With attention set, the chime finishes before the panel
// appears.
void vshow_panel(int attention, const char *format, va_list ap) {
    char message[256];
    uint8_t attribute = ATTR_PROMPT;
    int n;
    vsnprintf(message, sizeof message, format, ap);
    n = (int)strlen(message);
    if (attention) {
        chime_falling();
        attribute = ATTR_ATTENTION;
    }
    draw_frame(PANEL_LEFT, PANEL_TOP, PANEL_RIGHT, PANEL_BOTTOM, attribute);
    put_text(PANEL_TEXT_COL, PANEL_TEXT_ROW, message, attribute);
    /* One blank cell after the message; con_goto counts from 1. */
    con_goto(PANEL_TEXT_COL + n + 2, PANEL_TEXT_ROW + 1);
}

// The tiles fill every row below the support line, so the credits row is blanked on both sides of
// its text afterwards, and the title box comes last to lie on top. Tiles advance by sizeof less
// the NUL, 10 columns; a width that did not divide the row would spill into the next one.
void show_banner(void) {
    uint16_t row, col;
    con_set_attr(ATTR_BACKDROP);
    con_clear();
    con_set_attr(ATTR_BANNER);
    con_clear_eol();
    hide_cursor();
    put_text(0, BANNER_SUPPORT_ROW, support_row, ATTR_BANNER);
    for (row = BANNER_SUPPORT_ROW + 1; row < SCREEN_ROWS; ++row)
        for (col = 0; col < SCREEN_COLS; col = (uint16_t)(col + sizeof tile_text - 1))
            put_text(col, row, tile_text, ATTR_TILE);
    for (col = 0; col < BANNER_CREDITS_COL; ++col)
        put_cell(col, BANNER_CREDITS_ROW, ' ', ATTR_BANNER);
    put_text(BANNER_CREDITS_COL, BANNER_CREDITS_ROW, credits_text, ATTR_BANNER);
    for (col = BANNER_CREDITS_COL + sizeof credits_text - 1; col < SCREEN_COLS; ++col)
        put_cell(col, BANNER_CREDITS_ROW, ' ', ATTR_BANNER);
    draw_frame(BANNER_LEFT, BANNER_TOP, BANNER_RIGHT, BANNER_BOTTOM, ATTR_ATTENTION);
    put_text(BANNER_TITLE_COL, BANNER_TITLE_ROW, title_text, ATTR_ATTENTION);
}
