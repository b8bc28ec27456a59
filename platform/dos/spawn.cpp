// Child programs through the DOS loader (INT 21h 4B00h): an environment
// block built from envp, a command tail from argv, the exit code from 4Dh.

#include <string.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

namespace {

alignas(16) char env_block[SYS_ENV_BLOCK];
char tail[128];                      // count, text, CR
unsigned char blank_fcb[37] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The strings of envp one after another, each ended by NUL, the block
// ended by one more NUL.  False when they do not fit.
bool build_environment(char *const envp[]) {
    int used = 0;
    for (int i = 0; envp && envp[i]; ++i) {
        int len = int(strlen(envp[i]));
        if (used + len + 2 > SYS_ENV_BLOCK)
            return false;
        memcpy(env_block + used, envp[i], size_t(len) + 1);
        used += len + 1;
    }
    if (used == 0)
        env_block[used++] = 0;
    env_block[used] = 0;
    return true;
}

// " arg1 arg2 ..." as DOS hands it to a program: the leading blank is the
// one that separated the arguments from the program's name.
bool build_tail(const char *path, char *const argv[]) {
    int len = 0;
    char *text = tail + 1;
    for (int i = 1; argv && argv[i]; ++i) {
        int n = int(strlen(argv[i]));
        if (len + 1 + n > 126)
            return false;
        text[len++] = ' ';
        memcpy(text + len, argv[i], size_t(n));
        len += n;
    }
    if (int(strlen(path)) + len > 127)
        return false;
    tail[0] = char(len);
    text[len] = '\r';
    return true;
}

} // namespace

extern "C" int sys_spawn_wait(const char *path, char *const argv[], char *const envp[]) {
    if (!build_environment(envp) || !build_tail(path, argv))
        return -1;
    uint16_t seg = own_segment();
    ExecBlock block{};
    block.env_seg = segment_of(env_block);
    block.tail_off = uint16_t(uint32_t(tail));
    block.tail_seg = seg;
    block.fcb1_off = uint16_t(uint32_t(blank_fcb));
    block.fcb1_seg = seg;
    block.fcb2_off = uint16_t(uint32_t(blank_fcb));
    block.fcb2_seg = seg;
    if (dos_exec(path, &block) < 0)
        return -1;
    Regs r{};
    r.ax = 0x4D00;
    int_21(&r);
    return r.ax & 0xFF;
}
