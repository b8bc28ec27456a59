#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

SetupState setup_state;

static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

int same_text_nocase(const char *a, const char *b, unsigned n) {
    unsigned i;
    for (i = 0; i < n; ++i) {
        if (upper(a[i]) != upper(b[i]))
            return 0;
        if (!a[i])
            break;
    }
    return 1;
}

void join_path(char *out, unsigned size, const char *dir, const char *name) {
    snprintf(out, size, "%s\\%s", dir, name);
}

void current_dir(char *out) {
    strcpy(out, "X:\\");
    out[0] = (char)('A' + sys_get_drive());
    sys_get_dir(0, out + 3);
}

int change_dir(char *path) {
    char *p;
    for (p = path; *p; ++p)
        *p = upper(*p);
    if (path[0] && path[1] == ':') {
        int drives = sys_set_drive(sys_get_drive());
        int drive = (int)(signed char)path[0] - 'A';
        if (drive < 0 || drive >= drives)
            return -1;
        sys_set_drive(drive);
    }
    return sys_chdir(path) == 0 ? 0 : -1;
}

void quit_program(uint16_t code) {
    con_set_mode(setup_state.saved_mode);
    con_set_attr(setup_state.saved_attr);
    con_clear();
    change_dir(setup_state.start_dir);
    sys_exit(code);
}

void fail_program(const char *format, const char *arg) {
    show_panel(1, format, arg);
    wait_key();
    quit_program(1);
}
