// The emulated PC: one megabyte of memory, the BIOS video state in the BIOS
// data area, and the teletype console over display page 0.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/pc_image.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"
#include "platform/teletype.h"

namespace host {

namespace {

constexpr uint32_t VIDEO = 0xB0000;

// Everything the PC module keeps.  The image itself outlives every reset
// (pc_reset clears it in place), so that pointers into it stay good.
struct Pc {
    // The image is plain memory until the first child needs it as a file
    // (image_fd), so that start-up makes no memory file.
    uint8_t *image = nullptr;
    int image_fd = -1;
    uint8_t attr = 0x07; // console attribute for teletype output and clears
    // The rows of the text pages written since the mirror last took them:
    // a mask per 4 KiB of video memory from B000:0000 (each page starts at
    // such a boundary), a bit per 160 bytes, one row.  The image handed to
    // a child can be written behind our back: from then on until a take
    // after the child ended, every row counts as written.
    uint32_t written[16] = {};
    bool handed_out = false;
    // The image as mapped, all zeros: nobody has had a pointer into it yet.
    bool pristine = false;
    // The cursor of the teletype that DOS writes through, for its scroll:
    // the BIOS blanks the new row in the attribute of the cell under the
    // cursor.
    int dos_row = 0, dos_col = 0;
};
Pc pc;

inline void touch(uint32_t a) {
    if (a - VIDEO < 0x10000)
        pc.written[a >> 12 & 15] |= 1u << ((a & 0xFFF) / 160);
}

[[noreturn]] void no_image() {
    refuse(std::string("cannot make the PC's memory (1 MiB): ") + std::strerror(errno));
}

void map_image() {
    if (pc.image)
        return;
    void *p = mmap(nullptr, MEM_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        no_image();
    pc.image = static_cast<uint8_t *>(p);
    pc.pristine = true;
}

// Makes the memory file a child is given: what the image holds is copied
// in (only the pages that hold anything, so that the file stays sparse)
// and the file is mapped over the image at the same address, so that
// every pointer into it stays good.  False, errno set, when the file
// cannot be made; the image is then as it was.
bool image_to_file() {
    int fd = memfd_create("lwsetup-pc-memory", 0);
    if (fd < 0)
        return false;
    // A file size limit below a megabyte would end the process with
    // SIGXFSZ; ignored, it makes the call fail instead.
    struct sigaction ignore {}, was {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &was);
    bool made = ftruncate(fd, MEM_SIZE) == 0;
    int err = errno;
    sigaction(SIGXFSZ, &was, nullptr);
    constexpr std::size_t PAGE = 4096;
    for (std::size_t at = 0; made && at < MEM_SIZE; at += PAGE) {
        const uint8_t *from = pc.image + at;
        if (std::all_of(from, from + PAGE, [](uint8_t b) { return b == 0; }))
            continue;
        made = pwrite(fd, from, PAGE, off_t(at)) == ssize_t(PAGE);
        err = errno;
    }
    if (!made) {
        close(fd);
        errno = err;
        return false;
    }
    if (mmap(pc.image, MEM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
        no_image(); // the old mapping may be gone with it
    pc.image_fd = fd;
    return true;
}

// All zeros again.  Punching the file out does it without touching its
// pages, so that the image costs memory only where it is used; plain
// memory is used again only by a test's restart.
void zero_image() {
    if (pc.image_fd < 0 || fallocate(pc.image_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, MEM_SIZE) != 0)
        std::memset(pc.image, 0, MEM_SIZE);
}

uint16_t rd16(uint32_t a) { return pc_image_read16(pc.image, a); }
// A word into the image, the rows it lies in marked for the mirror.
void wr16(uint32_t a, uint16_t v) {
    pc_image_write16(pc.image, a, v);
    touch(a & 0xFFFFF);
    touch((a + 1) & 0xFFFFF);
}

// What a mode set leaves: the last two scan lines of the cell, an
// underline (8 lines a cell in colour, 14 in monochrome).
void default_cursor_type() { wr16(BDA_CURSOR_TYPE, video_mode() == 7 ? 0x0B0C : 0x0607); }

uint32_t cell_addr(int row, int col) { return page_base(0) + uint32_t(row * COLS + col) * 2; }

void blank_rows(int from_row, int to_row, uint8_t a) {
    uint8_t *cell = pc.image + cell_addr(from_row, 0);
    for (int i = 0; i < (to_row - from_row + 1) * COLS; ++i) {
        cell[2 * i] = ' ';
        cell[2 * i + 1] = a;
    }
    page_written(cell_addr(from_row, 0), std::size_t(to_row - from_row + 1) * COLS * 2);
}

void scroll_up_in(uint8_t a) {
    uint32_t base = page_base(0);
    std::memmove(pc.image + base, pc.image + base + COLS * 2, (ROWS - 1) * COLS * 2);
    page_written(base, (ROWS - 1) * COLS * 2);
    blank_rows(ROWS - 1, ROWS - 1, a);
}

void scroll_up() { scroll_up_in(pc.attr); }

void dos_put(uint8_t ch) {
    static const TeletypeOps ops = {
        [](int row, int col, uint8_t c) {
            uint32_t at = cell_addr(row, col);
            pc.image[at] = c;
            touch(at);
        },
        [] { scroll_up_in(pc.image[cell_addr(pc.dos_row, pc.dos_col) + 1]); },
        mirror_bell,
    };
    cursor_get(0, pc.dos_row, pc.dos_col);
    pc.dos_row = std::min(pc.dos_row, ROWS - 1);
    pc.dos_col = std::min(pc.dos_col, COLS - 1);
    int row = pc.dos_row, col = pc.dos_col;
    if (teletype_step(&row, &col, ch, &ops))
        cursor_set(0, row, col);
}

} // namespace

uint8_t *mem() {
    if (!pc.image)
        map_image();
    pc.pristine = false;
    return pc.image;
}

void pc_boot() { map_image(); }

int mem_fd() {
    map_image();
    if (pc.image_fd < 0 && !image_to_file())
        return -1;
    pc.pristine = false;
    pc.handed_out = true;
    return pc.image_fd;
}

void page_written(uint32_t addr, std::size_t n) {
    // Steps of a row's length land in every row (past a 4 KiB boundary
    // only the unshown bytes behind a page's last row can be stepped over).
    for (uint32_t a = addr, end = addr + uint32_t(n); a < end; a += 160)
        touch(a);
    if (n)
        touch(addr + uint32_t(n) - 1);
}

uint32_t page_take_written(uint32_t base) {
    uint32_t &rows = pc.written[base >> 12 & 15];
    uint32_t got = rows;
    rows = 0;
    if (pc.handed_out) {
        got = ~0u;
        pc.handed_out = child_running();
    }
    return got;
}

uint8_t video_mode() { return mem()[BDA_MODE]; }
uint8_t active_page() { return mem()[BDA_PAGE] & 7; }

uint32_t page_base(uint8_t page) {
    uint32_t seg = video_mode() == 7 ? 0xB000 : 0xB800;
    return (seg << 4) + uint32_t(page & 7) * 4096;
}

void cursor_get(uint8_t page, int &row, int &col) {
    uint16_t v = rd16(BDA_CURSOR + (page & 7) * 2u);
    col = v & 0xFF;
    row = v >> 8;
}

void cursor_set(uint8_t page, int row, int col) {
    wr16(BDA_CURSOR + (page & 7) * 2u, uint16_t((row & 0xFF) << 8 | (col & 0xFF)));
}

void pc_reset(uint8_t mode) {
    map_image();
    if (!pc.pristine)
        zero_image();
    pc.pristine = false;
    page_written(VIDEO, 0x10000);
    pc.image[BDA_MODE] = mode;
    wr16(BDA_COLUMNS, COLS);
    pc.image[BDA_PAGE] = 0;
    pc.attr = 0x07;
    blank_rows(0, ROWS - 1, 0x07);
    cursor_set(0, 0, 0);
    default_cursor_type();
}

uint8_t con_attr() { return pc.attr; }

void tty_put(uint8_t ch) {
    static const TeletypeOps ops = {
        [](int row, int col, uint8_t c) { wr16(cell_addr(row, col), uint16_t(pc.attr << 8 | c)); },
        scroll_up,
        mirror_bell,
    };
    int row, col;
    cursor_get(0, row, col);
    if (teletype_step(&row, &col, ch, &ops))
        cursor_set(0, row, col);
}

void tty_write(const char *bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != '\t') {
            dos_put(uint8_t(bytes[i]));
            continue;
        }
        int row, col;
        do {
            dos_put(' ');
            cursor_get(0, row, col);
        } while (col % 8 != 0);
    }
}

} // namespace host

using namespace host;

extern "C" {

FarPtr far_ptr(uint16_t seg, uint16_t off) { return FarPtr{seg, off}; }
FarPtr far_add(FarPtr p, uint16_t bytes) { return FarPtr{p.seg, uint16_t(p.off + bytes)}; }
uint8_t pc_peekb(FarPtr p) { return mem()[linear(p) & 0xFFFFF]; }
uint16_t pc_peekw(FarPtr p) { return uint16_t(pc_peekb(p) | pc_peekb(far_add(p, 1)) << 8); }
void pc_pokeb(FarPtr p, uint8_t value) {
    uint32_t a = linear(p) & 0xFFFFF;
    mem()[a] = value;
    touch(a);
}
void pc_pokew(FarPtr p, uint16_t value) {
    uint8_t *m = mem();
    uint32_t base = uint32_t(p.seg) << 4;
    uint32_t lo = (base + p.off) & 0xFFFFF, hi = (base + uint16_t(p.off + 1)) & 0xFFFFF; // the offset wraps in its segment
    m[lo] = uint8_t(value);
    m[hi] = uint8_t(value >> 8);
    touch(lo);
    touch(hi);
}

void pc_poke_text(FarPtr p, const char *text, uint8_t attribute) {
    std::size_t n = std::strlen(text);
    uint32_t at = linear(p);
    if (p.off + 2 * n > 0x10000 || at + 2 * n > MEM_SIZE) { // wraps: cell by cell
        for (std::size_t i = 0; i < n; ++i, p.off = uint16_t(p.off + 2))
            pc_pokew(p, uint16_t(attribute << 8 | uint8_t(text[i])));
        return;
    }
    uint8_t *cell = mem() + at;
    for (std::size_t i = 0; i < n; ++i) {
        cell[2 * i] = uint8_t(text[i]);
        cell[2 * i + 1] = attribute;
    }
    page_written(at, 2 * n);
}

TextInfo con_get_info(void) {
    return TextInfo{pc.attr, video_mode()};
}

void con_set_mode(uint16_t mode) {
    if (mode == video_mode())
        return;
    // A BIOS mode set clears the page and homes the cursors.
    redirected_before_clear();
    pc.image[BDA_MODE] = uint8_t(mode);
    pc.image[BDA_PAGE] = 0;
    for (uint8_t p = 0; p < 8; ++p)
        cursor_set(p, 0, 0);
    default_cursor_type();
    blank_rows(0, ROWS - 1, 0x07);
}

void con_set_attr(uint8_t a) {
    pc.attr = a;
}

void con_clear(void) {
    redirected_before_clear();
    blank_rows(0, ROWS - 1, pc.attr);
    cursor_set(0, 0, 0);
}

void con_clear_eol(void) {
    int row, col;
    cursor_get(0, row, col);
    if (row >= ROWS)
        return;
    for (int c = col; c < COLS; ++c)
        wr16(cell_addr(row, c), uint16_t(pc.attr << 8 | ' '));
}

void con_goto(int col, int row) {
    if (col < 1 || col > COLS || row < 1 || row > ROWS)
        return;
    cursor_set(0, row - 1, col - 1);
}

int con_where_x(void) {
    int row, col;
    cursor_get(0, row, col);
    return col + 1;
}

int con_where_y(void) {
    int row, col;
    cursor_get(0, row, col);
    return row + 1;
}

int con_printf(const char *format, ...) {
    char small[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0)
        return n;
    if (std::size_t(n) < sizeof small) {
        for (int i = 0; i < n; ++i)
            tty_put(uint8_t(small[i]));
        return n;
    }
    std::string big(std::size_t(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    for (int i = 0; i < n; ++i)
        tty_put(uint8_t(big[i]));
    return n;
}

void con_putc(int ch) {
    tty_put(uint8_t(ch));
}

VideoState pc_video_state(void) {
    return VideoState{video_mode(), active_page()};
}

void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    cursor_set(page, row, col);
}

FarPtr sys_get_vector(uint8_t n) {
    uint32_t a = uint32_t(n) * 4;
    return FarPtr{rd16(a + 2), rd16(a)};
}

} // extern "C"
