// The cases of platform.h that both builds must answer alike, built from
// platform.h and the C library alone: build/tests/seam/seam_suite on the
// host, SEAM.COM under DOSBox.  Each case writes "ok NAME" or "FAIL NAME:
// what" to C:\SEAM.TXT, then "PASSED" or "FAILED".
//
// Its harness starts it in C:\ with C:\T\SUB and D:\X made, SEAM=1 in the
// environment, and its standard input the bytes  a 0 72 13 27 3 127.
// Once the result is written the keys have run out, and asking for one
// more must end the program with exit code 2.
//
// Where the builds differ: the host's con_key_ready waits for a key, so
// its harness sends the first only once C:\WAITING.TXT stands, when the
// suite is about to ask for it.  DOS's polls: with SEAM_KEYS=keyboard in
// the environment and nothing typed, the suite checks only that it gives
// 0 (into C:\SEAMKBD.TXT).

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

namespace {

// Must be open before the first check, which writes to it unconditionally; check_keyboard_polls
// points it at a file of its own.
FILE *out;
// Only check raises it; the closing line is PASSED when it is still 0.
int failures;

// A failure is recorded and the suite goes on, so one run reports every case; `detail` is written
// only for a failure.
void check(bool ok, const char *name, const char *detail) {
    if (ok) {
        fprintf(out, "ok %s\n", name);
    } else {
        ++failures;
        fprintf(out, "FAIL %s: %s\n", name, detail);
    }
}

void check_int(int got, int want, const char *name) {
    char detail[48];
    snprintf(detail, sizeof detail, "got %i want %i", got, want);
    check(got == want, name, detail);
}

void check_text(const char *got, const char *want, const char *name) {
    char detail[160];
    snprintf(detail, sizeof detail, "got [%s] want [%s]", got, want);
    check(strcmp(got, want) == 0, name, detail);
}

void check_cursor(int col, int row, const char *name) {
    char detail[48];
    snprintf(detail, sizeof detail, "at %i,%i want %i,%i", con_where_x(), con_where_y(), col, row);
    check(con_where_x() == col && con_where_y() == row, name, detail);
}

// The cell at console column col, row row (from 1) of display page 0.
uint16_t cell(int col, int row) {
    // The text page lies at segment B000 in mode 7 and at B800 otherwise.
    FarPtr page = far_ptr(pc_video_state().mode == 7 ? 0xB000 : 0xB800, 0);
    // Two bytes a cell, 80 cells a row: column 80 of row 25 is at (24 * 80 + 79) * 2 = 3998. The
    // low byte is the character and the high byte the attribute, so 0x1E61 is 'a' in attribute 1E.
    return pc_peekw(far_add(page, uint16_t(((row - 1) * 80 + col - 1) * 2)));
}

void check_cell(int col, int row, uint16_t want, const char *name) {
    char detail[48];
    snprintf(detail, sizeof detail, "%i,%i holds %04X want %04X", col, row, cell(col, row), want);
    check(cell(col, row) == want, name, detail);
}

// The bytes of a file as they are on the disk; -1 when it cannot be read.
int read_bytes(const char *path, char *buf, int size) {
    FILE *f = sys_fopen(path, "rb");
    if (!f)
        return -1;
    // One sys_fread may give less than asked, so it is called until it gives 0 or less or the
    // buffer is full. A longer file gives just `size`.
    int n = 0, got = 0;
    while (n < size && (got = sys_fread(buf + n, unsigned(size - n), f)) > 0)
        n += got;
    fclose(f);
    return got < 0 ? -1 : n;
}

// Compares the length first, so trailing bytes count as a difference and -1 for an unreadable file
// matches no length. Keep `n` below the buffer's 64: a longer file reads as exactly 64 bytes.
bool file_holds(const char *path, const char *bytes, int n) {
    char buf[64];
    return read_bytes(path, buf, sizeof buf) == n && memcmp(buf, bytes, size_t(n)) == 0;
}

bool write_text(const char *path, const char *mode, const char *text) {
    FILE *f = sys_fopen(path, mode);
    if (!f)
        return false;
    fputs(text, f);
    // The text may sit in the stream's buffer until here, so the close is what shows whether it
    // could be written.
    return fclose(f) == 0;
}

// Takes all seven keys of the input; no check that runs later may ask for one.
void check_keys() {
    // Must come before the first con_key_ready: on the host that call waits, and the harness sends
    // nothing until this file stands.
    write_text("C:\\WAITING.TXT", "wt+", "");
    check_int(con_key_ready(), 1, "key_ready once the key comes");
    check_int(con_key_ready(), 1, "key_ready leaves the key waiting");
    // One con_get_key for each entry: the 0 and the 72 after it come from two calls.
    const int want[] = {'a', 0, 72, KEY_ENTER, KEY_ESC, KEY_BREAK, KEY_DEL_CHAR};
    char got[64] = "", expected[64] = "";
    for (int w : want) {
        // Each round appends at the end of both strings, giving \" 97 0 72\" and so on, and they
        // are compared once after the loop. A key lost or out of order then shows in the whole
        // sequence.
        int n = int(strlen(got)), m = int(strlen(expected));
        snprintf(got + n, sizeof got - size_t(n), " %i", con_get_key());
        snprintf(expected + m, sizeof expected - size_t(m), " %i", w);
    }
    check_text(got, expected, "keys from the input in order, 3 and 127 as they are");
}

void check_console() {
    con_set_attr(0x1E);
    con_clear();
    check_cursor(1, 1, "clear homes the cursor");
    // A blank is a space (0x20) in the current attribute; the first and last cells stand for the
    // page.
    check(cell(1, 1) == 0x1E20 && cell(80, 25) == 0x1E20, "clear blanks the page in the attribute", "cells");
    check(pc_video_state().page == 0, "display page 0", "another page");
    TextInfo info = con_get_info();
    check(info.attribute == 0x1E && info.mode == pc_video_state().mode, "get_info: attribute and mode", "values");

    // The teletype: 8 back, 9, 11 and 12 as glyphs, 7 only the bell.
    con_printf("ab\x08%c\t\x0b\x0c\x07", 'X');
    // 'a' and 'b' fill columns 1 and 2, the 8 steps back to column 2 and 'X' (0x58) replaces the
    // 'b'. The three glyphs take columns 3 to 5, and the bell leaves column 6 blank.
    check(cell(1, 1) == 0x1E61 && cell(2, 1) == 0x1E58 && cell(3, 1) == 0x1E09 && cell(4, 1) == 0x1E0B &&
              cell(5, 1) == 0x1E0C && cell(6, 1) == 0x1E20,
          "backspace, and 9, 11, 12 as glyphs", "cells");
    check_cursor(6, 1, "the bell moves nothing");
    con_goto(1, 2);
    con_putc(8);
    check_cursor(1, 2, "backspace at column 1 stays");
    con_goto(7, 2);
    // A bare line feed moves down only, so column 7 is kept; the carriage return after it does the
    // other half.
    con_putc('\n');
    check_cursor(7, 3, "line feed keeps the column");
    con_putc('\r');
    check_cursor(1, 3, "carriage return to column 1");
    // The text is \"ab|z|-42|7F\", 11 characters: 'z' in column 4, '-' in 6, '7' in 10 and 'F' in
    // 11, the cells looked at next.
    check_int(con_printf("%s|%c|%i|%02X", "ab", 'z', -42, 0x7F), 11, "printf gives the count");
    check(cell(1, 3) == 0x1E61 && cell(4, 3) == 0x1E7A && cell(6, 3) == 0x1E2D && cell(10, 3) == 0x1E37 &&
              cell(11, 3) == 0x1E46,
          "printf %s %c %i %02X", "cells");
    con_goto(80, 4);
    con_putc('Z');
    // The cursor wraps as soon as column 80 is written, without waiting for another character.
    check_cursor(1, 5, "past column 80 on the next row");
    check_cell(80, 4, 0x1E5A, "the last column written");

    // The bounds of con_goto: 1..80 by 1..25, anything else ignored.
    con_goto(10, 6);
    // Column and row pairs, each breaking at least one bound. The cursor is checked once after all
    // six, so any one that moved it shows, unless a later one put it back.
    static const int outside[][2] = {{0, 3}, {81, 3}, {5, 0}, {5, 26}, {-1, -1}, {81, 26}};
    for (const auto &p : outside)
        con_goto(p[0], p[1]);
    check_cursor(10, 6, "goto outside the page ignored");
    con_goto(80, 25);
    check_cursor(80, 25, "goto the last cell");

    // Past row 25 the page scrolls; the new row is blank in the current
    // attribute, whatever stood at the old bottom.
    con_goto(1, 25);
    con_printf("bottom");
    // Changed before the scroll, so that the new row shows which attribute it takes: 4F20 for the
    // current one, 1E20 for the old.
    con_set_attr(0x4F);
    check_cell(1, 25, 0x1E62, "set_attr leaves the page alone");
    con_goto(3, 25);
    con_putc('\n');
    check_cursor(3, 25, "line feed at the bottom stays on it");
    // The 'b' of \"bottom\" has gone from row 25 to 24, and the 'Z' written at row 4 is now at row
    // 3.
    check(cell(1, 24) == 0x1E62 && cell(1, 25) == 0x4F20 && cell(80, 25) == 0x4F20 && cell(80, 3) == 0x1E5A,
          "the scroll moves every row up, the new one blank", "cells");
    con_goto(80, 25);
    con_putc('w');
    check_cursor(1, 25, "past the last cell: scrolled, column 1");
    // 'w' (0x77) was written at 80,25 first and then carried up by the scroll that its wrap
    // caused.
    check_cell(80, 24, 0x4F77, "the last cell written before the scroll");

    con_goto(10, 5);
    con_clear_eol();
    // The rows here are still blank in 1E, so a cell of 4F20 can only come from this clear. The
    // cells just before the cursor and on the next row must not have changed.
    check(cell(10, 5) == 0x4F20 && cell(80, 5) == 0x4F20 && cell(9, 5) != 0x4F20 && cell(1, 6) != 0x4F20,
          "clear_eol from the cursor to column 80", "cells");
    check_cursor(10, 5, "clear_eol keeps the cursor");

    // A parked cursor (BIOS row 26) shows none; clear_eol there writes
    // nothing, and output goes on at the bottom row.
    pc_set_cursor(0, 3, 4);
    // pc_set_cursor takes page, row and column, the last two from 0: row 3, column 4 is 5,4 in the
    // console's counting.
    check_cursor(5, 4, "set_cursor counts from 0");
    con_goto(1, 25);
    // Row 25 is cleared in 07 and the attribute then changed to 70, so a clear that wrongly wrote
    // there while the cursor is parked would leave 7020 instead of 0720.
    con_set_attr(0x07);
    con_clear_eol();
    pc_set_cursor(0, 25, 0);
    con_set_attr(0x70);
    con_clear_eol();
    check_cell(1, 25, 0x0720, "clear_eol with the cursor parked writes nothing");
    con_putc('q');
    check_cell(1, 25, 0x7071, "output after a parked cursor on the bottom row");

    con_set_attr(0x07);
    con_goto(1, 10);
    fputs("err\n", sys_stderr());
    // Only the character byte is compared; the attribute of standard error is left open.
    check((cell(1, 10) & 0xFF) == 'e' && (cell(3, 10) & 0xFF) == 'r', "standard error at the cursor", "cells");
    check_cursor(1, 11, "standard error's newline as CR LF");
    fputs("\tz", sys_stderr());
    // The tab goes from column 1 to column 9, unlike con_printf above, which writes a 9 as a
    // glyph.
    check((cell(9, 11) & 0xFF) == 'z', "standard error's tab to the next eighth column", "cells");

    con_goto(1, 12);
    con_putc('m');
    // The 'm' is there to be lost if setting the mode already in force cleared the page.
    con_set_mode(con_get_info().mode);
    check_cell(1, 12, 0x076D, "set_mode of the mode in force keeps the page");
}

void check_page() {
    // Row 15 starts after 14 rows of 160 bytes, at offset 2240.
    FarPtr row = far_ptr(pc_video_state().mode == 7 ? 0xB000 : 0xB800, 14 * 160);
    pc_poke_text(row, "Hi!", 0x2A);
    check(cell(1, 15) == 0x2A48 && cell(2, 15) == 0x2A69 && cell(3, 15) == 0x2A21, "poke_text: cells of one attribute",
          "cells");
    // Offset 7 is the attribute of the fourth cell and 8 the character of the fifth, so the word
    // straddles two cells and leaves \"Hi!\" in bytes 0 to 5 alone.
    pc_pokew(far_add(row, 7), 0x1234);
    check(pc_peekb(far_add(row, 7)) == 0x34 && pc_peekb(far_add(row, 8)) == 0x12 && pc_peekw(far_add(row, 7)) == 0x1234,
          "a word low byte first, at an odd offset too", "bytes");
    pc_pokeb(far_add(row, 20), 'k');
    check(pc_peekb(far_add(row, 20)) == 'k', "pokeb and peekb", "byte");
    // 0xFFFE + 4 is 0x10002; the carry is dropped and the segment stays, leaving offset 2.
    FarPtr wrapped = far_add(far_ptr(0xB800, 0xFFFE), 4);
    check(wrapped.seg == 0xB800 && wrapped.off == 2, "far_add wraps within the segment", "address");
}

// check_names needs what this leaves in C:\\T: A.TXT holding \"x\" and B.BIN with its 20 bytes.
void check_files() {
    FILE *f = sys_fopen("C:\\T\\A.TXT", "wt+");
    check(f != nullptr, "wt+ creates a file", "not created");
    if (f) {
        fputs("one\ntwo", f);
        fprintf(f, "\n%s %d\n", "three", 3);
        check(ferror(f) == 0, "no error after writes", "ferror");
        check(fclose(f) == 0, "fclose of a file written", "failed");
    }
    // Three lines of 3, 3 and 7 characters with two bytes of line end each make 19.
    check(file_holds("C:\\T\\A.TXT", "one\r\ntwo\r\nthree 3\r\n", 19), "wt+ writes a newline as CR LF", "bytes");
    check(write_text("C:\\T\\A.TXT", "wt+", "x"), "wt+ over a file", "failed");
    // A file not emptied would still be 19 bytes long, and the length test would catch it.
    check(file_holds("C:\\T\\A.TXT", "x", 1), "wt+ empties the file first", "bytes");

    check(write_text("C:\\T\\B.BIN", "wbx", "ab\r\ncd\rxy\n0123456789"), "wbx creates a file", "failed");
    check(file_holds("C:\\T\\B.BIN", "ab\r\ncd\rxy\n0123456789", 20), "binary bytes as they are", "bytes");
    // Both the binary and the text form must refuse; the 20 bytes are compared again in
    // check_names.
    check(sys_fopen("C:\\T\\B.BIN", "wbx") == nullptr && sys_fopen("C:\\T\\B.BIN", "wx") == nullptr,
          "x modes refuse a name taken", "opened");
    check(write_text("C:\\T\\NEW.TXT", "wx", "n\n") && file_holds("C:\\T\\NEW.TXT", "n\r\n", 3),
          "wx creates a text file", "bytes");

    f = sys_fopen("C:\\T\\B.BIN", "rt");
    char line[8];
    // A limit of 7 gives at most 6 characters: \"cd\\rxy\\n\" fits exactly, and the ten digits
    // split into \"012345\" and \"6789\".
    const char *want[] = {"ab\n", "cd\rxy\n", "012345", "6789"};
    bool ok = f != nullptr;
    // Once `ok` is false nothing more is read, which also keeps a null stream from fgets.
    for (const char *w : want)
        ok = ok && fgets(line, 7, f) && strcmp(line, w) == 0;
    ok = ok && fgets(line, sizeof line, f) == nullptr;
    if (f)
        fclose(f);
    check(ok, "rt: CR LF read as a newline, a lone CR kept, n - 1 characters a line", "lines");

    check(sys_fopen("C:\\NOSUCH\\X.TXT", "wt+") == nullptr, "wt+ in a missing directory fails", "opened");
    check(sys_fopen("C:\\T\\NONE.TXT", "rt") == nullptr, "rt of a missing file fails", "opened");
    check(sys_fopen("C:\\T\\A.TXT", "a") == nullptr, "a mode not offered fails", "opened");
    f = sys_fopen("c:\\t\\a.txt", "rt");
    check(f != nullptr, "names without regard to case", "not found");
    if (f)
        fclose(f);
    // The name is written with 12 characters before the dot and looked up by its first eight.
    check(write_text("C:\\T\\LONGFILENAME.TXT", "wt+", "l") && sys_find_first("C:\\T\\LONGFILE.TXT", 0) == 0,
          "a long name cut to 8.3", "not under the cut name");
}

// Runs after check_files and uses its files; the steps here depend on each other too, as each
// rename or replace takes the name the one before it left.
void check_names() {
    // The directory attribute is not among these, which is why SUB is not found below.
    const unsigned files = SYS_ATTR_HIDDEN | SYS_ATTR_SYSTEM;
    check(sys_find_first("C:\\T\\A.TXT", files) == 0, "find_first a file", "not found");
    check(sys_find_first("C:\\T\\SUB", files) == -1, "find_first skips a directory", "found");
    check(sys_find_first("C:\\T\\NONE.TXT", files) == -1, "find_first a missing name", "found");
    check(sys_find_first("C:\\T\\*.BIN", files) == 0, "find_first a pattern", "not found");

    check_int(sys_file_state("C:\\T\\NONE.TXT"), 0, "file_state of nothing");
    check_int(sys_file_state("C:\\T\\A.TXT"), 1, "file_state of a plain file");
    check_int(sys_file_state("C:\\T\\SUB"), -1, "file_state of a directory");
    char why[80];
    check_int(sys_lock_file("C:\\T\\A.TXT", why, sizeof why), 0, "lock_file with no other run");

    // sys_rename refuses a name taken, where sys_replace below overwrites it.
    check_int(sys_rename("C:\\T\\A.TXT", "C:\\T\\B.BIN"), -1, "rename onto a name taken fails");
    check(file_holds("C:\\T\\A.TXT", "x", 1) && file_holds("C:\\T\\B.BIN", "ab\r\ncd\rxy\n0123456789", 20),
          "the failed rename changes nothing", "files");
    check_int(sys_rename("C:\\T\\A.TXT", "C:\\T\\R.TXT"), 0, "rename");
    check(sys_find_first("C:\\T\\A.TXT", 0) == -1 && file_holds("C:\\T\\R.TXT", "x", 1), "renamed", "names");
    check_int(sys_rename("C:\\T\\NONE.TXT", "C:\\T\\N2.TXT"), -1, "rename of nothing fails");

    // Three bytes against the one of R.TXT, so file_holds can tell the replacement from the old
    // contents.
    write_text("C:\\T\\OLD.TXT", "wt+", "old");
    check_int(sys_replace("C:\\T\\R.TXT", "C:\\T\\OLD.TXT"), 0, "replace a file");
    check(sys_find_first("C:\\T\\R.TXT", 0) == -1 && file_holds("C:\\T\\OLD.TXT", "x", 1), "replaced", "names");
    check_int(sys_replace("C:\\T\\OLD.TXT", "C:\\T\\FRESH.TXT"), 0, "replace where nothing stands");
    check(sys_find_first("C:\\T\\OLD.TXT", 0) == -1 && file_holds("C:\\T\\FRESH.TXT", "x", 1),
          "replaced into a free name", "names");

    check_int(sys_remove("C:\\T\\FRESH.TXT"), 0, "remove");
    check(sys_find_first("C:\\T\\FRESH.TXT", 0) == -1, "removed", "still there");
    check_int(sys_remove("C:\\T\\FRESH.TXT"), -1, "remove of nothing fails");
    check_int(sys_remove("C:\\T\\SUB"), -1, "remove of a directory fails");
}

// Needs C: current and at its root, as the suite is started.
void check_drives() {
    char dir[SYS_DIR_MAX + 1];
    // Drives count from 0 here, so 2 is C:. sys_get_dir counts from 1, with 0 for the current
    // drive, so D: is 4 below.
    check_int(sys_get_drive(), 2, "started on C:");
    check(sys_get_dir(0, dir) == 0 && dir[0] == 0, "get_dir at the root is empty", dir);
    check_int(sys_chdir("C:\\T\\SUB"), 0, "chdir");
    check(sys_get_dir(0, dir) == 0, "get_dir", "failed");
    check_text(dir, "T\\SUB", "get_dir without drive and end backslashes");
    check_int(sys_chdir("C:\\T\\SUB\\.."), 0, "chdir ..");
    sys_get_dir(0, dir);
    check_text(dir, "T", "the directory after ..");
    check_int(sys_chdir("C:\\NOSUCH"), -1, "chdir to nothing fails");
    check_int(sys_chdir("C:\\T\\B.BIN"), -1, "chdir to a file fails");
    sys_get_dir(0, dir);
    check_text(dir, "T", "a failed chdir stays");

    // Each drive keeps its own directory: this sets D:'s while C: stays current.
    check_int(sys_chdir("D:\\X"), 0, "chdir on another drive");
    check_int(sys_get_drive(), 2, "chdir does not select the drive");
    check(sys_get_dir(4, dir) == 0, "get_dir of drive D:", "failed");
    check_text(dir, "X", "that drive's directory");
    check(sys_set_drive(2) >= 4, "set_drive gives the number of drives", "fewer than 4");
    sys_set_drive(24);
    check_int(sys_get_drive(), 2, "an invalid drive keeps the current one");
    sys_chdir("D:\\");
    // Puts C: back at the root, where the suite began.
    sys_chdir("C:\\");
}

void check_environment_and_children() {
    char **env = sys_environ();
    bool seen = false;
    // The array ends with a null pointer, not a count.
    for (int i = 0; env[i]; ++i)
        seen = seen || strcmp(env[i], "SEAM=1") == 0;
    check(seen, "environ holds the process's strings", "no SEAM=1");

    char missing[] = "C:\\NOSUCH.COM";
    char *argv[] = {missing, nullptr};
    // An empty environment is still an array, holding just the closing null.
    char *none[] = {nullptr};
    check_int(sys_spawn_wait(missing, argv, none), -1, "spawn of a missing program");
}

// Runs in place of the whole suite and does not return: it exits with 0 or 1 by the result, or 3
// when its file cannot be opened.
void check_keyboard_polls() {
    out = sys_fopen("C:\\SEAMKBD.TXT", "wt+");
    if (!out)
        sys_exit(3);
    // Three polls in one sum, so a single 1 among them fails the check.
    int ready = con_key_ready() + con_key_ready() + con_key_ready();
    check_int(ready, 0, "key_ready polls: nothing typed, 0");
    fprintf(out, "%s\n", failures ? "FAILED" : "PASSED");
    fclose(out);
    sys_exit(failures ? 1 : 0);
}

} // namespace

int main(void) {
    char **env = sys_environ();
    // Decided before SEAM.TXT is opened, so a keyboard run does not touch that file.
    for (int i = 0; env[i]; ++i)
        if (strcmp(env[i], "SEAM_KEYS=keyboard") == 0)
            check_keyboard_polls();
    out = sys_fopen("C:\\SEAM.TXT", "wt+");
    if (!out)
        sys_exit(3);
    // Comes first because the host's harness holds its keys back until this writes WAITING.TXT.
    check_keys();
    check_console();
    check_page();
    check_files();
    check_names();
    check_drives();
    check_environment_and_children();
    fprintf(out, "%s\n", failures ? "FAILED" : "PASSED");
    // Closed before the next call, which should end the process: the result must be in the file by
    // then.
    fclose(out);
    con_key_ready();
    // Reached only if con_key_ready came back with the keys run out; 3 instead of the expected 2
    // tells the harness so.
    sys_exit(3);
}
