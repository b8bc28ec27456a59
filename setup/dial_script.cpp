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
    FILE *f;
    int prompts_done;

    open_output(w);
    f = w->out_file;
    fputs("ECHO ON", f);
    fputs("\nABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'", f);
    fputs("\nABORT 'NO CARRIER' ABORT RING", f);
    fputs("\nREPORT CONNECT", f);
    fputs("\nTIMEOUT 10", f);

    ask_field(w, w->answer, "Modem Init String 1:", "AT&F", 20, FIELD_UPPER);
    fprintf(f, "\n'' %s", w->answer);
    ask_field(w, w->answer, "Modem Init String 2:", "AT&C1&D2&Q6\\\\N3S0=0S95=47W1", 40, FIELD_UPPER);
    if (w->answer[0])
        fprintf(f, "\nOK %s", w->answer);
    ask_field(w, w->answer, "ISP Telephone Number :", "5551212", 25, FIELD_PLAIN);
    fprintf(f, "\nOK ATDT%s", w->answer);
    fputs("\nTIMEOUT 60", f);
    fputs("\nCONNECT ", f);
    fputs("\\", f);
    fputs("c", f);

    ask_field(w, w->answer, "Login Prompt for Scripting :", "ogin:", 15, FIELD_PLAIN);
    if (w->answer[0]) {
        fprintf(f, "\n%s", w->answer);
        ask_field(w, w->answer, "Userid at Login:", 0, 20, FIELD_PLAIN);
        fprintf(f, " %s", w->answer);
        ask_field(w, w->answer, "Password Prompt for Scripting :", "assword:", 20, FIELD_PLAIN);
        if (w->answer[0]) {
            fprintf(f, "\n%s", w->answer);
            ask_field(w, w->answer, "Password at Login:", 0, 20, FIELD_MASKED);
            fprintf(f, " %s", w->answer);
        }
        prompts_done = 0;
        while (!prompts_done) {
            ask_field(w, w->answer, "Additional Script Prompt :", 0, 35, FIELD_PLAIN);
            if (!w->answer[0]) {
                prompts_done = 1;
            } else {
                ask_field(w, w->response, "Response String :", 0, 35, FIELD_PLAIN);
                fprintf(f, "\n%s %s", w->answer, w->response);
            }
        }
    }
    close_output(w);

    show_panel(PANEL_ATTENTION, "Created %s", w->file_path);
    wait_key();
}

void finish_script(WizardTexts *w) {
    SetupState *s = &setup_state;

    if (rewrite_echo_off(w) != 0)
        fail_program("Unable to update %s", w->file_path);

    change_dir(s->start_dir);
    show_banner();
    show_panel(PANEL_PROMPT, "Configuration completed...");
    chime_rising();
    wait_key();
    quit_program(0);
}
