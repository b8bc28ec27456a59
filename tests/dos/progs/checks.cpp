// Checks of the DOS runtime and platform, run under DOSBox.  Each check
// writes "ok NAME" or "FAIL NAME: what" to RESULT.TXT; the exit code is 1
// when any failed.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/intr.h"
#include "platform/platform.h"
#include "tests/dos/progs/dos_memory.h"

namespace {

// Opened by main before the first check and held open until the last, so it takes up one stream
// throughout.
FILE *out;
int failures;

void check(bool ok, const char *name, const char *detail) {
    if (ok) {
        fprintf(out, "ok %s\n", name);
    } else {
        ++failures;
        fprintf(out, "FAIL %s: %s\n", name, detail);
    }
}

// Compares the full strings; only the detail text is cut to 199 characters, so a long mismatch may
// look equal in RESULT.TXT.
void check_text(const char *got, const char *want, const char *name) {
    char detail[200];
    snprintf(detail, sizeof detail, "got [%s] want [%s]", got, want);
    check(strcmp(got, want) == 0, name, detail);
}

// Raw bytes of a file through DOS, with no translation.
int read_raw(const char *path, char *buf, int size) {
    // Opens (3Dh), reads once (3Fh) and closes (3Eh). Returns the number of bytes read, or -1 when
    // the open or the read fails. No NUL is added, so callers pass one byte less than their buffer
    // and end the text themselves.
    Regs r{};
    r.ax = 0x3D00;
    // DX takes only the low 16 bits of the pointer, an offset within the data segment; the same
    // goes for buf below.
    r.dx = uint16_t(uint32_t(path));
    int_21(&r);
    if (r.flags & FLAG_CARRY)
        return -1;
    // The handle is kept apart because r is cleared for each call and AX comes back holding the
    // byte count.
    uint16_t h = r.ax;
    r = Regs{};
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = uint16_t(size);
    r.dx = uint16_t(uint32_t(buf));
    int_21(&r);
    // Taken before the close reuses r, which would lose both the count and the carry flag.
    int n = (r.flags & FLAG_CARRY) ? -1 : r.ax;
    r = Regs{};
    r.ax = 0x3E00;
    r.bx = h;
    int_21(&r);
    return n;
}

void check_format() {
    struct Case {
        const char *name, *got, *want;
    };
    // e is small on purpose: the 20 characters formatted into it are cut to 10 digits, 5 letters
    // and the NUL, while the return value must still be 20.
    char a[64], b[64], c[64], d[64], e[16];
    snprintf(a, sizeof a, "%s|%c|%i|%d|%u|%%", "ab", 'z', -42, 7, 65535u);
    snprintf(b, sizeof b, "%02X|%02X|%02X|%X|%x", 0x60, 0x7F, 5, 0xBEEF, 0xbeef);
    // The sign counts towards a zero-padded width: -3 under %05i gives -0003, five characters in
    // all. %.2s stops after two characters of abc.
    snprintf(c, sizeof c, "[%5d][%-4s][%05i][%-3c][%.2s]", 12, "x", -3, 'q', "abc");
    snprintf(d, sizeof d, "%d %u %i", -2147483647 - 1, 4294967295u, 0);
    int n = snprintf(e, sizeof e, "0123456789%s", "abcdefghij");
    Case cases[] = {
        {"format basic", a, "ab|z|-42|7|65535|%"},
        {"format hex", b, "60|7F|05|BEEF|beef"},
        {"format width", c, "[   12][x   ][-0003][q  ][ab]"},
        {"format limits", d, "-2147483648 4294967295 0"},
        {"format truncated", e, "0123456789abcde"},
    };
    for (const Case &k : cases)
        check_text(k.got, k.want, k.name);
    check(n == 20, "format length", "snprintf must return the untruncated length");
}

// The seam's own cases are tests/seam's, run on both builds; these are
// the DOS runtime's.
void check_files() {
    // All five are opened before any is closed, so they are in use together with the result
    // stream.
    FILE *many[5];
    int opened = 0;
    for (int i = 0; i < 5; ++i) {
        char path[20];
        snprintf(path, sizeof path, "C:\\T\\M%d.TXT", i);
        many[i] = sys_fopen(path, "wt+");
        if (many[i])
            ++opened;
    }
    check(opened == 5, "five streams besides this one", "fewer");
    for (FILE *m : many) {
        if (m)
            fclose(m);
    }
}

void check_vectors() {
    FarPtr v = sys_get_vector(0x21);
    check(v.seg != 0 || v.off != 0, "vector 21h", "null");
}

void check_heap() {
    char *a = strdup("C:\\BBS\\TERMIN.COM 0x60");
    char *b = strdup("second");
    check(a && b && strcmp(a, "C:\\BBS\\TERMIN.COM 0x60") == 0 && strcmp(b, "second") == 0, "strdup", "copies");
    free(a);
    free(b);
    bool ok = true;
    // 200 rounds of 200 bytes ask for 40000 bytes in total, while the check below expects even
    // 1000 at once to be refused. The loop can therefore pass only if free gives each block back.
    for (int i = 0; i < 200 && ok; ++i) {
        char *p = static_cast<char *>(malloc(200));
        ok = p != nullptr;
        free(p);
    }
    check(ok, "heap reused after free", "ran out");
    check(malloc(1000) == nullptr, "more than the heap holds", "not null");
    // Has no result to check: the run only has to get past it.
    free(nullptr);
}

void check_word_wrap() {
    // The last byte of the program's own segment is above its stack, and
    // the first is the PSP's, put back afterwards.
    FarPtr top = far_ptr(own_segment(), 0xFFFF);
    uint8_t psp0 = pc_peekb(far_ptr(own_segment(), 0));
    // The low byte 0x34 goes to offset FFFFh and the high byte 0x12 to offset 0 of the same
    // segment, not to the next linear address.
    pc_pokew(top, 0x1234);
    check(pc_peekw(top) == 0x1234 && pc_peekb(far_ptr(own_segment(), 0)) == 0x12, "word at FFFFh wraps", "bytes");
    pc_pokeb(far_ptr(own_segment(), 0), psp0);
}

void check_spawn() {
    char path[] = "C:\\CHILD.COM";
    char arg1[] = "0x60";
    char arg2[] = "";
    char arg3[] = "two";
    // The empty argument still adds its blank to the tail: 5 characters for 0x60, 1 for the empty
    // one and 4 for two make the 10 expected below, with two blanks in a row.
    char *argv[] = {path, arg1, arg2, arg3, nullptr};
    char e1[] = "A=1";
    char e2[] = "PATH=C:\\";
    char *envp[] = {e1, e2, nullptr};
    // The child writes CHILD.TXT to its current directory, which is where read_raw looks for it.
    sys_chdir("C:\\T");
    int code = sys_spawn_wait(path, argv, envp);
    char detail[40];
    snprintf(detail, sizeof detail, "got %d", code);
    check(code == 7, "child exit code", detail);
    char raw[128];
    int n = read_raw("C:\\T\\CHILD.TXT", raw, sizeof raw - 1);
    // A failed read (-1) becomes an empty string, so the comparison fails with a readable detail
    // instead of using stale bytes.
    raw[n > 0 ? n : 0] = 0;
    check_text(raw, "tail 10 [ 0x60  two]\r\nenv A=1\r\nenv PATH=C:\\\r\n", "child tail and environment");
    char *none[] = {nullptr};
    code = sys_spawn_wait(path, argv, none);
    check(code == 7, "child with empty environment", "not 7");
    // 20 strings of 2047 bytes with their NULs fill the child's block with
    // the NUL that ends it, and the child keeps every one; one byte more
    // does not fit.
    static char big[20][104];
    char *bigv[21];
    for (int extra = 0; extra < 2; ++extra) {
        for (int i = 0; i < 20; ++i) {
            // With the NULs this is 1326 + 618 + 103 = 2047 bytes, and 2048 on the second pass.
            // The longest string, 103 characters and its NUL, exactly fills a row of big.
            int len = i < 13 ? 101 : 102 + (i == 19 ? extra : 0); // 13 * 102 + 6 * 103 + (103 + extra)
            memset(big[i], 'v', size_t(len));
            // Gives the strings the distinct names A to T.
            big[i][0] = char('A' + i);
            big[i][1] = '=';
            big[i][len] = 0;
            bigv[i] = big[i];
        }
        bigv[20] = nullptr;
        code = sys_spawn_wait(path, argv, bigv);
        if (extra) {
            check(code == -1, "environment of 2048 bytes refused", "not -1");
            continue;
        }
        check(code == 7, "environment of 2047 bytes", "not 7");
        // The strings' 2027 characters, with "env " and CR LF around each of the 20, come to 2147
        // bytes; the rest leaves room for the tail line.
        static char env_raw[2400];
        n = read_raw("C:\\T\\CHILD.TXT", env_raw, sizeof env_raw - 1);
        env_raw[n > 0 ? n : 0] = 0;
        int lines = 0;
        // Counts "env " only at the start of a line. The bound keeps the 4-byte compare within the
        // bytes read, and after a failed read the loop does not run at all.
        for (int i = 0; i + 4 <= n; ++i)
            if ((i == 0 || env_raw[i - 1] == '\n') && memcmp(env_raw + i, "env ", 4) == 0)
                ++lines;
        snprintf(detail, sizeof detail, "the child kept %d of 20", lines);
        check(lines == 20, "environment of 2047 bytes whole in the child", detail);
    }
    char missing[] = "C:\\NOSUCH.COM";
    argv[0] = missing;
    check(sys_spawn_wait(missing, argv, envp) == -1, "missing program", "not -1");
    char longarg[128];
    memset(longarg, 'x', 120);
    longarg[120] = 0;
    char *longv[] = {path, longarg, nullptr};
    check(sys_spawn_wait(path, longv, envp) == -1, "command line over 127", "not -1");
    // Leaves the root current again for the checks that follow.
    sys_chdir("C:\\");
}

// Looks for the 8-byte signature 3 bytes past each handler's entry point, and returns the lowest
// interrupt that has it or 0x80 when none does.
int find_packet_driver() {
    for (int n = 0x60; n <= 0x7F; ++n) {
        FarPtr v = sys_get_vector(uint8_t(n));
        char sig[9];
        for (int i = 0; i < 8; ++i)
            sig[i] = char(pc_peekb(far_add(v, uint16_t(3 + i))));
        sig[8] = 0;
        if (strcmp(sig, "PKT DRVR") == 0)
            return n;
    }
    return 0x80;
}

// The driver stays resident on the first free interrupt; the terminator
// puts the vector back, frees the memory and logs it.
void check_standins() {
    char driver[] = "C:\\BBS\\EPPPDD.EXE";
    char termin[] = "C:\\BBS\\TERMIN.COM";
    char *none[] = {nullptr};
    // Without the driver in place a single failure is recorded and the rest is skipped, as every
    // later check depends on it.
    if (sys_find_first(driver, 0) != 0) {
        check(false, "stand-ins", "not in C:\\BBS");
        return;
    }
    sys_chdir("C:\\BBS");
    // The vector and the largest free block are noted before the driver loads; the terminator must
    // bring both back to exactly these values.
    FarPtr before = sys_get_vector(0x60);
    uint16_t free_before = dos_largest_free();
    char *dargv[] = {driver, nullptr};
    check(sys_spawn_wait(driver, dargv, none) == 0, "driver exit code 0 when resident", "not 0");
    int n = find_packet_driver();
    check(n == 0x60, "packet driver on 60h", "elsewhere");
    check(dos_largest_free() < free_before, "driver stays in memory", "memory free");
    char arg[8];
    // Passes on the interrupt actually found, so 0x60 becomes the text "0x60". If the search
    // failed, the terminator is given 0x80.
    snprintf(arg, sizeof arg, "0x%02X", n);
    char *targv[] = {termin, arg, nullptr};
    check(sys_spawn_wait(termin, targv, none) == 0, "terminator exit code", "not 0");
    FarPtr after = sys_get_vector(0x60);
    check(after.seg == before.seg && after.off == before.off, "vector restored", "differs");
    check(dos_largest_free() == free_before, "memory freed", "still held");
    // 0x80 lies just past the range searched and stands for no driver, so the terminator must end
    // with code 1.
    char arg80[] = "0x80";
    char *t80[] = {termin, arg80, nullptr};
    check(sys_spawn_wait(termin, t80, none) == 1, "terminator without a driver", "not 1");
    char raw[200];
    int len = read_raw("C:\\BBS\\TERMIN.LOG", raw, sizeof raw - 1);
    raw[len > 0 ? len : 0] = 0;
    // The whole log is compared, so it must hold the lines of these two runs alone, in this order.
    check_text(raw,
               "TERMIN 0x60: packet driver unloaded, vector restored, memory freed\r\n"
               "TERMIN 0x80: no packet driver\r\n",
               "terminator log");
    sys_chdir("C:\\");
}

void check_environment() {
    char **env = sys_environ();
    bool comspec = false;
    int n = 0;
    // Walks to the null pointer that ends the list; n is then the number of strings.
    for (; env[n]; ++n) {
        if (strncmp(env[n], "COMSPEC=", 8) == 0)
            comspec = true;
    }
    check(n > 0 && comspec, "environment copied", "no COMSPEC");
}

} // namespace

int main(void) {
    out = sys_fopen("C:\\RESULT.TXT", "wt+");
    // With no result file there is nowhere to report to, so code 2 sets this apart from failed
    // checks.
    if (!out)
        return 2;
    check_format();
    check_files();
    check_vectors();
    check_heap();
    check_word_wrap();
    check_spawn();
    check_environment();
    check_standins();
    // Written after every check has returned, so a file without this last line means the run
    // stopped early.
    fprintf(out, "%s\n", failures ? "FAILED" : "PASSED");
    fclose(out);
    return failures ? 1 : 0;
}
