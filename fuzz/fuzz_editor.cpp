// The field editor under any key stream.  Each input runs twice, plain and
// masked, with the same keys and an Enter at the end.  Afterwards:
//   - the answer is no longer than the cap (80 at most) or the default;
//   - it has no trailing white space, and the masked run gives the same;
//   - the field's cells show the answer, then only the blanks that were
//     trimmed from it, then fillers 177; masked, one asterisk per
//     character, then fillers; every field cell in the field's attribute;
//   - no cell outside the field has changed;
//   - the cursor is left on the field's row, in it or just past it.
//
// Input: max_len, flags (1 keep_case, 2 default in the answer's own
// buffer, 4 monochrome text mode), fg/bg, default length, row, column, the default's characters,
// then the keys (0 and the next byte make an extended key).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/host/run/headless.h"
#include "screen/editor.h"

namespace {

constexpr int CELLS = 80 * 25;
constexpr uint8_t FILLER = FIELD_FILLER;

struct Run {
    std::string answer;
    std::vector<uint16_t> page;
    int cursor_row = 0, cursor_col = 0; // 0-based
    bool broke = false;
};

uint16_t background(int i) { return uint16_t(i * 40503u + 7); }

bool white(uint8_t c) { return c == 32 || (c >= 9 && c <= 13); }

Run run(const std::vector<uint16_t> &keys, const std::string &initial, uint8_t max_len, uint8_t keep_case,
        uint8_t fg, uint8_t bg, bool masked, bool same_buffer, bool mono, int row, int col) {
    host::HeadlessOptions o;
    o.mode = mono ? 7 : 3;
    host::headless_start(o);
    for (int i = 0; i < CELLS; ++i)
        pc_pokew(far_ptr(mono ? 0xB000 : 0xB800, uint16_t(i * 2)), background(i));
    con_goto(col, row);
    host::headless_keys(keys);

    // Exactly the room the caller owes: the larger of max_len and the
    // default, and the terminator, so that a write past it is caught.
    std::size_t room = (max_len > initial.size() ? max_len : initial.size()) + 1;
    char *out = static_cast<char *>(std::malloc(room));
    std::memset(out, 'Z', room);
    char *init = out;
    if (!same_buffer)
        init = static_cast<char *>(std::malloc(initial.size() + 1));
    std::memcpy(init, initial.c_str(), initial.size() + 1);

    Run r;
    host::HeadlessEnd end = host::headless_run([&] { edit_field(out, init, max_len, keep_case, fg, bg, masked); });
    FUZZ_CHECK(!end.keys_ran_out, "Enter did not finish the field");
    FUZZ_CHECK(!end.exited || end.code == host::HOST_BREAK, "the field editor ended the program");
    r.broke = end.exited; // Ctrl+C: the break ends the program
    if (end.returned)
        r.answer = out;
    for (int i = 0; i < CELLS; ++i)
        r.page.push_back(host::headless_cell(i / 80, i % 80));
    r.cursor_row = host::headless_cursor_row();
    r.cursor_col = host::headless_cursor_col();
    if (init != out)
        std::free(init);
    std::free(out);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 6 || size > 4096)
        return 0;
    uint8_t max_len = data[0];
    uint8_t keep_case = data[1] & 1;
    bool same_buffer = data[1] & 2;
    bool mono = data[1] & 4;
    uint8_t fg = data[2] & 15, bg = data[2] >> 4;
    std::size_t init_len = data[3] % 82;
    std::size_t p = 6;
    if (size - p < init_len)
        init_len = size - p;
    std::string initial;
    for (std::size_t i = 0; i < init_len; ++i)
        initial += char(32 + data[p + i] % 224); // a default holds no control codes
    p += init_len;

    int cap = max_len > 80 ? 80 : max_len;
    int cells = cap > int(init_len) ? cap : int(init_len);
    // The field fits on its row; only a default of 81 characters runs on
    // into the next one, where the console cannot place the cursor (column
    // 81): that one is checked for its answer and for the cells outside.
    int row = 1 + data[4] % 24;
    int col = cells <= 80 ? 1 + data[5] % (cells > 0 ? 81 - cells : 80) : 1;

    std::vector<uint16_t> keys;
    for (; p < size; ++p) {
        if (data[p] != 0)
            keys.push_back(data[p]);
        else if (p + 1 < size)
            keys.push_back(uint16_t(256 + data[++p]));
    }
    keys.push_back(13);

    Run plain = run(keys, initial, max_len, keep_case, fg, bg, false, same_buffer, mono, row, col);
    Run masked = run(keys, initial, max_len, keep_case, fg, bg, true, same_buffer, mono, row, col);
    FUZZ_CHECK(plain.broke == masked.broke, "masked and plain runs differ at the break");
    if (plain.broke)
        return 0;

    const std::string &a = plain.answer;
    FUZZ_CHECK(a.size() <= std::size_t(cells), "answer longer than the cap or the default");
    FUZZ_CHECK(a.empty() || !white(uint8_t(a.back())), "answer ends in white space");
    FUZZ_CHECK(masked.answer == a, "the masked run gives another answer");

    if (cells <= 80) {
        for (const Run *r : {&plain, &masked}) {
            // A character typed into column 80 leaves the teletype's cursor
            // at the start of the next row, where the console cannot
            // bring it back from (column 81 is off the screen).
            bool wrapped = col - 1 + cells == 80 && r->cursor_row == row && r->cursor_col == 0;
            FUZZ_CHECK(wrapped || r->cursor_row == row - 1, "the cursor left the field's row");
            FUZZ_CHECK(wrapped || (r->cursor_col >= col - 1 && r->cursor_col <= col - 1 + cells),
                       "the cursor left the field");
        }
    }

    int origin = (row - 1) * 80 + (col - 1);
    uint16_t attr = uint16_t((fg + bg * 16) << 8);
    std::size_t shown = a.size();
    for (int i = 0; i < cells && cells <= 80; ++i) {
        uint16_t cp = plain.page[origin + i], cm = masked.page[origin + i];
        FUZZ_CHECK((cp & 0xFF00) == attr && (cm & 0xFF00) == attr, "a field cell is not in the field's attribute");
        uint8_t chp = cp & 0xFF, chm = cm & 0xFF;
        if (std::size_t(i) < a.size()) {
            FUZZ_CHECK(chp == uint8_t(a[i]) && chm == '*', "the field does not show the answer (or asterisks)");
        } else if (std::size_t(i) == shown && chp == ' ') {
            ++shown; // a blank trimmed from the answer is still on the screen
            FUZZ_CHECK(chm == '*', "a trimmed blank is not shown as an asterisk when masked");
        } else if (chp != FILLER || chm != FILLER) {
            FUZZ_CHECK(false, "a cell past the text is not a filler");
        }
    }
    for (int i = 0; i < CELLS; ++i) {
        if (i >= origin && i < origin + cells)
            continue;
        FUZZ_CHECK(plain.page[i] == background(i) && masked.page[i] == background(i), "a cell outside the field changed");
    }
    return 0;
}
