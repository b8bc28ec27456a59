/*
 * Lets the user edit one line of text in place on the console, and asks yes-or-no questions.
 * edit_field paints the field, then loops: it puts the cursor at the insertion point, reads a key,
 * has action_of turn it into an action, and changes text and screen together. The drawing helpers
 * write at the console cursor, so that placement at the top of the loop must come before each key
 * is handled. The caller's buffer is written once, after Enter.
 */
#include <string.h>

#include "platform/platform.h"
#include "screen/editor.h"
#include "screen/keyboard.h"

#define FIELD_ROOM 82
#define FIELD_CAP 80

enum Action { ACT_NONE, ACT_RIGHT, ACT_LEFT, ACT_HOME, ACT_END, ACT_DELETE, ACT_BACKSPACE, ACT_CLEAR, ACT_INSERT, ACT_FINISH };

// Ctrl+D is 4 and the right arrow 256 + 77 = 333, so one 16-bit code tells character and extended
// keys apart. A code not listed here gives ACT_NONE and is then tried as text.
static const struct {
    uint16_t code;
    uint8_t action;
} key_table[] = {
    {KEY_CTRL('D'), ACT_RIGHT},  {KEY_EXTENDED(SCAN_RIGHT), ACT_RIGHT},
    {KEY_CTRL('S'), ACT_LEFT},   {KEY_EXTENDED(SCAN_LEFT), ACT_LEFT},
    {KEY_CTRL('W'), ACT_HOME},   {KEY_EXTENDED(SCAN_HOME), ACT_HOME},
    {KEY_CTRL('P'), ACT_END},    {KEY_EXTENDED(SCAN_END), ACT_END},
    {KEY_CTRL('G'), ACT_DELETE}, {KEY_EXTENDED(SCAN_DELETE), ACT_DELETE},
    {KEY_BACKSPACE, ACT_BACKSPACE},
    {KEY_ESC, ACT_CLEAR},
    {KEY_EXTENDED(SCAN_INSERT), ACT_INSERT},
    {KEY_ENTER, ACT_FINISH},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

static int is_white(char c) { return c == ' ' || (c >= KEY_TAB && c <= KEY_ENTER); }

// Shortens text in place and returns the same pointer; null comes back as null, and a text of
// blanks becomes empty.
char *trim_right(char *text) {
    size_t n;
    if (!text)
        return text;
    n = strlen(text);
    while (n > 0 && is_white(text[n - 1]))
        --n;
    text[n] = 0;
    return text;
}

/* All the state of one open field. */
typedef struct Field {
    char text[FIELD_ROOM]; /* always terminated at len after each key */
    unsigned len;
    unsigned pos;          /* insertion point, 0..len */
    unsigned cap;          /* max_len, at most FIELD_CAP */
    int x, y;              /* console column and row of character 0 */
    uint8_t masked;
} Field;

static void show_from(const Field *f, unsigned from) {
    unsigned i;
    // Without the unsigned cast, a code above 127 could reach con_putc as a negative number.
    for (i = from; i < f->len; ++i)
        con_putc(f->masked ? '*' : (unsigned char)f->text[i]);
}

static void goto_index(const Field *f, unsigned i) { con_goto(f->x + (int)i, f->y); }

static uint8_t action_of(uint16_t k) {
    unsigned i;
    for (i = 0; i < sizeof key_table / sizeof key_table[0]; ++i)
        if (key_table[i].code == k)
            return key_table[i].action;
    return ACT_NONE;
}

/* 1 when the character typed at the insertion point follows a backslash
 * that escapes it (one that no backslash before it escapes). */
static int escaped_here(const Field *f) {
    // Counts the run of backslashes just before the insertion point; an odd run escapes. After one
    // backslash the result is 1, after two it is 0, since the first escapes the second.
    unsigned i = f->pos;
    while (i > 0 && f->text[i - 1] == '\\')
        --i;
    return (f->pos - i) % 2;
}

static void type_char(Field *f, uint8_t insert, uint8_t ch) {
    // Inserting needs a free place, but overwriting needs only a position below cap, so a full
    // field can still be typed over.
    if (insert ? f->len >= f->cap : f->pos >= f->cap)
        return;
    con_putc(f->masked ? '*' : ch);
    if (!insert || f->pos == f->len) {
        f->text[f->pos++] = (char)ch;
        if (f->pos > f->len)
            f->len = f->pos;
        return;
    }
    // The tail moves up one before the character is stored: with "acd" and pos 1, "cd" moves to
    // index 2, and typing b gives "abcd".
    memmove(f->text + f->pos + 1, f->text + f->pos, f->len - f->pos);
    f->text[f->pos++] = (char)ch;
    f->len++;
    goto_index(f, f->pos);
    show_from(f, f->pos);
}

void edit_field(char *out, const char *initial, uint8_t max_len, uint8_t keep_case, uint8_t fg, uint8_t bg,
                uint8_t masked) {
    Field f;
    uint8_t insert = 0, finished = 0;
    unsigned i;

    memset(&f, 0, sizeof f);
    f.y = con_where_y();
    f.x = con_where_x();
    f.cap = max_len > FIELD_CAP ? FIELD_CAP : max_len;
    f.masked = masked;
    // The background goes in the high four bits: fg 7 on bg 1 gives 23 (17h). The attribute stays
    // in force after the return.
    con_set_attr((uint8_t)(fg + bg * 16));
    for (i = 0; i < f.cap; ++i)
        con_putc(FIELD_FILLER);
    con_goto(f.x, f.y);
    if (initial[0]) {
        // The text is copied before out is written, so initial and out may be the same buffer.
        strncpy(f.text, initial, FIELD_ROOM - 1);
        f.len = (unsigned)strlen(f.text);
        show_from(&f, 0);
        con_goto(f.x, f.y);
    }

    while (!finished) {
        uint16_t k;
        goto_index(&f, f.pos);
        k = read_key();
        switch (action_of(k)) {
        case ACT_RIGHT:
            if (f.pos != f.len && f.pos != f.cap)
                f.pos++;
            break;
        case ACT_LEFT:
            if (f.pos > 0)
                f.pos--;
            break;
        case ACT_HOME:
            f.pos = 0;
            break;
        case ACT_END:
            f.pos = f.len;
            break;
        case ACT_INSERT:
            insert = (uint8_t)!insert;
            break;
        case ACT_DELETE:
            if (f.pos == f.len)
                break;
            // For "abcd" at pos 1, two bytes move down and leave "acd"; the filler written after
            // the redrawn tail wipes the cell where d stood.
            memmove(f.text + f.pos, f.text + f.pos + 1, f.len - f.pos - 1);
            f.len--;
            show_from(&f, f.pos);
            con_putc(FIELD_FILLER);
            break;
        case ACT_BACKSPACE:
            if (f.pos == 0)
                break;
            if (f.pos == f.len) {
                goto_index(&f, f.pos - 1);
                con_putc(FIELD_FILLER);
                f.len--;
                f.pos--;
                break;
            }
            memmove(f.text + f.pos - 1, f.text + f.pos, f.len - f.pos);
            f.pos--;
            f.len--;
            // The console cursor is still one cell right of the new insertion point, so it must
            // step back before the tail is redrawn.
            goto_index(&f, f.pos);
            show_from(&f, f.pos);
            con_putc(FIELD_FILLER);
            break;
        case ACT_CLEAR:
            for (i = f.len; i > 0; --i) {
                goto_index(&f, i - 1);
                con_putc(FIELD_FILLER);
            }
            f.len = 0;
            f.pos = 0;
            break;
        case ACT_FINISH:
            finished = 1;
            break;
        default:
            // Extended keys start at 256 and so never become text.
            if (k >= 32 && k <= 254) {
                uint8_t ch = (uint8_t)k;
                if (keep_case == 0 || (keep_case == KEEP_ESCAPED && !escaped_here(&f)))
                    ch = (uint8_t)upper((char)ch);
                type_char(&f, insert, ch);
            }
            break;
        }
        // The edits above shift characters without moving the terminator, and trim_right relies on
        // it.
        f.text[f.len] = 0;
    }
    trim_right(f.text);
    strcpy(out, f.text);
}

int ask_yes_no(void) {
    int c;
    con_printf("[y/N] ");
    for (;;) {
        c = take_key();
        // Must precede the cast to char: an extended code of 345 would be cut to 89, which is 'Y'.
        if (c > 255)
            continue;
        c = upper((char)c);
        if (c == 'Y' || c == 'N' || c == KEY_ENTER)
            break;
    }
    con_printf(c == 'Y' ? "Yes" : "No ");
    // Enter counts as No.
    return c == 'Y';
}
