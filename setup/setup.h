/* The program's flow: its one record and the stages of the dialogue. */
#ifndef LWSETUP_SETUP_H
#define LWSETUP_SETUP_H

#include <stdint.h>
#include <stdio.h>

#include "platform/platform.h"

#define CHILD_ENV_MAX 20

typedef struct SetupState {
    FarPtr video;                     /* first cell of the active text page */
    char start_dir[161];              /* drive and directory current at start */
    char bbs_dir[81];                 /* the directory that holds NETWORK.EXE */
    uint16_t saved_mode;              /* text mode in force at start */
    uint8_t saved_attr;               /* console attribute in force at start */
    char *child_env[CHILD_ENV_MAX + 1]; /* first 20 environment strings, null-ended */
} SetupState;

extern SetupState setup_state;

void current_dir(char *out);
int change_dir(char *path);
LW_NORETURN void quit_program(uint16_t code);

void find_bbs_dir(void);
int file_exists(const char *path);

LW_NORETURN void run_wizard(void);
int run_program(const char *command_line);

#endif
