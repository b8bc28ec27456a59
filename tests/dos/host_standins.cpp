// The DOS stand-ins' twins for the host build, so that a run on the host
// writes the same terminator log as a run under DOSBox.  Built twice:
// with STANDIN_DRIVER it is EPPPDD.EXE, without it TERMIN.COM.

#include <cstdio>
#include <cstring>
#include <string>

#include "demo/packet_driver.h"
#include "platform/host/machine/pc_image.h"

namespace {

// Where the resident handler lives in the emulated PC's memory.
constexpr uint32_t HANDLER_SEG = 0x9000;
constexpr uint32_t HANDLER = HANDLER_SEG << 4;

uint32_t vector_linear(const uint8_t *m, int n) {
    demo::Vector v = demo::get_vector(m, n);
    return (uint32_t(v.seg) * 16 + v.off) & 0xFFFFF;
}

#ifdef STANDIN_DRIVER

bool file_there(const char *name) {
    FILE *f = std::fopen(name, "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// Free: nothing hooked there yet, or only a bare IRET.
bool vector_free(const uint8_t *m, int n) {
    demo::Vector v = demo::get_vector(m, n);
    return (v.seg == 0 && v.off == 0) || m[vector_linear(m, n)] == 0xCF;
}

int run(uint8_t *m) {
    std::printf("Lanternwick test driver (stand-in for EPPPDD)\n");
    std::printf("Configuration PPPDRC.CFG %s, script SCRIPT.INI %s\n", file_there("PPPDRC.CFG") ? "found" : "missing",
                file_there("SCRIPT.INI") ? "found" : "missing");
    int n = PKT_FIRST_INT;
    while (n <= PKT_LAST_INT && !vector_free(m, n))
        ++n;
    if (n > PKT_LAST_INT) {
        std::printf("No free interrupt for the packet driver\n");
        return 1;
    }
    demo::write_handler(m, HANDLER, n, demo::get_vector(m, n));
    demo::set_vector(m, n, demo::Vector{HANDLER_SEG, 0});
    std::printf("Packet driver installed on interrupt 0x%02X\n", n);
    return 0;
}

#else

int parse_interrupt(const char *arg) {
    if (!arg || arg[0] != '0' || (arg[1] != 'x' && arg[1] != 'X') || !arg[2] || std::strlen(arg) > 4)
        return -1;
    int value = 0;
    for (const char *p = arg + 2; *p; ++p) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// The log takes the text as it stands (CR LF); the terminal turns the
// newline into CR LF by itself.
int finish(const char *text, int code) {
    std::string shown(text);
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0)
        shown.replace(shown.size() - 2, 2, "\n");
    std::fputs(shown.c_str(), stdout);
    if (FILE *log = std::fopen("TERMIN.LOG", "ab")) {
        std::fputs(text, log);
        std::fclose(log);
    }
    return code;
}

int run(uint8_t *m, const char *arg) {
    char line[96];
    int n = parse_interrupt(arg);
    if (n < 0) {
        std::snprintf(line, sizeof line, "TERMIN: bad argument [%s%s]\r\n", arg ? " " : "", arg ? arg : "");
        return finish(line, 1);
    }
    uint32_t h = vector_linear(m, n);
    if (h + PKT_OLD_VECTOR_AT > 0x100000 || std::memcmp(m + h + PKT_SIGNATURE_AT, PKT_SIGNATURE, 8) != 0) {
        std::snprintf(line, sizeof line, "TERMIN 0x%02X: no packet driver\r\n", n);
        return finish(line, 1);
    }
    demo::set_vector(m, n,
                     demo::Vector{host::pc_image_read16(m, h + PKT_OLD_VECTOR_AT + 2),
                                  host::pc_image_read16(m, h + PKT_OLD_VECTOR_AT)});
    std::snprintf(line, sizeof line, "TERMIN 0x%02X: packet driver unloaded, vector restored, memory freed\r\n", n);
    return finish(line, 0);
}

#endif

} // namespace

int main(int argc, char **argv) {
    uint8_t *m = host::pc_image_attach();
    if (!m) {
        std::fprintf(stderr, "%s: not started by lwsetup\n", argv[0]);
        return 2;
    }
#ifdef STANDIN_DRIVER
    (void)argc;
    return run(m);
#else
    return run(m, argc > 1 ? argv[1] : nullptr);
#endif
}
