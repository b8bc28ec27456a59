/*
 * Settles which directory the BBS is in and leaves it in setup_state.bbs_dir. A start directory
 * with both NETWORK.EXE and CONFIG.DAT is taken unasked. Otherwise a guess fills the field, and
 * the answer stands only if NETWORK.EXE is there.
 */
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/setup.h"

void find_bbs_dir(void) {
    SetupState *s = &setup_state;
    char path[sizeof s->start_dir + 16];
    int found = 0;
    size_t n;

    join_path(path, sizeof path, s->start_dir, "NETWORK.EXE");
    if (file_exists(path)) {
        join_path(path, sizeof path, s->start_dir, "CONFIG.DAT");
        if (file_exists(path) && strlen(s->start_dir) < sizeof s->bbs_dir) {
            strcpy(s->bbs_dir, s->start_dir);
            return;
        }
    }

    // From D:\SETUP this tries D:\WWIV, then D:\BBS; when neither can be entered, D:\BBS still
    // fills the field.
    snprintf(s->bbs_dir, sizeof s->bbs_dir, "%c:\\WWIV", s->start_dir[0]);
    if (change_dir(s->bbs_dir) == 0)
        found = 1;
    if (!found) {
        snprintf(s->bbs_dir, sizeof s->bbs_dir, "%c:\\BBS", s->start_dir[0]);
        if (change_dir(s->bbs_dir) == 0)
            found = 1;
    }
    if (found) {
        join_path(path, sizeof path, s->bbs_dir, "NETWORK.EXE");
        if (!file_exists(path))
            s->bbs_dir[0] = 0;
    }
    // The probes above may have moved the current directory.
    change_dir(s->start_dir);

    show_panel(PANEL_PROMPT, "BBS path: ");
    edit_field(s->bbs_dir, s->bbs_dir, 40, 1 /* as typed */, FIELD_FG, FIELD_BG, 0 /* not masked */);
    if (!s->bbs_dir[0])
        fail_program("Installation aborted!");
    n = strlen(s->bbs_dir);
    if (s->bbs_dir[n - 1] == '\\')
        s->bbs_dir[n - 1] = 0;
    change_dir(s->bbs_dir);
    join_path(path, sizeof path, s->bbs_dir, "NETWORK.EXE");
    if (file_exists(path))
        return;
    show_panel(PANEL_ATTENTION, "%s not found!", path);
    take_key();
    fail_program("Install Lanternwick after WWIV and net36 are installed properly.");
}
