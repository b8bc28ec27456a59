#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

/* A placeholder the operator is expected to replace with the provider's. */
static const char default_name_server[] = "0.0.0.0";

void write_driver_config(WizardTexts *w) {
    FILE *f;

    check_stage(w, STAGE_CONFIG, 0);
    backup_file(w);
    open_output(w);
    f = w->out_file;

    ask_field(w, w->answer, "Communications Port [0 if nonstandard] :", "1", 1, FIELD_PLAIN);
    if (w->answer[0] == '0') {
        ask_field(w, w->answer, "Port Address [e.g. 0x2e8] :", "0x3f8", 5, FIELD_PLAIN);
        fprintf(f, "base %s", w->answer);
        ask_field(w, w->answer, "IRQ :", "4", 1, FIELD_PLAIN);
        fprintf(f, "\nirq %s", w->answer);
    } else {
        fprintf(f, "COM%s", w->answer);
    }
    ask_field(w, w->answer, "Port Speed [e.g. 115200, 57600, etc.] :", "57600", 6, FIELD_PLAIN);
    fprintf(f, "\n%s", w->answer);
    fputs("\nmodem", f);
    fputs("\ncrtscts", f);
    fputs("\nasyncmap 0", f);
    fputs("\nconnect \"chat -f script.ini\"", f);
    ask_field(w, w->answer, "User Name for PAP/CHAP [Enter if none] :", 0, 20, FIELD_PLAIN);
    if (w->answer[0]) {
        fprintf(f, "\nuser %s", w->answer);
        ask_field(w, w->answer, "Password for PAP/CHAP :", 0, 20, FIELD_MASKED);
        fprintf(f, "\npasswd %s", w->answer);
    }
    ask_field(w, w->answer, "IP Address for DNS (required for BOOTP) :", default_name_server, 15, FIELD_PLAIN);
    if (w->answer[0]) {
        fprintf(f, "\nnamsrv %s", w->answer);
        ask_field(w, w->answer, "Secondary DNS IP Address [Enter for none] :", 0, 15, FIELD_PLAIN);
        if (w->answer[0])
            fprintf(f, "\nnamsrv %s", w->answer);
    }
    ask_field(w, w->answer, "Maximum Receive Unit [max 1500] :", "296", 4, FIELD_PLAIN);
    fprintf(f, "\nmru %s", w->answer);
    close_output(w);

    show_panel(PANEL_ATTENTION, "Created %s", w->file_path);
    wait_key();
}
