/* What every stage does with its file, from the table of the stages and
 * the rows of their questions.  The file in effect keeps its name
 * until its replacement is whole: the backup is a copy, and the new file
 * is written under the temporary name, committed, named PPPDRC.NEW or
 * SCRIPT.NEW, and only then takes its own name.  A run cut short leaves a
 * temporary, which never counts, or a committed .NEW, which the next run
 * puts in place when the name it was for is free; a run that fails takes
 * its .NEW away itself. */
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "setup/questions.h"
#include "setup/setup.h"

const FileStage file_stages[] = {
    {"PPPDRC.CFG", "PPPDRC.BAK", "PPPDRC.NEW", config_questions, sizeof config_questions / sizeof(Question), 0},
    {"SCRIPT.INI", "SCRIPT.BAK", "SCRIPT.NEW", script_questions, sizeof script_questions / sizeof(Question),
     STAGE_TESTED | STAGE_ECHO_OFF},
};
/* The one temporary every stage writes through, so that a run cut short
 * leaves at most one. */
static const char temp_name[] = "PPPDRC.TMP";

int file_exists(const char *path) { return sys_find_first(path, SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM) == 0; }

static const char cannot_change[] = "Unable to change %s";
static const char cannot_save[] = "Unable to save current file as %s";
static const char cannot_create[] = "Unable to create %s";

/* 1 when a file that can go stands at the name, 0 when none does; the run
 * ends with `message` at anything else, a failed lookup included, and at
 * any file when `must_be_free`. */
static int check_name(const char *path, const char *message, int must_be_free) {
    int state = sys_file_state(path);
    if (state < 0 || (state && must_be_free))
        fail_program(message, path);
    return state;
}

void stage_paths(WizardTexts *w, int stage) {
    const char *bbs = setup_state.bbs_dir;
    const FileStage *s = &file_stages[stage];
    w->stage = stage;
    join_path(w->file_path, sizeof w->file_path, bbs, s->file);
    join_path(w->backup_path, sizeof w->backup_path, bbs, s->backup);
    join_path(w->new_path, sizeof w->new_path, bbs, s->committed);
    join_path(w->temp_path, sizeof w->temp_path, bbs, temp_name);
}

void check_stage(WizardTexts *w, int stage, int step) {
    int begins = step == CHECK_AT_STAGE, backup, file;
    stage_paths(w, stage);
    /* What the start found is what the stage finds: a file that came
     * meanwhile is another's, which the run neither saves nor replaces. */
    backup = check_name(w->backup_path, cannot_save, begins && !w->had_backup[stage]);
    file = check_name(w->file_path, cannot_create, begins && !w->had_file[stage]);
    if (begins)
        check_name(w->temp_path, cannot_change, 1);
    if (check_name(w->new_path, cannot_change, begins) && step == TAKE_UP_AT_START) {
        if ((file ? sys_remove(w->new_path) : sys_rename(w->new_path, w->file_path)) != 0)
            fail_program(cannot_change, w->new_path);
        file = 1;
    }
    if (step == TAKE_UP_AT_START) {
        w->had_backup[stage] = (char)backup;
        w->had_file[stage] = (char)file;
    }
}

void start_files(WizardTexts *w) {
    char why[64];
    int i, held;
    /* NETWORK.EXE stands there for the whole run. */
    join_path(w->file_path, sizeof w->file_path, setup_state.bbs_dir, "NETWORK.EXE");
    held = sys_lock_file(w->file_path, why, sizeof why);
    if (held > 0)
        fail_program("Another run is at work in %s", setup_state.bbs_dir);
    if (held < 0)
        fail_program("Unable to lock %s: %s", setup_state.bbs_dir, why);
    /* Every name checked before the first change, then what a run cut
     * short left: its temporary, whatever it holds, and its .NEW. */
    for (i = 0; i < STAGE_COUNT; ++i)
        check_stage(w, i, CHECK_AT_START);
    if (sys_remove_leftover(w->temp_path) != 0)
        fail_program(cannot_change, w->temp_path);
    for (i = 0; i < STAGE_COUNT; ++i)
        check_stage(w, i, TAKE_UP_AT_START);
}

/* A new temporary, never opened over whatever may stand there by then. */
static FILE *create_temp(WizardTexts *w, const char *mode) { return w->out_file = sys_fopen(w->temp_path, mode); }

/* Closes the temporary: 0 when it and everything written to it reached
 * the disk; otherwise it goes, -1. */
static int close_temp(WizardTexts *w, int failed) {
    FILE *f = w->out_file;
    w->out_file = 0;
    failed |= ferror(f);
    failed |= fclose(f);
    if (!failed)
        return 0;
    sys_remove(w->temp_path);
    return -1;
}

/* Copies `from` byte for byte into a new, committed temporary, a block at
 * a time.  With `echo_off`, a line that is ECHO ON in any case, alone up to
 * its CR, LF or the end of the file, becomes ECHO OFF.  The bytes of a
 * line's start that can still be that stay in the block, or, where the
 * block ends among them, are carried over to the next.  0, or -1 with no
 * temporary left. */
static int copy_to_temp(WizardTexts *w, const char *from, int echo_off) {
    static const char echo_on[] = "ECHO ON";
    char buf[513], held[7];
    int len, i, start, n = 0, carried = 0, matching = echo_off, failed = 0;
    FILE *in = sys_fopen(from, "rb");
    FILE *out;

    if (!in)
        return -1;
    out = create_temp(w, "wbx");
    if (!out) {
        fclose(in);
        return -1;
    }
    while (!failed && (len = sys_fread(buf, sizeof buf - 1, in)) > 0) {
        /* buf[start..i) goes out as it is; the LF after the block ends
         * the skip over a line's rest without a bound check per byte. */
        buf[len] = '\n';
        for (i = start = 0; echo_off && i < len; ++i) {
            char c = buf[i];
            int end = c == '\r' || c == '\n';
            if (matching) {
                if (!end && n < 7 && upper(c) == echo_on[n]) {
                    ++n;
                    continue;
                }
                if (n == 7 && end) {
                    failed |= sys_fwrite(buf + start, (unsigned)(i - (n - carried) - start), out);
                    failed |= sys_fwrite("ECHO OFF", 8, out);
                    start = i;
                } else if (carried) {
                    failed |= sys_fwrite(held, (unsigned)carried, out);
                }
                n = carried = matching = 0;
            }
            if (end)
                matching = 1;
            else
                while ((uint8_t)buf[i + 1] > '\r' || (buf[i + 1] != '\r' && buf[i + 1] != '\n'))
                    ++i;
        }
        if (matching) {
            /* The line's start so far goes with the next block. */
            memcpy(held + carried, buf + len - (n - carried), (unsigned)(n - carried));
            len -= n - carried;
            carried = n;
        }
        failed |= sys_fwrite(buf + start, (unsigned)(len - start), out);
    }
    failed |= len < 0;
    if (carried)
        failed |= n == 7 ? sys_fwrite("ECHO OFF", 8, out) : sys_fwrite(held, (unsigned)n, out);
    fclose(in);
    return close_temp(w, failed);
}

/* The committed temporary takes the name only a committed file has, then
 * its own: over the old file, or only where none has come meanwhile.  A
 * move the platform made but could not commit to the disk (1) is a failed
 * one.  On failure neither name keeps the run's file, so the next run
 * never takes up a file of a run that failed; a file that came to a name
 * meanwhile stays. */
static int place_temp(WizardTexts *w) {
    int moved = sys_rename(w->temp_path, w->new_path);
    if (moved != 0) {
        sys_remove(moved < 0 ? w->temp_path : w->new_path);
        return -1;
    }
    moved = (w->had_file[w->stage] ? sys_replace : sys_rename)(w->new_path, w->file_path);
    if (moved < 0)
        sys_remove(w->new_path);
    if (moved != 0)
        return -1;
    w->had_file[w->stage] = 1;
    return 0;
}

void backup_file(WizardTexts *w) {
    int moved;
    if (!w->had_file[w->stage])
        return;
    if (copy_to_temp(w, w->file_path, 0) != 0)
        fail_program(cannot_save, w->backup_path);
    moved = sys_replace(w->temp_path, w->backup_path);
    if (moved < 0)
        sys_remove(w->temp_path);
    if (moved != 0)
        fail_program(cannot_save, w->backup_path);
    show_panel(PANEL_ATTENTION, "Current file saved as %s", w->backup_path);
    wait_key();
}

void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t flags) {
    show_panel(PANEL_PROMPT, "%s", prompt);
    strcpy(w->default_text, default_text ? default_text : "");
    edit_field(target, w->default_text, max_len, flags & FIELD_UPPER ? KEEP_ESCAPED : 1, FIELD_FG, FIELD_BG,
               (flags & FIELD_MASKED) != 0);
}

int place_output(WizardTexts *w, int failed) { return close_temp(w, failed) != 0 ? -1 : place_temp(w); }

/* The rows from q to end in turn, each answer written as it is given. */
static void ask_questions(WizardTexts *w, const Question *q, const Question *end) {
    while (q < end) {
        const Question *next = q + 1;
        uint8_t kind = q->kind;
        const char *word = w->answer;
        int shut;
        if (!q->prompt) {
            fputs(q->before, w->out_file);
            q = next;
            continue;
        }
        ask_field(w, w->answer, q->prompt, q->default_text, q->max_len, q->field);
        shut = kind & ASK_ZERO_OPENS ? w->answer[0] != '0' : !w->answer[0];
        if (kind & ASK_DIALLED) {
            strcpy(w->response, "ATDT");
            strcat(w->response, w->answer);
            word = w->response;
        }
        if (kind & ASK_ZERO_OPENS ? shut : !shut || !(kind & WORD_IF_GIVEN))
            put_word(w->out_file, q->before, word, kind);
        if (shut)
            next += q->opens;
        if (kind & ASK_AGAIN)
            next = q - 1;
        q = next;
    }
}

void write_stage(WizardTexts *w, int stage) {
    const FileStage *s = &file_stages[stage];
    stage_paths(w, stage);
    if (!create_temp(w, "wx"))
        fail_program(cannot_create, w->file_path);
    ask_questions(w, s->questions, s->questions + s->count);
    if (place_output(w, 0) != 0)
        fail_program("Unable to write %s", w->file_path);
    show_panel(PANEL_ATTENTION, "Created %s", w->file_path);
    wait_key();
}

int rewrite_echo_off(WizardTexts *w) { return copy_to_temp(w, w->file_path, 1) != 0 ? -1 : place_temp(w); }
