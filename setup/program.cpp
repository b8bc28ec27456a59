/*
 * Holds the state of the run and its two ends. setup_start records the screen mode, colours,
 * environment and directory before the banner is drawn, and quit_program puts the screen and
 * directory back. fail_program leaves through it with code 1, so callers need no path after a
 * failure.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

SetupState setup_state;

void setup_start(void) {
    TextInfo info;
    char **env;
    int i = 0;

    info = con_get_info();
    setup_state.saved_mode = info.mode;
    setup_state.saved_attr = info.attribute;
    env = sys_environ();
    // Only pointers are kept; the closing null may land at index CHILD_ENV_MAX.
    while (env && env[i] && i < CHILD_ENV_MAX) {
        setup_state.child_env[i] = env[i];
        ++i;
    }
    setup_state.child_env[i] = 0;
    /* Read before the screen is touched, so that a refusal leaves it as
     * the operator had it. */
    if (current_dir(setup_state.start_dir) != 0) {
        fprintf(sys_stderr(), "lwsetup: the start directory is longer than %d characters\n", SYS_DIR_MAX);
        sys_exit(1);
    }
    screen_start();
    show_banner();
}

void join_path(char *out, unsigned size, const char *dir, const char *name) {
    snprintf(out, size, "%s\\%s", dir, name);
}

int current_dir(char *out) {
    // The X is overwritten: drive 2 gives C:\, and the directory follows from the fourth
    // character.
    strcpy(out, "X:\\");
    out[0] = (char)('A' + sys_get_drive());
    return sys_get_dir(0, out + 3);
}

// Capitalises the caller's own buffer, so path must be writable.
int change_dir(char *path) {
    char *p;
    for (p = path; *p; ++p)
        *p = upper(*p);
    if (path[0] && path[1] == ':') {
        // Selecting the drive already current changes nothing but returns the drive count.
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

void fail_program(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vshow_panel(PANEL_ATTENTION, format, ap);
    va_end(ap);
    // Quitting clears the screen, so the message waits for a key.
    take_key();
    quit_program(1);
}
