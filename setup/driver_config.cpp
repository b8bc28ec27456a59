/*
 * Asks for the serial port, login, name servers and packet size, and writes each answer to the
 * driver's file as it is given. The stage is checked first, because that forms the paths the
 * backup and the closing notice use. Each piece after the first brings its own line break in
 * front.
 */
#include <stdio.h>
#include <string.h>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

/* A placeholder the operator is expected to replace with the provider's. */
static const char default_name_server[] = "0.0.0.0";

void write_driver_config(WizardTexts *w) {
    check_stage(w, STAGE_CONFIG, 0);
    backup_file(w);
    open_output(w);

    ask_field(w, w->answer, "Communications Port [0 if nonstandard] :", "1", 1, FIELD_PLAIN);
    // 0 gives "base 0x3f8" and "irq 4" on two lines; 1 gives COM1.
    if (w->answer[0] == '0') {
        ask_word(w, "base ", "Port Address [e.g. 0x2e8] :", "0x3f8", 5, FIELD_PLAIN, WORD_VALUE | WORD_NUMBER);
        ask_word(w, "\nirq ", "IRQ :", "4", 2, FIELD_PLAIN, WORD_VALUE | WORD_NUMBER);
    } else {
        put_word(w->out_file, "COM", w->answer, WORD_VALUE_PART);
    }
    ask_word(w, "\n", "Port Speed [e.g. 115200, 57600, etc.] :", "57600", 6, FIELD_PLAIN, WORD_VALUE_PART | WORD_NUMBER);
    // Written raw, since put_word would escape these quotes.
    fputs("\nmodem\ncrtscts\nasyncmap 0\nconnect \"chat -f script.ini\"", w->out_file);
    if (ask_word(w, "\nuser ", "User Name for PAP/CHAP [Enter if none] :", 0, 20, FIELD_PLAIN,
                 WORD_VALUE | WORD_IF_GIVEN))
        ask_word(w, "\npasswd ", "Password for PAP/CHAP :", 0, 20, FIELD_MASKED, WORD_VALUE);
    if (ask_word(w, "\nnamsrv ", "IP Address for DNS (required for BOOTP) :", default_name_server, 15, FIELD_PLAIN,
                 WORD_VALUE | WORD_IF_GIVEN))
        ask_word(w, "\nnamsrv ", "Secondary DNS IP Address [Enter for none] :", 0, 15, FIELD_PLAIN,
                 WORD_VALUE | WORD_IF_GIVEN);
    ask_word(w, "\nmru ", "Maximum Receive Unit [max 1500] :", "296", 4, FIELD_PLAIN, WORD_VALUE_PART | WORD_NUMBER);
    close_output(w);

    show_panel(PANEL_ATTENTION, "Created %s", w->file_path);
    wait_key();
}
