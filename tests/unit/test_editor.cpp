/*
 * Drives the line editor and the yes/no question with scripted keys on a headless text page, then
 * checks the answer, the cells, the colours and the cursor. Most editor tests first fill the page
 * with a known pattern, so that a write outside the field shows up. A test starts the headless
 * host, places the cursor and queues the keys before it calls the code, because the field begins
 * at the cursor. Console positions count from 1, while the cells read back count from 0.
 */
#include "fixture.h"

using namespace lwtest;

namespace {



// Attribute 0x20 with characters 48 to 111: cell 0 is 0x2030 and cell 63 is 0x206F. The field's
// attribute is 0x1F, so a stray field write shows even where the character happens to match.
uint16_t background(int i) { return uint16_t(0x2000 | (i % 64 + 48)); }

// Covers the 80 by 25 page; a cell is a character byte and an attribute byte, hence the offset of
// i * 2.
void fill_page() {
    for (int i = 0; i < 2000; ++i)
        pc_pokew(far_ptr(0xB800, uint16_t(i * 2)), background(i));
}

// Cells outside [from, from + width) of the origin row untouched.
void expect_rest_untouched(int row, int from, int width) {
    // Row and column count from 0 here, so callers subtract 1 from the console position. Cell 329,
    // for example, is row 4, column 9, the origin of the table test.
    for (int i = 0; i < 2000; ++i) {
        int r = i / 80, c = i % 80;
        if (r == row && c >= from && c < from + width)
            continue;
        // Stops at the first wrong cell instead of reporting up to 2000. It leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(host::headless_cell(r, c), background(i)) << r << "," << c;
    }
}

struct EditCase {
    const char *name;
    std::string initial;
    // Limits typing, not the default: "abcdef" with a cap of 3 comes back whole if it isn't
    // edited.
    uint8_t max_len;
    // 0 upper-cases typed letters, 1 keeps them, and KEEP_ESCAPED keeps just the letter a
    // backslash escapes. A doubled backslash is a complete pair, so the n typed after it becomes
    // N.
    uint8_t keep_case;
    uint8_t masked;
    Keys keys;
    std::string answer;
    // May differ from the answer: typing " a b  " returns " a b", yet the trailing blanks stay on
    // the page and the cursor stays at 6. Its length is also the width in which cells may change,
    // six for a default of six under a cap of 3.
    std::string cells; // the field on the page, '~' for the filler
    int cursor;        // cursor column after Enter, from the field's start
};

constexpr int ORIGIN_COL = 10, ORIGIN_ROW = 5; // 1-based, as con_goto takes them

TEST(Editor, TableOfKeyScripts) {
    const EditCase cases[] = {
        {"one-cell field overwrites its default", "1", 1, 1, 0, cat({t("34"), {ENTER}}), "3", "3", 1},
        {"overwrite starts at the first character", "296", 4, 1, 0, cat({t("5"), {ENTER}}), "596", "596~", 1},
        {"Esc clears a field with text", "abc", 5, 1, 0, {ESC, ENTER}, "", "~~~~~", 0},
        {"Esc on an empty field", "", 3, 1, 0, {ESC, ENTER}, "", "~~~", 0},
        {"Backspace at 0 and Delete at the end", "ab", 4, 1, 0, {BKSP, END, DEL, ENTER}, "ab", "ab~~", 2},
        {"Backspace inside", "abcd", 6, 1, 0, {END, LEFT, LEFT, BKSP, ENTER}, "acd", "acd~~~", 1},
        {"Backspace at the end", "abc", 4, 1, 0, {END, BKSP, ENTER}, "ab", "ab~~", 2},
        {"Delete inside", "abcd", 6, 1, 0, {RIGHT, DEL, ENTER}, "acd", "acd~~~", 1},
        {"insert inside", "abc", 5, 1, 0, {INS, RIGHT, 'X', ENTER}, "aXbc", "aXbc~", 2},
        {"insert at the end up to the cap", "ab", 4, 1, 0, cat({{INS, END}, t("cde"), {ENTER}}), "abcd", "abcd", 4},
        {"insert into a full field", "abc", 3, 1, 0, {INS, RIGHT, 'X', ENTER}, "abc", "abc", 1},
        {"overwrite inside a full field", "abc", 3, 1, 0, {RIGHT, 'X', ENTER}, "aXc", "aXc", 2},
        {"overwrite at the cap", "abc", 3, 1, 0, {END, 'X', ENTER}, "abc", "abc", 3},
        {"Right stops at the end of the text", "ab", 5, 1, 0, {RIGHT, RIGHT, RIGHT, 'X', ENTER}, "abX", "abX~~", 3},
        {"Home and End", "abc", 5, 1, 0, {END, 'X', HOME, 'Y', ENTER}, "YbcX", "YbcX~", 1},
        {"control-key twins, Ctrl+L finishes", "abcd", 6, 1, 0, {4, 7, 16, 19, 22, 'Z', 23, 127, 12}, "cZd", "cZd~~~", 0},
        {"trailing blanks dropped, leading kept", "", 10, 1, 0, cat({t(" a b  "), {ENTER}}), " a b", " a b  ~~~~", 6},
        {"blanks alone give an empty answer", "", 5, 1, 0, cat({t("   "), {ENTER}}), "", "   ~~", 3},
        {"typed letters upper-cased, default kept", "at", 8, 0, 0, cat({{END}, t("x%1b\x84"), {ENTER}}), "atX%1B\x84",
         "atX%1B\x84~", 7},
        {"typed letters kept", "at", 8, 1, 0, cat({{END}, t("x%1b"), {ENTER}}), "atx%1b", "atx%1b~~", 6},
        {"a letter a backslash escapes kept, the rest upper-cased", "", 16, KEEP_ESCAPED, 0,
         cat({t("at\\c\\\\n\\d\\p\\K"), {ENTER}}), "AT\\c\\\\N\\d\\p\\K", "AT\\c\\\\N\\d\\p\\K~~~", 13},
        {"escapes typed over a default", "AT&F", 8, KEEP_ESCAPED, 0, cat({{RIGHT, RIGHT}, t("\\rx\\"), {INS, 'n', ENTER}}),
         "AT\\rX\\n", "AT\\rX\\n~", 7},
        {"keys with no meaning ignored", "ab", 4, 1, 0,
         {255, TAB, UP, DOWN, PGUP, PGDN, F1, F10, F11, F12, 1, 26, 256 + 1, 256 + 255, ENTER}, "ab", "ab~~", 0},
        {"percent signs are characters", "%s%d", 6, 1, 0, cat({{END}, t("%n"), {ENTER}}), "%s%d%n", "%s%d%n", 6},
        {"masked typing", "", 5, 1, 1, cat({t("abc"), {ENTER}}), "abc", "***~~", 3},
        {"masked edits redraw asterisks", "", 6, 1, 1, cat({t("abcd"), {LEFT, LEFT, BKSP, DEL, INS, 'X', ENTER}}), "aXd",
         "***~~~", 2},
        {"masked Esc", "", 4, 1, 1, cat({t("ab"), {ESC}, t("c"), {ENTER}}), "c", "*~~~", 1},
        {"masked default", "pw", 4, 1, 1, {END, 'x', ENTER}, "pwx", "***~", 3},
        {"longer default: Right stops at the cap", "abcdef", 3, 1, 0, {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, 'X', ENTER},
         "abcdef", "abcdef", 3},
        {"longer default: no typing past the cap", "abcdef", 3, 1, 0, {END, 'X', INS, 'Y', ENTER}, "abcdef", "abcdef", 6},
        {"longer default: overwrite below the cap", "abcdef", 3, 1, 0, {RIGHT, 'X', ENTER}, "aXcdef", "aXcdef", 2},
        {"longer default: insert once shorter than the cap", "abcdef", 3, 1, 0,
         {HOME, DEL, DEL, DEL, DEL, INS, 'X', ENTER}, "Xef", "Xef~~~", 1},
    };
    for (const EditCase &k : cases) {
        SCOPED_TRACE(k.name);
        host::headless_start({});
        fill_page();
        con_goto(ORIGIN_COL, ORIGIN_ROW);
        host::headless_keys(k.keys);
        char out[100];
        // Filled so that a buffer the editor never wrote can't pass for an empty answer.
        std::memset(out, '#', sizeof out);
        // Run through the wrapper so that a script which fails to finish the edit is reported as
        // not returned. Foreground 15 on background 1 gives 1 * 16 + 15 = 0x1F, the attribute
        // checked below.
        Ending e = run([&] { edit_field(out, k.initial.c_str(), k.max_len, k.keep_case, 15, 1, k.masked); });
        ASSERT_TRUE(e.returned);
        // A key left over would mean that something before the last key had ended the edit.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(std::string(out), k.answer);
        std::string shown;
        for (std::size_t i = 0; i < k.cells.size(); ++i) {
            shown += char(char_at(ORIGIN_ROW - 1, ORIGIN_COL - 1 + int(i)));
            EXPECT_EQ(attr_at(ORIGIN_ROW - 1, ORIGIN_COL - 1 + int(i)), 0x1F) << i;
        }
        // The table writes '~' for the filler to stay readable, so no row can expect a real tilde
        // in the field.
        std::string want = k.cells;
        for (char &c : want)
            if (c == '~')
                c = char(FILLER);
        EXPECT_EQ(shown, want);
        EXPECT_EQ(host::headless_cursor_row(), ORIGIN_ROW - 1);
        EXPECT_EQ(host::headless_cursor_col(), ORIGIN_COL - 1 + k.cursor);
        EXPECT_EQ(host::con_attr(), 0x1F);
        expect_rest_untouched(ORIGIN_ROW - 1, ORIGIN_COL - 1, int(k.cells.size()));
    }
}

// Input and output are one buffer, so the default must be read before the answer overwrites it.
// Three Backspaces leave "C:\", and the buffer's 41 bytes hold the cap of 40 plus the terminator.
TEST(Editor, AnswerReplacesTheDefaultInTheSameBuffer) {
    host::headless_start({});
    con_goto(5, 5);
    char text[41] = "C:\\BBS";
    host::headless_keys(cat({{END, BKSP, BKSP, BKSP}, t("WWIV"), {ENTER}}));
    edit_field(text, text, 40, 1, 15, 1, 0);
    EXPECT_STREQ(text, "C:\\WWIV");
}

TEST(Editor, CapAboveEightyActsAsEighty) {
    host::headless_start({});
    fill_page();
    con_goto(1, 3);
    // Five more letters than the 80 that fit, under a cap of 200. Starting in column 1, the field
    // fills its row exactly, so one letter too many would spill into the next row.
    host::headless_keys(cat({t(std::string(85, 'a')), {ENTER}}));
    char out[256];
    edit_field(out, "", 200, 1, 15, 1, 0);
    EXPECT_EQ(std::string(out), std::string(80, 'a'));
    EXPECT_EQ(host::headless_row(2), std::string(80, 'a'));
    expect_rest_untouched(2, 0, 80);
}

// Every code the keyboard can deliver, then Enter: the answer stays
// within the cap and nothing outside the field is written.
TEST(Editor, AnyKeyStaysInsideTheField) {
    for (uint8_t masked : {0, 1}) {
        host::headless_start({});
        fill_page();
        // Ten cells from column 70 end at column 79, which leaves one background cell on the right
        // to catch an overrun within the row.
        con_goto(70, 9);
        Keys keys;
        for (int b = 1; b < 256; ++b)
            if (b != 3 && b != 12 && b != 13) // break and the two Finish keys
                keys.push_back(uint16_t(b));
        // Extended keys are 256 plus the scan code, so 12 and 13 stay in this sweep: here they
        // aren't the Finish keys.
        for (int s = 0; s < 256; ++s)
            if (s != 3)
                keys.push_back(uint16_t(256 + s));
        // After the sweep has left the field in whatever state it reached, the codes from 32 up go
        // through once more from its start.
        keys.insert(keys.end(), {INS, HOME});
        for (int b = 32; b < 256; ++b)
            keys.push_back(uint16_t(b));
        keys.push_back(ENTER);
        host::headless_keys(keys);
        // Ten characters, the terminator and one guard byte, which must still be '#' afterwards.
        char out[12];
        std::memset(out, '#', sizeof out);
        edit_field(out, "ab", 10, 0, 15, 1, masked);
        EXPECT_LE(std::strlen(out), 10u);
        EXPECT_EQ(out[11], '#');
        expect_rest_untouched(8, 69, 10);
    }
}

// Trimming works in place and returns the pointer it was given, null included. The bytes 0xFF and
// 0xA0 must stay, which guards against treating high characters as white space, and so must 0x08,
// just below the tab.
TEST(Editor, TrimRight) {
    EXPECT_EQ(trim_right(nullptr), nullptr);
    struct Case {
        const char *in, *out;
    } cases[] = {{"", ""}, {"  ", ""}, {" a b \t\n\v\f\r ", " a b"}, {"x\xFF", "x\xFF"}, {"x\xA0", "x\xA0"}, {"\x08", "\x08"}};
    for (const Case &k : cases) {
        char buf[32];
        // Copied first because a string literal must not be modified.
        std::strcpy(buf, k.in);
        EXPECT_EQ(trim_right(buf), buf);
        EXPECT_STREQ(buf, k.out);
    }
}

TEST(Editor, AskYesNo) {
    struct Case {
        Keys keys;
        int result;
        // "No " is padded to the width of "Yes", so both answers take nine columns and leave the
        // cursor at 30 + 9 = 39.
        const char *shown;
    } cases[] = {
        {{'y'}, 1, "[y/N] Yes"},  {{'Y'}, 1, "[y/N] Yes"},       {{'n'}, 0, "[y/N] No "},
        {{'N'}, 0, "[y/N] No "},  {{ENTER}, 0, "[y/N] No "},     {{'x', ESC, ' ', 'y'}, 1, "[y/N] Yes"},
        {{256 + 'N', 256 + 'Y', 256 + 13, 'y'}, 1, "[y/N] Yes"}, // an extended key's scan code is no answer
    };
    for (const Case &k : cases) {
        host::headless_start({});
        con_goto(30, 7);
        host::headless_keys(k.keys);
        EXPECT_EQ(ask_yes_no(), k.result);
        // Shows that ignored keys don't answer: had Esc counted as No, the 'y' after it would
        // still be queued.
        EXPECT_EQ(host::headless_keys_left(), 0u);
        EXPECT_EQ(host::headless_row(6).substr(29, 10), std::string(k.shown) + " ");
        EXPECT_EQ(con_where_x(), 39);
    }
    host::headless_start({});
    host::headless_keys({'q'});
    // An unknown key alone gives no default answer; the question goes on waiting until the script
    // is exhausted.
    EXPECT_TRUE(run([] { ask_yes_no(); }).keys_ran_out);
}

} // namespace
