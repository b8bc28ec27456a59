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
    wait_key();
}

void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t keep_case, uint8_t masked) {
    show_panel(0, "%s", prompt);
    strcpy(w->default_text, default_text ? default_text : "");
    edit_field(target, w->default_text, max_len, keep_case, 15, 1, masked);
}

void open_output(WizardTexts *w) {
    w->out_file = sys_fopen(w->file_path, "wt+");
    if (!w->out_file)
        fail_program("Unable to create %s", w->file_path);
}

void close_output(WizardTexts *w) {
    int failed = ferror(w->out_file) != 0;
    if (fclose(w->out_file) != 0)
        failed = 1;
    w->out_file = 0;
    if (failed)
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
    wait_key();
}
