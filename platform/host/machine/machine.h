// The emulated PC: its first megabyte, the BIOS video state kept there,
// the teletype console, and the speaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine/pc_image.h"
#include "platform/platform.h"

namespace host {

// The first megabyte of the emulated PC (MEM_SIZE bytes), a shared
// mapping that children inherit (see pc_image.h for the hand-over).
uint8_t *mem();
// The image's descriptor, for a child: from then on the text page may
// change without a write through this platform (see page_take_written).
// The image becomes a memory file at the first call; -1, errno set, when
// that file cannot be made.
int mem_fd();
// Writes into the image that come neither through pc_poke nor through
// the console mark the rows they touch.
void page_written(uint32_t addr, std::size_t n);
// The rows (bit r for row r) of the page at linear address `base` written
// since the last take of that page; every row while a child holds the
// image and once after it ended.
uint32_t page_take_written(uint32_t base);

// Linear address of a far pointer.
inline uint32_t linear(FarPtr p) { return (uint32_t(p.seg) << 4) + p.off; }

// BIOS data area fields, kept at their real addresses in the image.
constexpr uint32_t BDA_MODE = 0x449;    // byte: video mode
constexpr uint32_t BDA_COLUMNS = 0x44A; // word: columns
constexpr uint32_t BDA_CURSOR = 0x450;  // 8 words: col low, row high, per page
constexpr uint32_t BDA_PAGE = 0x462;    // byte: active page
// word: the cursor type, INT 10h 01h's CX: its first scan line high (bit
// 5 set: no cursor), its last low
constexpr uint32_t BDA_CURSOR_TYPE = 0x460;
constexpr int COLS = 80;
constexpr int ROWS = 25;

uint8_t video_mode();
uint8_t active_page();
// Linear address of the first cell of page `page` in the current mode.
uint32_t page_base(uint8_t page);
// Cursor of a page, 0-based.
void cursor_get(uint8_t page, int &row, int &col);
void cursor_set(uint8_t page, int row, int col);

// Resets the image: vectors zero, mode `mode`, page 0 blank in 0x07,
// cursor at the top left, console attribute 0x07.
void pc_reset(uint8_t mode);

// One byte through the BIOS-style teletype of page 0, in the current
// console attribute: 7 bell, 8 back, 10 down, 13 column 1, else a glyph;
// wraps past column 80 and scrolls past row 25.
void tty_put(uint8_t ch);
// Text as DOS writes a program's output to the console (the standard
// error, a child's output): the same teletype, but every cell keeps its
// attribute, the row a scroll brings in takes the attribute of the cell
// under the cursor, and a tab is blanks to the next stop of 8 columns.
void tty_write(const char *bytes, std::size_t n);
uint8_t con_attr();

void pc_boot();   // the memory image

// Speaker events, kept for tests: (hz, ms) pairs, hz 0 for silence.
struct ToneEvent {
    unsigned hz;
    unsigned ms;
};
std::vector<ToneEvent> &tone_log();

// Opens the WAV file named by LWSETUP_SPEAKER_WAV, if any; on failure one
// line on standard error and exit code 1.  Called before the terminal is
// taken over.
void speaker_boot();
// Records what the speaker plays into `path` (8 kHz, 8-bit mono); "" or
// the reason it cannot.  speaker_record_stop closes the file.
std::string speaker_record(const char *path);
void speaker_record_stop();
// From now on no sound device is opened (a test's run): a chime rings the
// mirror's bell instead.
void speaker_quiet();

} // namespace host
