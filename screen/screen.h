/* Direct writes into the text page, the panel, the banner, the chimes. */
#ifndef LWSETUP_SCREEN_H
#define LWSETUP_SCREEN_H

#include <stdarg.h>
#include <stdint.h>

#include "platform/platform.h"

/* Finds the active text page (segment B000h in mode 7, else B800h; the
 * page times 4096), which every writer below draws on, and returns its
 * first cell. */
FarPtr screen_start(void);
void put_text(uint16_t column, uint16_t row, const char *text, uint8_t attribute);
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
