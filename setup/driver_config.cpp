#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

/* A placeholder the operator is expected to replace with the provider's. */
static const char default_name_server[] = "0.0.0.0";

void backup_file(const char *file_path, const char *backup_path) {
    if (!file_exists(file_path))
        return;
    /* Never go on to empty the current file without a copy of it. */
    if (file_exists(backup_path) && sys_remove(backup_path) != 0)
        fail_program("Unable to save current file as %s", backup_path);
    if (sys_rename(file_path, backup_path) != 0)
        fail_program("Unable to save current file as %s", backup_path);
    show_panel(1, "Current file saved as %s", backup_path);
    con_get_key();
}

void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t keep_case, uint8_t masked) {
    show_panel(0, "%s", prompt);
    strcpy(w->default_text, default_text ? default_text : "");
    edit_field(target, w->default_text, max_len, keep_case, 15, 1, masked);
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

void write_driver_config(WizardTexts *w) {
    const char *bbs = setup_state.bbs_dir;
    FILE *f;

    join_path(w->file_path, sizeof w->file_path, bbs, "PPPDRC.CFG");
    join_path(w->backup_path, sizeof w->backup_path, bbs, "PPPDRC.BAK");
    backup_file(w->file_path, w->backup_path);
    open_output(w);
    f = w->out_file;

    ask_field(w, w->answer, "Communications Port [0 if nonstandard] :", "1", 1, 1, 0);
    if (w->answer[0] == '0') {
        ask_field(w, w->answer, "Port Address [e.g. 0x2e8] :", "0x3f8", 5, 1, 0);
        fprintf(f, "base %s", w->answer);
        ask_field(w, w->answer, "IRQ :", "4", 1, 1, 0);
        fprintf(f, "\nirq %s", w->answer);
    } else {
        fprintf(f, "COM%s", w->answer);
    }
    ask_field(w, w->answer, "Port Speed [e.g. 115200, 57600, etc.] :", "57600", 6, 1, 0);
    fprintf(f, "\n%s", w->answer);
    fputs("\nmodem", f);
    fputs("\ncrtscts", f);
    fputs("\nasyncmap 0", f);
    fputs("\nconnect \"chat -f script.ini\"", f);
    ask_field(w, w->answer, "User Name for PAP/CHAP [Enter if none] :", 0, 20, 1, 0);
    if (w->answer[0]) {
        fprintf(f, "\nuser %s", w->answer);
        ask_field(w, w->answer, "Password for PAP/CHAP :", 0, 20, 1, 1);
        fprintf(f, "\npasswd %s", w->answer);
    }
    ask_field(w, w->answer, "IP Address for DNS (required for BOOTP) :", default_name_server, 15, 1, 0);
    if (w->answer[0]) {
        fprintf(f, "\nnamsrv %s", w->answer);
        ask_field(w, w->answer, "Secondary DNS IP Address [Enter for none] :", 0, 15, 1, 0);
        if (w->answer[0])
            fprintf(f, "\nnamsrv %s", w->answer);
    }
    ask_field(w, w->answer, "Maximum Receive Unit [max 1500] :", "296", 4, 1, 0);
    fprintf(f, "\nmru %s", w->answer);
    close_output(w);

    show_panel(1, "Created %s", w->file_path);
    con_get_key();
}
