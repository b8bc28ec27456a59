/*
 * Carries one WizardTexts record through the whole dialogue. Every stage is checked and backed up
 * in table order, and an untested stage is written at once. The tested ones are then written and
 * tried in a loop until the user is done. The record's paths belong to whichever stage was set
 * last, so a later step must set them again. Nothing here returns to its caller: run_wizard ends
 * in finish_script, which ends in quit_program.
 */
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

void setup_run(void) {
    setup_start();
    find_bbs_dir();
    run_wizard();
}

/* Each stage's file is saved as the stage begins; the files the test tries
 * are written on each pass of its loop, the others once. */
void run_wizard(void) {
    WizardTexts w;
    FILE *err = sys_stderr();
    int i, loop_done;

    memset(&w, 0, sizeof w);
    start_files(&w);
    for (i = 0; i < STAGE_COUNT; ++i) {
        check_stage(&w, i, CHECK_AT_STAGE);
        backup_file(&w);
        if (!(file_stages[i].flags & STAGE_TESTED))
            write_stage(&w, i);
    }
    loop_done = 0;
    while (!loop_done) {
        for (i = 0; i < STAGE_COUNT; ++i)
            if (file_stages[i].flags & STAGE_TESTED)
                write_stage(&w, i);
        show_panel(PANEL_PROMPT, "Test Configuration? ");
        if (!ask_yes_no()) {
            // A No writes the tested files again; when con_scripted() holds, it goes on to
            // finish_script instead.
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

void finish_script(WizardTexts *w) {
    SetupState *s = &setup_state;
    int i;

    for (i = 0; i < STAGE_COUNT; ++i)
        if (file_stages[i].flags & STAGE_ECHO_OFF) {
            // w still names the last stage handled, so the paths are formed anew before the
            // rewrite.
            stage_paths(w, i);
            if (rewrite_echo_off(w) != 0)
                fail_program("Unable to update %s", w->file_path);
        }

    change_dir(s->start_dir);
    show_banner();
    show_panel(PANEL_PROMPT, "Configuration completed...");
    chime_rising();
    take_key();
    quit_program(0);
}
