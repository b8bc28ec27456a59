/* What every stage does with its file.  The file in effect keeps its name
 * until its replacement is whole: the backup is a copy, and the new file
 * is written under the temporary name, committed, named PPPDRC.NEW or
 * SCRIPT.NEW, and only then takes its own name.  A run cut short leaves a
 * temporary, which never counts, or a committed .NEW, which the next run
 * puts in place when the name it was for is free. */
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

static const char *const stage_names[STAGE_COUNT][3] = {
    {"PPPDRC.CFG", "PPPDRC.BAK", "PPPDRC.NEW"},
    {"SCRIPT.INI", "SCRIPT.BAK", "SCRIPT.NEW"},
};

int file_exists(const char *path) { return sys_find_first(path, SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM) == 0; }

static const char cannot_change[] = "Unable to change %s";

/* 1 when a file that can go stands at the name, 0 when none does; the run
 * ends with `message` at anything else, a failed lookup included. */
static int check_name(const char *path, const char *message) {
    int state = sys_file_state(path);
    if (state < 0)
        fail_program(message, path);
    return state;
}

void check_stage(WizardTexts *w, int stage, int recover) {
    const char *bbs = setup_state.bbs_dir;
    join_path(w->file_path, sizeof w->file_path, bbs, stage_names[stage][0]);
    join_path(w->backup_path, sizeof w->backup_path, bbs, stage_names[stage][1]);
    join_path(w->new_path, sizeof w->new_path, bbs, stage_names[stage][2]);
    join_path(w->temp_path, sizeof w->temp_path, bbs, "PPPDRC.TMP");
    check_name(w->backup_path, "Unable to save current file as %s");
    check_name(w->temp_path, cannot_change);
    w->file_existed = check_name(w->file_path, "Unable to create %s");
    if (check_name(w->new_path, cannot_change) && recover) {
        if ((w->file_existed ? sys_remove(w->new_path) : sys_rename(w->new_path, w->file_path)) != 0)
            fail_program(cannot_change, w->new_path);
        w->file_existed = 1;
    }
}

void start_files(WizardTexts *w) {
    int i;
    /* NETWORK.EXE stands there for the whole run. */
    join_path(w->file_path, sizeof w->file_path, setup_state.bbs_dir, "NETWORK.EXE");
    if (sys_lock_file(w->file_path) != 0)
        fail_program("Another run is at work in %s", setup_state.bbs_dir);
    /* Every name checked before the first change, then the recovery. */
    for (i = 0; i < 2 * STAGE_COUNT; ++i)
        check_stage(w, i % STAGE_COUNT, i >= STAGE_COUNT);
}

/* A new temporary: a leftover goes first, and the new one is created,
 * never opened over whatever may stand there by then. */
static FILE *create_temp(WizardTexts *w, const char *mode) {
    if (check_name(w->temp_path, cannot_change) && sys_remove(w->temp_path) != 0)
        fail_program(cannot_change, w->temp_path);
    return w->out_file = sys_fopen(w->temp_path, mode);
}

/* Closes the temporary: 0 when it and everything written to it reached
 * the disk. */
static int close_temp(WizardTexts *w, int failed) {
    FILE *f = w->out_file;
    w->out_file = 0;
    failed |= ferror(f);
    failed |= fclose(f);
    return failed ? -1 : 0;
}

/* Copies `from` byte for byte into a new, committed temporary.  With
 * `echo_off`, a line that is ECHO ON in any case, alone up to its CR, LF
 * or the end of the file, becomes ECHO OFF; its bytes are held back only
 * while the line can still be that.  0, or -1. */
static int copy_to_temp(WizardTexts *w, const char *from, int echo_off) {
    static const char echo_on[] = "ECHO ON";
    char held[8];
    unsigned n = 0, i;
    int line_start = 1, c, failed;
    FILE *in = sys_fopen(from, "rb");
    FILE *out;

    if (!in)
        return -1;
    out = create_temp(w, "wbx");
    if (!out) {
        fclose(in);
        return -1;
    }
    do {
        c = fgetc(in);
        if (c != '\r' && c != '\n' && c != EOF) {
            held[n] = (char)c;
            if (line_start && echo_off && n < 7 && upper((char)c) == echo_on[n]) {
                ++n;
                continue;
            }
        } else if (n == 7) {
            fputs("ECHO OFF", out);
            n = 0;
        }
        for (i = 0; i < n; ++i)
            fputc(held[i], out);
        n = 0;
        if (c != EOF)
            fputc(c, out);
        line_start = c == '\r' || c == '\n';
    } while (c != EOF);
    failed = ferror(in) != 0;
    fclose(in);
    return close_temp(w, failed);
}

/* The committed temporary takes the name only a committed file has, then
 * its own: over the old file, or only where none has come meanwhile. */
static int place_temp(WizardTexts *w) {
    if (sys_rename(w->temp_path, w->new_path) != 0)
        return -1;
    if ((w->file_existed ? sys_replace : sys_rename)(w->new_path, w->file_path) != 0)
        return -1;
    w->file_existed = 1;
    return 0;
}

void backup_file(WizardTexts *w) {
    if (!w->file_existed)
        return;
    if (copy_to_temp(w, w->file_path, 0) != 0 || sys_replace(w->temp_path, w->backup_path) != 0) {
        sys_remove(w->temp_path);
        fail_program("Unable to save current file as %s", w->backup_path);
    }
    show_panel(PANEL_ATTENTION, "Current file saved as %s", w->backup_path);
    wait_key();
}

void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t flags) {
    show_panel(PANEL_PROMPT, "%s", prompt);
    strcpy(w->default_text, default_text ? default_text : "");
    edit_field(target, w->default_text, max_len, flags & FIELD_UPPER ? KEEP_ESCAPED : 1, FIELD_FG, FIELD_BG,
               (flags & FIELD_MASKED) != 0);
}

/* `result` 0: the committed temporary takes its name.  Otherwise, or when
 * it cannot, the temporary goes: never in place, so never anything but a
 * fragment. */
static int put_in_place(WizardTexts *w, int result) {
    if (result != 0 || place_temp(w) != 0) {
        sys_remove(w->temp_path);
        return -1;
    }
    return 0;
}

int place_output(WizardTexts *w, int failed) { return put_in_place(w, close_temp(w, failed)); }

void open_output(WizardTexts *w) {
    if (!create_temp(w, "wx"))
        fail_program("Unable to create %s", w->file_path);
}

void close_output(WizardTexts *w) {
    if (place_output(w, 0) != 0)
        fail_program("Unable to write %s", w->file_path);
}

int rewrite_echo_off(WizardTexts *w) { return put_in_place(w, copy_to_temp(w, w->file_path, 1)); }
