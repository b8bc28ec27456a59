/* The program's flow: its one record and the stages of the dialogue.
 * Calls run one way: main, wizard.cpp, bbs_dir.cpp and
 * connection_check.cpp, file_steps.cpp (the files' stages, their
 * questions in questions.h), answer_words.cpp, program.cpp; none calls
 * back up. */
#ifndef LWSETUP_SETUP_H
#define LWSETUP_SETUP_H

#include <stdint.h>
#include <stdio.h>

#include "platform/platform.h"

#define CHILD_ENV_MAX 20

typedef struct SetupState {
    char start_dir[161];              /* drive and directory current at start */
    char bbs_dir[81];                 /* the directory that holds NETWORK.EXE */
    uint16_t saved_mode;              /* text mode in force at start */
    uint8_t saved_attr;               /* console attribute in force at start */
    char *child_env[CHILD_ENV_MAX + 1]; /* first 20 environment strings, null-ended */
} SetupState;

extern SetupState setup_state;

/* The files the dialogue writes, one stage each, in the order of the
 * run (file_steps.cpp's table). */
#define STAGE_COUNT 2
#define STAGE_TESTED 1   /* written again on each pass of the test loop */
#define STAGE_ECHO_OFF 2 /* its ECHO ON line turned off as the run ends */
struct Question;
typedef struct FileStage {
    const char *file;      /* names in the BBS directory */
    const char *backup;
    const char *committed; /* the name only a committed file ever has */
    const struct Question *questions; /* questions.h's rows */
    uint8_t count;
    uint8_t flags;         /* STAGE_* */
} FileStage;
extern const FileStage file_stages[STAGE_COUNT];

/* The working texts of one run of the dialogue, shared by its stages. */
typedef struct WizardTexts {
    char file_path[101];    /* the current stage's file (stage_paths) */
    char backup_path[101];  /* its backup copy */
    char answer[81];        /* the answer to the current question */
    char response[81];      /* the word an answer is a part of */
    char default_text[81];  /* the default offered for the current question */
    char temp_path[101];    /* where out_file is written before it takes its name */
    char new_path[101];     /* the name only a committed file ever has */
    FILE *out_file;         /* open while its questions are asked */
    int stage;              /* whose names the paths are */
    char had_file[STAGE_COUNT];   /* a file stands at each stage's name: the
                                   * start found it or the run wrote it */
    char had_backup[STAGE_COUNT]; /* and what the start found at its backup,
                                   * once it took up a .NEW */
} WizardTexts;

/* program.cpp: start-up, the exit and the helpers every stage uses. */
/* Start-up: the console state, the environment for the children, the text
 * page, the banner and the start directory, in that order. */
void setup_start(void);
int current_dir(char *out); /* -1 when longer than SYS_DIR_MAX */
int change_dir(char *path);
LW_NORETURN void quit_program(uint16_t code);
/* Attention panel with the formatted message, one key, exit code 1. */
LW_NORETURN void fail_program(const char *format, ...) LW_PRINTF(1, 2);
/* Forms "dir\name" into out (room for size bytes, cut to fit). */
void join_path(char *out, unsigned size, const char *dir, const char *name);

/* bbs_dir.cpp */
void find_bbs_dir(void);

/* file_steps.cpp: what every stage does with its file. */
/* ask_field's flags (the fields' colours are in screen/editor.h). */
#define FIELD_PLAIN 0    /* kept and shown as typed */
#define FIELD_UPPER 1    /* letters a to z typed become capitals, but
                          * the one after chat's escaping backslash */
#define FIELD_MASKED 2   /* shown as asterisks */
int file_exists(const char *path);
/* Forms the stage's paths in w and checks every name the stage will
 * change before it changes any: the run ends, naming the file, at one it
 * cannot change.  `step`: CHECK_AT_START only checks; TAKE_UP_AT_START
 * also lets a committed file left by a run cut short take its name, or go
 * when that name still holds a file, and notes what stands; and
 * CHECK_AT_STAGE, at the stage's own start, also ends the run at a file
 * where the start found none. */
#define CHECK_AT_STAGE 0
#define CHECK_AT_START 1
#define TAKE_UP_AT_START 2
void check_stage(WizardTexts *w, int stage, int step);
/* Forms the stage's paths in w; no file is looked at. */
void stage_paths(WizardTexts *w, int stage);
/* The start of the file steps: one run at a time in the BBS directory
 * (its lock), every stage checked, then what a run cut short left put
 * right.  w then holds the last stage's paths. */
void start_files(WizardTexts *w);
/* A copy of the stage's file, if one stands there, replaces
 * w->backup_path, with its panel and key. */
void backup_file(WizardTexts *w);
void ask_field(WizardTexts *w, char *target, const char *prompt, const char *default_text, uint8_t max_len,
               uint8_t flags);
/* Closes w->out_file and, unless `failed` or a write or the close failed,
 * puts it at w->file_path: 0, or -1 with w->file_path as it was. */
int place_output(WizardTexts *w, int failed);
/* The stage's file written anew: its questions asked and each answer
 * written as it is given, through a temporary, then its "Created" panel;
 * the program ends at a file it cannot create or write. */
void write_stage(WizardTexts *w, int stage);
/* Copies w->file_path through a new temporary, each line that holds ECHO
 * ON alone turned into ECHO OFF, and puts the copy in its place: 0 or -1. */
int rewrite_echo_off(WizardTexts *w);

/* wizard.cpp: the stages in order, the test-and-repeat loop, and the
 * echo-off rewrite that ends the program. */
/* The whole program: start-up, the BBS directory, the dialogue.  main is
 * this and nothing else; tests run it the same way. */
LW_NORETURN void setup_run(void);
LW_NORETURN void run_wizard(void);
LW_NORETURN void finish_script(WizardTexts *w);

/* answer_words.cpp: put_word writes `before`, then `text` as one word
 * that the file's reader takes back as exactly `text` (a modem command:
 * as chat's escapes typed in it), quoted and escaped only where the
 * reader would take it otherwise. */
#define WORD_VALUE 0      /* PPPDRC.CFG: a value, "" when empty */
#define WORD_VALUE_PART 1 /* PPPDRC.CFG: nothing when empty */
#define WORD_SEND 2       /* SCRIPT.INI: a text chat sends */
#define WORD_EXPECT 3     /* SCRIPT.INI: a text chat waits for */
#define WORD_COMMAND 4    /* SCRIPT.INI: a modem command */
#define WORD_KINDS 7
#define WORD_IF_GIVEN 8   /* a question's: nothing written for an empty answer */
#define WORD_NUMBER 16    /* PPPDRC.CFG: a number, its leading blanks unquoted */
void put_word(FILE *f, const char *before, const char *text, int kind);
int read_word(const char *word, unsigned n, int kind, char *out, unsigned size);

/* connection_check.cpp: the driver run, the packet driver found and
 * unloaded. */
void test_connection(void);
/* The lowest interrupt from 0x60 to 0x7F whose handler carries the packet
 * driver signature, or 0x80 when none does. */
uint8_t find_packet_driver(void);
/* Runs the program at `path` and waits for it: its arguments are `tail`
 * split at every blank (none when `tail` is null), so a blank in the path
 * stays in it.  The child's exit code, or 255 when it cannot start. */
int run_program(const char *path, const char *tail);

#endif
