/* Direct writes into the text page, the panel, the banner, the chimes. */
#ifndef LWSETUP_SCREEN_H
#define LWSETUP_SCREEN_H

#include <stdarg.h>
#include <stdint.h>

#include "platform/platform.h"

/* The text page: SCREEN_COLS cells to a row, each a character and its
 * attribute (background colour in the high four bits, foreground in the
 * low), rows and columns counted from 0. */
#define SCREEN_COLS 80
#define SCREEN_ROWS 25

/* The colours of the page. */
#define ATTR_SHADE 0x07     /* a frame's shadow: grey on black */
#define ATTR_PROMPT 0x1E    /* the question panel: yellow on blue */
#define ATTR_ATTENTION 0x4E /* notices, failures and the title: yellow on red */
#define ATTR_BACKDROP 0x10  /* the page cleared before the banner: blue */
#define ATTR_BANNER 0x71    /* the support and credits rows: blue on grey */
#define ATTR_TILE 0x6B      /* the tiles: light cyan on brown */

/* The panel's frame (as draw_frame takes it): its message starts at
 * PANEL_TEXT_COL of PANEL_TEXT_ROW, and the cursor waits one blank cell
 * after it. */
#define PANEL_LEFT 2
#define PANEL_TOP 12
#define PANEL_RIGHT 78
#define PANEL_BOTTOM 15
#define PANEL_TEXT_COL 6
#define PANEL_TEXT_ROW 13
/* The banner: the support row at the top, the credits row at the bottom
 * from BANNER_CREDITS_COL on, tiles between them, and the title in its
 * frame (as draw_frame takes it). */
#define BANNER_SUPPORT_ROW 0
#define BANNER_CREDITS_ROW 24
#define BANNER_CREDITS_COL 13
#define BANNER_LEFT 10
#define BANNER_TOP 19
#define BANNER_RIGHT 70
#define BANNER_BOTTOM 22
#define BANNER_TITLE_COL 12
#define BANNER_TITLE_ROW 20
/* hide_cursor's row, below the page. */
#define HIDDEN_CURSOR_ROW 26

/* Finds the active text page (segment B000h in mode 7, else B800h; the
 * page times 4096), which every writer below draws on, and returns its
 * first cell. */
FarPtr screen_start(void);
void put_text(uint16_t column, uint16_t row, const char *text, uint8_t attribute);
/* A box over columns left to right - 1 and rows top to bottom - 1, whose
 * shadow falls on column `right` and row `bottom`. */
void draw_frame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t attribute);
void hide_cursor(void);
void chime_rising(void);
void chime_falling(void);
/* show_panel's first argument: a question in the blue panel, or a notice
 * or failure in the red one with the falling chime. */
#define PANEL_PROMPT 0
#define PANEL_ATTENTION 1
void show_panel(int attention, const char *format, ...) LW_PRINTF(2, 3);
void vshow_panel(int attention, const char *format, va_list ap) LW_PRINTF(2, 0);
void show_banner(void);

#endif
