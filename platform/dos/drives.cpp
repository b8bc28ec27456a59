// Drives, directories and names through DOS: find-first, the lock,
// delete and rename.

#include <string.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

unsigned char find_area[64]; // disk transfer area for find-first

uint16_t near_address(const void *p) { return uint16_t(uint32_t(p)); }

int call_path(uint16_t ax, const char *path) {
    Regs r{};
    r.ax = ax;
    r.dx = near_address(path);
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? -1 : 0;
}

} // namespace

extern "C" {

int sys_get_drive(void) {
    Regs r{};
    r.ax = 0x1900;
    int_21(&r);
    return r.ax & 0xFF;
}

int sys_set_drive(int drive) {
    Regs r{};
    r.ax = 0x0E00;
    r.dx = uint16_t(drive & 0xFF);
    int_21(&r);
    return r.ax & 0xFF;
}

// DOS's buffer is documented as 64 bytes, but DOSBox keeps directories of
// up to 79 characters and writes them whole; one longer than the 64
// characters the program takes is refused.
int sys_get_dir(int drive, char *out) {
    char dir[80];
    Regs r{};
    r.ax = 0x4700;
    r.dx = uint16_t(drive & 0xFF);
    r.si = near_address(dir);
    int_21(&r);
    if ((r.flags & FLAG_CARRY) || strlen(dir) > SYS_DIR_MAX)
        return -1;
    strcpy(out, dir);
    return 0;
}

int sys_chdir(const char *path) { return call_path(0x3B00, path); }

// Find-first with its own transfer area: 0, or the DOS error code.
static int find(const char *path, unsigned attrs) {
    Regs r{};
    r.ax = 0x1A00;
    r.dx = near_address(find_area);
    int_21(&r);
    r = Regs{};
    r.ax = 0x4E00;
    r.cx = uint16_t(attrs);
    r.dx = near_address(path);
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? r.ax : 0;
}

int sys_find_first(const char *path, unsigned attrs) { return find(path, attrs) ? -1 : 0; }

// Only "file not found", "path not found" and "no more files" say the
// name is free; the attribute byte of the entry found is at offset 21.
int sys_file_state(const char *path) {
    int e = find(path, SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM | SYS_ATTR_DIRECTORY);
    if (e)
        return e == 2 || e == 3 || e == 18 ? 0 : -1;
    return find_area[21] & (SYS_ATTR_DIRECTORY | SYS_ATTR_READONLY) ? -1 : 1;
}

// A lock on one byte far past the end of the file, which no reader of it
// meets, on a handle the children do not inherit (3D80h).  SHARE, or the
// redirector of a network drive, refuses the same lock to another program
// until this one ends; without them DOS has no lock, and 5Ch fails with
// another error than a lock or sharing violation.
int sys_lock_file(const char *path, char *, unsigned) {
    Regs r{};
    r.ax = 0x3D80;
    r.dx = near_address(path);
    int_21(&r);
    if (r.flags & FLAG_CARRY)
        return 0;
    // 3Dh kept CX, SI and DI at 0: the byte at 7FFF0000h, length 0:1.
    r.bx = r.ax;
    r.ax = 0x5C00;
    r.cx = 0x7FFF;
    r.dx = 0;
    r.di = 1;
    int_21(&r);
    return (r.flags & FLAG_CARRY) && (r.ax == 0x20 || r.ax == 0x21) ? 1 : 0;
}

int sys_remove_leftover(const char *path) {
    int state = sys_file_state(path);
    return state > 0 ? sys_remove(path) : state;
}

int sys_remove(const char *path) { return call_path(0x4100, path); }

// DOS itself refuses a rename onto an existing name; the check here also
// covers a hidden or system file there, which find-first would not show.
int sys_rename(const char *old_path, const char *new_path) {
    Regs r{};
    r.ax = 0x4300;
    r.dx = near_address(new_path);
    int_21(&r);
    if (!(r.flags & FLAG_CARRY))
        return -1;
    r = Regs{};
    r.ax = 0x5600;
    r.dx = near_address(old_path);
    r.di = near_address(new_path);
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? -1 : 0;
}

// DOS has no rename that replaces: the old file goes first.  A break
// between the two leaves the new file whole under old_path.
int sys_replace(const char *old_path, const char *new_path) {
    call_path(0x4100, new_path);
    Regs r{};
    r.ax = 0x5600;
    r.dx = near_address(old_path);
    r.di = near_address(new_path);
    int_21(&r);
    return (r.flags & FLAG_CARRY) ? -1 : 0;
}

} // extern "C"
