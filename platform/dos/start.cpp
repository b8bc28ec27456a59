// The program's side of the start and the end: the environment, main,
// and the exit through DOS with every stream closed.

#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"

extern "C" int main(void);

namespace {

constexpr int ENV_MAX = 64;

char env_text[SYS_ENV_BLOCK];
char *env_list[ENV_MAX + 1];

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
