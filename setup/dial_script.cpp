#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

void backup_dial_script(WizardTexts *w) {
    check_stage(w, STAGE_SCRIPT, 0);
    backup_file(w);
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

/* w still holds the paths of the dial script's stage: a stage run after
 * that one would have to form them again with check_stage. */
void finish_script(WizardTexts *w) {
    SetupState *s = &setup_state;

    if (rewrite_echo_off(w) != 0)
        fail_program("Unable to update %s", w->file_path);

    change_dir(s->start_dir);
    show_banner();
    show_panel(PANEL_PROMPT, "Configuration completed...");
    chime_rising();
    take_key();
    quit_program(0);
}
