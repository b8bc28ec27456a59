/* The questions of the files the dialogue writes, one row each, in the
 * order they are asked and written.  A default, a prompt or a length is
 * changed here and nowhere else: the host's answers file knows the
 * questions by these rows too, which is why they sit in a header (each
 * includer keeps the rows it uses). */
#ifndef LWSETUP_QUESTIONS_H
#define LWSETUP_QUESTIONS_H

#include "setup/setup.h"

/* A row's answer decides which rows after it are asked, by its kind: */
#define ASK_ZERO_OPENS 32 /* 0 opens them and is not written; any other
                           * answer is written, and they stay shut */
#define ASK_DIALLED 64    /* the word is the dial command and the answer */
#define ASK_AGAIN 128     /* after this row, the one before it again */

typedef struct Question {
    const char *prompt;       /* 0: the row only writes `before` */
    const char *default_text; /* 0: the field opens empty */
    const char *before;       /* written before the word */
    uint8_t max_len;
    uint8_t field;            /* FIELD_* */
    uint8_t kind;             /* WORD_* and ASK_*; WORD_IF_GIVEN: an empty
                               * answer keeps the opened rows shut */
    uint8_t opens;            /* how many rows after it the answer opens */
} Question;

static const Question config_questions[] = {
    {"Communications Port [0 if nonstandard] :", "1", "COM", 1, FIELD_PLAIN, WORD_VALUE_PART | ASK_ZERO_OPENS, 2},
    {"Port Address [e.g. 0x2e8] :", "0x3f8", "base ", 5, FIELD_PLAIN, WORD_VALUE | WORD_NUMBER, 0},
    {"IRQ :", "4", "\nirq ", 2, FIELD_PLAIN, WORD_VALUE | WORD_NUMBER, 0},
    {"Port Speed [e.g. 115200, 57600, etc.] :", "57600", "\n", 6, FIELD_PLAIN, WORD_VALUE_PART | WORD_NUMBER, 0},
    {0, 0, "\nmodem\ncrtscts\nasyncmap 0\nconnect \"chat -f script.ini\"", 0, 0, 0, 0},
    {"User Name for PAP/CHAP [Enter if none] :", 0, "\nuser ", 20, FIELD_PLAIN, WORD_VALUE | WORD_IF_GIVEN, 1},
    {"Password for PAP/CHAP :", 0, "\npasswd ", 20, FIELD_MASKED, WORD_VALUE, 0},
    /* A placeholder the operator is expected to replace with the provider's. */
    {"IP Address for DNS (required for BOOTP) :", "0.0.0.0", "\nnamsrv ", 15, FIELD_PLAIN, WORD_VALUE | WORD_IF_GIVEN,
     1},
    {"Secondary DNS IP Address [Enter for none] :", 0, "\nnamsrv ", 15, FIELD_PLAIN, WORD_VALUE | WORD_IF_GIVEN, 0},
    {"Maximum Receive Unit [max 1500] :", "296", "\nmru ", 4, FIELD_PLAIN, WORD_VALUE_PART | WORD_NUMBER, 0},
};

static const Question script_questions[] = {
    {0, 0,
     "ECHO ON"
     "\nABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'"
     "\nABORT 'NO CARRIER' ABORT RING"
     "\nREPORT CONNECT"
     "\nTIMEOUT 10",
     0, 0, 0, 0},
    {"Modem Init String 1:", "AT&F", "\n'' ", 20, FIELD_UPPER, WORD_COMMAND, 0},
    {"Modem Init String 2:", "AT&C1&D2&Q6\\\\N3S0=0S95=47W1", "\nOK ", 40, FIELD_UPPER, WORD_COMMAND | WORD_IF_GIVEN, 0},
    {"ISP Telephone Number :", "5551212", "\nOK ", 25, FIELD_PLAIN, WORD_COMMAND | ASK_DIALLED, 0},
    {0, 0, "\nTIMEOUT 60\nCONNECT \\c", 0, 0, 0, 0},
    {"Login Prompt for Scripting :", "ogin:", "\n", 15, FIELD_PLAIN, WORD_EXPECT | WORD_IF_GIVEN, 5},
    {"Userid at Login:", 0, " ", 20, FIELD_PLAIN, WORD_SEND, 0},
    {"Password Prompt for Scripting :", "assword:", "\n", 20, FIELD_PLAIN, WORD_EXPECT | WORD_IF_GIVEN, 1},
    {"Password at Login:", 0, " ", 20, FIELD_MASKED, WORD_SEND, 0},
    /* The list of pairs ends at the first prompt left empty. */
    {"Additional Script Prompt :", 0, "\n", 35, FIELD_PLAIN, WORD_EXPECT | WORD_IF_GIVEN, 1},
    {"Response String :", 0, " ", 35, FIELD_PLAIN, WORD_SEND | ASK_AGAIN, 0},
};

#endif
