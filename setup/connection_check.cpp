/*
 * Tries the written configuration by running PPPD, then hands the packet driver's interrupt number
 * to TERMIN.COM. test_connection starts both through run_program and calls find_packet_driver
 * between them, after the first program has ended. The closing success message goes by PPPD's exit
 * code alone.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

// The program's path, at most eight words and the closing null.
#define ARG_TABLE 10

static const char packet_signature[8] = {'P', 'K', 'T', ' ', 'D', 'R', 'V', 'R'};

int run_program(const char *path, const char *tail) {
    char *argv[ARG_TABLE];
    char *copy = 0;
    char *p;
    int k = 1, r;

    argv[0] = (char *)path;
    if (tail) {
        copy = strdup(tail);
        if (!copy)
            return 255;
        argv[k++] = copy;
        for (p = copy; *p; ++p) {
            if (*p != ' ')
                continue;
            if (k == ARG_TABLE - 1) {
                /* more words than the table holds: not run at all */
                free(copy);
                return 255;
            }
            *p = 0;
            // The words point into copy, so it is freed only after the child has ended; two blanks
            // in a row give an empty word.
            argv[k++] = p + 1;
        }
    }
    argv[k] = 0;
    r = sys_spawn_wait(path, argv, setup_state.child_env);
    free(copy);
    // A result of -1 comes out as 255.
    return r & 0xFF;
}

uint8_t find_packet_driver(void) {
    unsigned n, i;
    for (n = 0x60; n <= 0x7F; ++n) {
        // The signature stands three bytes into the handler, after its opening jump: a handler at
        // 1234:0100 is compared from 1234:0103.
        FarPtr at = far_add(sys_get_vector((uint8_t)n), 3);
        for (i = 0; i < sizeof packet_signature; ++i)
            if (pc_peekb(far_add(at, (uint16_t)i)) != (uint8_t)packet_signature[i])
                break;
        if (i == sizeof packet_signature)
            return (uint8_t)n;
    }
    return 0x80;
}

void test_connection(void) {
    SetupState *s = &setup_state;
    FILE *err = sys_stderr();
    char path[sizeof s->bbs_dir + 20];
    int result;
    uint8_t n;

    join_path(path, sizeof path, s->bbs_dir, "EPPPDD.EXE");
    if (!file_exists(path))
        fail_program("%s not found!  Install PPPD first.", path);
    con_set_attr(s->saved_attr);
    con_clear();
    // The configuration names script.ini without a directory, so the BBS directory must be current
    // when PPPD runs.
    change_dir(s->bbs_dir);
    fputs("Dialing your provider...\n\n", err);
    result = run_program(path, 0);
    fprintf(err, "\n\nConnection test completed - PPPD returned %i.\n\n", result);
    n = find_packet_driver();
    join_path(path, sizeof path, s->bbs_dir, "TERMIN.COM");
    if (file_exists(path)) {
        char number[8];
        snprintf(number, sizeof number, "0x%02X", n);
        run_program(path, number);
    } else {
        show_panel(PANEL_ATTENTION, "%s not found!  Reinstall PPPD.", path);
        wait_key();
    }
    if (result == 0)
        fputs("\n\nConnection appears to have succeeded.", err);
}
