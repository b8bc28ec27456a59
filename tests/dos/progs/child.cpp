// Run by the platform checks: writes its command tail and environment to
// CHILD.TXT in the current directory, says so with a tab in the line, and
// ends with exit code 7.  tests/dos/host_child.cpp is its twin on the host.

#include <stdio.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"

int main(void) {
    FILE *f = sys_fopen("CHILD.TXT", "wt+");
    if (!f)
        return 1;
    uint16_t psp = own_segment();
    int n = far_read8(psp, 0x80);
    fprintf(f, "tail %d [", n);
    for (int i = 0; i < n; ++i)
        fprintf(f, "%c", far_read8(psp, uint16_t(0x81 + i)));
    fprintf(f, "]\n");
    char **env = sys_environ();
    for (int i = 0; env[i]; ++i)
        fprintf(f, "env %s\n", env[i]);
    fclose(f);
    fputs("child\tran\n", sys_stderr());
    return 7;
}
