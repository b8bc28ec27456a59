/* Answers written as the words each file's reader takes back as typed. */
#include <stdio.h>
#include <string.h>

#include "screen/editor.h"
#include "setup/setup.h"

/* What each reader makes of a word, by kind of word: the quote put around
 * a word that needs one, what an empty word needs, then pairs of a
 * character and what it needs.  The driver reads PPPDRC.CFG in pppd's
 * options syntax, chat SCRIPT.INI in its own. */
#define NEEDS_QUOTES 1       /* the word is quoted */
#define NEEDS_QUOTES_FIRST 2 /* ... when it starts with it */
#define NEEDS_ESCAPE 4       /* a backslash before it */
#define NEEDS_ESCAPE_FIRST 8 /* ... when it starts the word */
#define TYPED_ESCAPE 16      /* kept as typed, with what follows it */
#define KEYWORDS 32          /* a chat keyword takes a backslash after its first letter */
#define ECHO_ANY_CASE 64     /* ... and so does ECHO in any case */
static const char *const word_rules[] = {
    "\"\1 \1'\1#\1\"\5\\\5",        /* WORD_VALUE */
    "\"\0 \1'\1#\1\"\5\\\5",        /* WORD_VALUE_PART */
    "'\41 \1'\5\"\2\\\4^\4@\10",    /* WORD_SEND */
    "'\141 \1'\5\"\2#\2\\\4^\4-\4", /* WORD_EXPECT */
    "'\1 \1'\5\"\2\\\20@\10",       /* WORD_COMMAND */
};
/* Quoting cannot keep chat from taking these for its commands. */
static const char chat_keywords[] =
    "ABORT\0BREAK\0CLR_ABORT\0CLR_REPORT\0ECHO\0EOT\0HANGUP\0REPORT\0SAY\0TIMEOUT\0";

static int same_letters(const char *a, const char *b) {
    while (*a && upper(*a) == upper(*b))
        ++a, ++b;
    return *a == *b;
}

static uint8_t needs(const char *rules, char c) {
    const char *r;
    for (r = rules + 2; *r; r += 2)
        if (*r == c)
            return (uint8_t)r[1];
    return 0;
}

void put_word(FILE *f, const char *before, const char *text, int kind) {
    static char word[2 * sizeof((WizardTexts *)0)->answer + 4];
    const char *rules = word_rules[kind & WORD_KINDS];
    char *p = word + 1;
    const char *t;
    const char *k;
    const char *typed = text;
    uint8_t quote, escaped = 0, n;

    /* pppd skips white space before a word: a number's leading blanks
     * stay as typed, before it. */
    if (kind & WORD_NUMBER)
        while (*text == ' ')
            ++text;
    quote = *text ? 0 : (uint8_t)rules[1] & NEEDS_QUOTES;

    for (t = text; *t; t++) {
        n = escaped ? 0 : needs(rules, *t);
        if (t == text)
            n |= n >> 1;
        if (t == text + 1 && (rules[1] & KEYWORDS)) {
            for (k = chat_keywords; *k;) {
                if (strcmp(k, text) == 0)
                    n = NEEDS_ESCAPE;
                while (*k++)
                    ;
            }
            /* The echo-off rewrite that ends the run takes a line that
             * reads ECHO ON in any case for its own: a prompt echo with
             * the response on must not read so. */
            if ((rules[1] & ECHO_ANY_CASE) && same_letters(text, "ECHO"))
                n = NEEDS_ESCAPE;
        }
        quote |= n & NEEDS_QUOTES;
        if (n & NEEDS_ESCAPE)
            *p++ = '\\';
        escaped = n & TYPED_ESCAPE;
        *p++ = *t;
    }
    /* A backslash typed last would escape the closing quote. */
    if (escaped && quote)
        *p++ = '\\';
    word[0] = *rules;
    if (quote)
        *p++ = *rules;
    *p = 0;
    fprintf(f, "%s%.*s%s", before, (int)(text - typed), typed, word + 1 - quote);
}

/* What the character at index i of a text needs, as put_word decides
 * it.  A lookup of its own, so that put_word's stays with its one caller
 * (and inline there in the DOS build, which has no use for reading). */
static uint8_t need_at(const char *rules, char c, unsigned i) {
    const char *r;
    for (r = rules + 2; *r && *r != c; r += 2)
        ;
    return (uint8_t)(*r ? (uint8_t)r[1] | (i == 0 ? (uint8_t)r[1] >> 1 : 0) : 0);
}

/* put_word backwards: the text that `word` (n bytes, without what came
 * before it) was written from, into out (room for size bytes).  -1 when
 * it does not fit; a word put_word would not have written may still give
 * a text, so a caller that must be exact writes it again and compares. */
int read_word(const char *word, unsigned n, int kind, char *out, unsigned size) {
    const char *rules = word_rules[kind & WORD_KINDS];
    const char *end = word + n;
    unsigned i = 0;
    uint8_t escaped = 0, quoted, need;

    if (kind & WORD_NUMBER)
        for (; word < end && *word == ' '; ++word) {
            if (i + 1 >= size)
                return -1;
            out[i++] = ' ';
        }
    quoted = end - word >= 2 && word[0] == rules[0] && end[-1] == rules[0];
    if (quoted) {
        ++word;
        --end;
    }
    for (; word < end; ++word) {
        if (i + 1 >= size)
            return -1;
        if (!escaped && *word == '\\' && word + 1 < end) {
            need = need_at(rules, word[1], i);
            /* The backslash put before a character the reader would take
             * otherwise (one that also wants quotes only in a quoted
             * word), or after a chat keyword's first letter. */
            if (((need & NEEDS_ESCAPE) && (quoted || !(need & NEEDS_QUOTES))) ||
                (i == 1 && (rules[1] & KEYWORDS))) {
                out[i++] = *++word;
                continue;
            }
        }
        need = escaped ? 0 : need_at(rules, *word, i);
        escaped = need & TYPED_ESCAPE;
        out[i++] = *word;
    }
    out[i] = 0;
    return 0;
}
