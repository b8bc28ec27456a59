/* What every stage does with its file: asks whether one is there, keeps
 * the old one as its backup, asks the questions, and writes the new one
 * under the temporary name before it takes its own. */
#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

int file_exists(const char *path) { return sys_find_first(path, SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM) == 0; }

void backup_file(const char *file_path, const char *backup_path) {
    if (!file_exists(file_path))
        return;
    /* Never go on to empty the current file without a copy of it. */
    if (file_exists(backup_path) && sys_remove(backup_path) != 0)
        fail_program("Unable to save current file as %s", backup_path);
    if (sys_rename(file_path, backup_path) != 0)
        fail_program("Unable to save current file as %s", backup_path);
    show_panel(PANEL_ATTENTION, "Current file saved as %s", backup_path);
    wait_key();
}

void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t flags) {
    show_panel(PANEL_PROMPT, "%s", prompt);
    strcpy(w->default_text, default_text ? default_text : "");
    edit_field(target, w->default_text, max_len, !(flags & FIELD_UPPER), FIELD_FG, FIELD_BG,
               (flags & FIELD_MASKED) != 0);
}

/* A directory at the name: DOS would refuse to create the file there, so
 * the operator is told before the questions, not after them. */
static int directory_at(const char *path) {
    return !file_exists(path) && sys_find_first(path, SYS_ATTR_DIRECTORY | SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM) == 0;
}

/* On DOS, a run cut between the two steps of sys_replace while the echo
 * was turned off leaves no SCRIPT.INI and its finished script, whole, as
 * the temporary: the rewrite deletes SCRIPT.INI only once the temporary is
 * committed, and only that rewrite begins with ECHO OFF.  The script takes
 * its name again: 1, or -1 when it cannot; 0 for any other leftover. */
static int restore_finished_script(WizardTexts *w) {
    char script_path[101];
    char line[10];
    FILE *f;
    int finished;

    join_path(script_path, sizeof script_path, setup_state.bbs_dir, "SCRIPT.INI");
    if (file_exists(script_path))
        return 0;
    f = sys_fopen(w->temp_path, "rt");
    if (!f)
        return 0;
    finished = fgets(line, sizeof line, f) != 0 && strcmp(line, "ECHO OFF\n") == 0;
    fclose(f);
    if (!finished)
        return 0;
    if (sys_rename(w->temp_path, script_path) != 0)
        return -1;
    w->script_restored = 1;
    return 1;
}

int open_temp(WizardTexts *w) {
    join_path(w->temp_path, sizeof w->temp_path, setup_state.bbs_dir, "PPPDRC.TMP");
    /* Any other leftover was never put in place, so the files its run
     * began with still stand at their names or as their backups. */
    if (file_exists(w->temp_path)) {
        int restored = restore_finished_script(w);
        if (restored < 0)
            return -1;
        if (restored == 0)
            sys_remove(w->temp_path);
    }
    w->out_file = sys_fopen(w->temp_path, "wt+");
    return w->out_file ? 0 : -1;
}

int place_output(WizardTexts *w, int failed) {
    if (ferror(w->out_file))
        failed = 1;
    if (fclose(w->out_file) != 0)
        failed = 1;
    w->out_file = 0;
    if (failed) {
        /* Never in place, so never anything but a fragment. */
        sys_remove(w->temp_path);
        return -1;
    }
    /* A failed replace keeps the temporary: where the system has no
     * replacing rename, the old file may already be gone. */
    return sys_replace(w->temp_path, w->file_path);
}

void open_output(WizardTexts *w) {
    if (directory_at(w->file_path) || open_temp(w) != 0)
        fail_program("Unable to create %s", w->file_path);
}

void close_output(WizardTexts *w) {
    if (place_output(w, 0) != 0)
        fail_program("Unable to write %s", w->file_path);
}
