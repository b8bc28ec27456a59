// Run with keys redirected from a file: writes to KEYS.OUT what
// con_key_ready and con_get_key give, until the keys run out and the
// platform ends the program.

#include <stdio.h>

#include "platform/platform.h"

int main(void) {
    FILE *out = sys_fopen("KEYS.OUT", "wt+");
    if (!out)
        return 1;
    for (;;) {
        int ready = con_key_ready();
        int key = con_get_key();
        fprintf(out, "%d:%d ", ready, key);
        fflush(out);
    }
}
