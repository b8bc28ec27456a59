#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/screen.h"
#include "setup/setup.h"

void setup_run(void) {
    setup_start();
    find_bbs_dir();
    run_wizard();
}

void run_wizard(void) {
    WizardTexts w;
    FILE *err = sys_stderr();
    int loop_done;

    memset(&w, 0, sizeof w);
    start_files(&w);
    write_driver_config(&w);
    backup_dial_script(&w);
    loop_done = 0;
    while (!loop_done) {
        write_dial_script(&w);
        show_panel(PANEL_PROMPT, "Test Configuration? ");
        if (!ask_yes_no()) {
            if (con_scripted())
                break;
            continue;
        }
        test_connection();
        fputs("\n\nSave this configuration? ", err);
        if (ask_yes_no())
            loop_done = 1;
        if (!loop_done) {
            fputs("\nTry script information again? ", err);
            if (!ask_yes_no())
                loop_done = 1;
        }
    }
    finish_script(&w);
}
