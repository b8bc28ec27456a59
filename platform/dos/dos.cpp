// DOS services: drives, directories, find-first, delete, rename, vectors,
// the environment and the end of the program.

#include <stdio.h>
#include <string.h>

#include "platform/dos/intr.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"

extern "C" int main(void);

namespace {

constexpr int ENV_MAX = 64;

char env_text[SYS_ENV_BLOCK];
char *env_list[ENV_MAX + 1];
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

// The environment block lies in its own segment; the strings are copied
// into the program's segment so that plain pointers reach them: those
// that fit a child's block, with room for the NUL that ends it.
void environment_start(void) {
    uint16_t env_seg = far_read16(own_segment(), 0x2C);
    int used = 0, count = 0;
    uint16_t off = 0;
    while (env_seg && count < ENV_MAX && off < 0x8000) {
        uint16_t len = 0;
        while (far_read8(env_seg, uint16_t(off + len)) != 0 && off + len < 0x8000)
            ++len;
        if (len == 0)
            break;
        if (used + len + 2 > SYS_ENV_BLOCK)
            break;
        for (uint16_t i = 0; i < len; ++i)
            env_text[used + i] = char(far_read8(env_seg, uint16_t(off + i)));
        env_text[used + len] = 0;
        env_list[count++] = env_text + used;
        used += len + 1;
        off = uint16_t(off + len + 1);
    }
    env_list[count] = nullptr;
}

void dos_start(void) {
    console_start();
    keys_start();
    environment_start();
    sys_exit(main());
}

char **sys_environ(void) { return env_list; }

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

FarPtr sys_get_vector(uint8_t n) {
    Regs r{};
    r.ax = uint16_t(0x3500 | n);
    int_21(&r);
    return FarPtr{r.es, r.bx};
}

#ifdef STACK_PROBE
// How deep the stack went: start.S filled it with the byte STACK_PROBE.
static void report_stack(void) {
    extern unsigned char __bss_end[], __stack_top[];
    const unsigned char *p = __bss_end;
    while (p < __stack_top && *p == STACK_PROBE)
        ++p;
    fprintf(sys_stderr(), "\r\nstack high-water mark %u of %u bytes\r\n", unsigned(__stack_top - p),
            unsigned(__stack_top - __bss_end));
}
#endif

void sys_exit(int code) {
#ifdef STACK_PROBE
    report_stack();
#endif
    files_close_all();
    Regs r{};
    r.ax = uint16_t(0x4C00 | (code & 0xFF));
    int_21(&r);
    for (;;) {
    }
}

} // extern "C"
