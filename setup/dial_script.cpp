#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

void backup_dial_script(WizardTexts *w) {
    join_path(w->file_path, sizeof w->file_path, setup_state.bbs_dir, "SCRIPT.INI");
    join_path(w->backup_path, sizeof w->backup_path, setup_state.bbs_dir, "SCRIPT.BAK");
    /* A script restored from PPPDRC.TMP was not there when the run began,
     * so the backup from before that run stays. */
    if (!w->script_restored)
        backup_file(w->file_path, w->backup_path);
}

void write_dial_script(WizardTexts *w) {
    open_output(w);
    fputs("ECHO ON"
          "\nABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'"
          "\nABORT 'NO CARRIER' ABORT RING"
          "\nREPORT CONNECT"
          "\nTIMEOUT 10",
          w->out_file);

    ask_word(w, "\n'' ", "Modem Init String 1:", "AT&F", 20, FIELD_UPPER, WORD_COMMAND);
    ask_word(w, "\nOK ", "Modem Init String 2:", "AT&C1&D2&Q6\\\\N3S0=0S95=47W1", 40, FIELD_UPPER,
             WORD_COMMAND | WORD_IF_GIVEN);
    ask_field(w, w->answer, "ISP Telephone Number :", "5551212", 25, FIELD_PLAIN);
    /* The number is one word with the dial command. */
    strcpy(w->response, "ATDT");
    strcat(w->response, w->answer);
    put_word(w->out_file, "\nOK ", w->response, WORD_COMMAND);
    fputs("\nTIMEOUT 60\nCONNECT \\c", w->out_file);

    if (ask_word(w, "\n", "Login Prompt for Scripting :", "ogin:", 15, FIELD_PLAIN, WORD_EXPECT | WORD_IF_GIVEN)) {
        ask_word(w, " ", "Userid at Login:", 0, 20, FIELD_PLAIN, WORD_SEND);
        if (ask_word(w, "\n", "Password Prompt for Scripting :", "assword:", 20, FIELD_PLAIN,
                     WORD_EXPECT | WORD_IF_GIVEN))
            ask_word(w, " ", "Password at Login:", 0, 20, FIELD_MASKED, WORD_SEND);
        /* The list of pairs ends at the first prompt left empty. */
        while (ask_word(w, "\n", "Additional Script Prompt :", 0, 35, FIELD_PLAIN, WORD_EXPECT | WORD_IF_GIVEN))
            ask_word(w, " ", "Response String :", 0, 35, FIELD_PLAIN, WORD_SEND);
    }
    close_output(w);

    show_panel(PANEL_ATTENTION, "Created %s", w->file_path);
    wait_key();
}

void finish_script(WizardTexts *w) {
    SetupState *s = &setup_state;
    char line[80];
    FILE *in;
    int failed;

    in = sys_fopen(w->file_path, "rt");
    if (!in)
        fail_program("Unable to update %s", w->file_path);
    if (open_temp(w) != 0) {
        fclose(in);
        fail_program("Unable to update %s", w->file_path);
    }
    while (fgets(line, sizeof line, in)) {
        if (same_text_nocase(line, "ECHO ON", 7))
            fputs("ECHO OFF\n", w->out_file);
        else
            fputs(line, w->out_file);
    }
    failed = ferror(in) != 0;
    fclose(in);
    if (place_output(w, failed) != 0)
        fail_program("Unable to update %s", w->file_path);

    change_dir(s->start_dir);
    show_banner();
    show_panel(PANEL_PROMPT, "Configuration completed...");
    chime_rising();
    wait_key();
    quit_program(0);
}
