// A child program for the spawn tests.  The first argument picks what it
// does:
//   report           prints its arguments, environment, directory, open
//                    descriptors and terminal size, one per line
//   exit N           ends with exit code N
//   key N            reads N bytes in raw mode and prints them in hex
//   line             reads one line in the terminal's own mode
//   signal N         ends itself with signal N
//   escape           writes ANSI escape sequences
//   resident V S O   hooks interrupt V to S:O (hex) and leaves a packet
//                    driver signature there, as a resident program does
//   quiet MS         waits MS milliseconds without reading anything
//   poll MODE MS N   polls its terminal (MODE raw: raw without echo, line:
//                    as it is) for up to MS milliseconds, then reads N
//                    bytes only if poll found input, and prints them in hex
//   peek S O ...     prints the word of the memory image at each S:O (hex)
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/machine/pc_image.h"

extern char **environ;

namespace {

// Raw input without echo, output still with CR LF, as a program that reads
// single keys sets its terminal.
void raw_terminal() {
    struct termios t;
    tcgetattr(0, &t);
    cfmakeraw(&t);
    t.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &t);
}

// Reads `n` bytes one by one and prints them in hex, ending the line.
int print_keys(int n) {
    for (int i = 0; i < n; ++i) {
        unsigned char c;
        if (read(0, &c, 1) != 1)
            return 3;
        std::printf(" %02x", c);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const char *what = argc > 1 ? argv[1] : "";
    if (!std::strcmp(what, "report")) {
        std::printf("argc=%d\n", argc);
        for (int i = 0; i < argc; ++i)
            std::printf("argv[%d]=<%s>\n", i, argv[i]);
        for (char **e = environ; *e; ++e)
            std::printf("env=<%s>\n", *e);
        char cwd[4096];
        std::printf("cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        std::printf("fds=");
        if (DIR *d = opendir("/proc/self/fd")) {
            int self = dirfd(d);
            bool first = true;
            while (dirent *e = readdir(d)) {
                if (e->d_name[0] == '.' || std::atoi(e->d_name) == self)
                    continue;
                std::printf("%s%s", first ? "" : ",", e->d_name);
                first = false;
            }
            closedir(d);
        }
        struct winsize ws{};
        ioctl(1, TIOCGWINSZ, &ws);
        std::printf("\nsize=%dx%d tty=%d\n", ws.ws_col, ws.ws_row, isatty(0));
        return 0;
    }
    if (!std::strcmp(what, "exit") && argc > 2)
        return std::atoi(argv[2]);
    if (!std::strcmp(what, "key") && argc > 2) {
        raw_terminal();
        std::printf("ready\n");
        std::fflush(stdout);
        std::printf("got");
        return print_keys(std::atoi(argv[2]));
    }
    if (!std::strcmp(what, "line")) {
        std::printf("name? ");
        std::fflush(stdout);
        char line[128];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
        line[std::strcspn(line, "\n")] = 0;
        std::printf("line=<%s>\n", line);
        return 0;
    }
    if (!std::strcmp(what, "signal") && argc > 2) {
        std::printf("going\n");
        std::fflush(stdout);
        std::signal(std::atoi(argv[2]), SIG_DFL);
        std::raise(std::atoi(argv[2]));
        return 0;
    }
    if (!std::strcmp(what, "escape")) {
        std::printf("\x1b[31mRED\x1b[0m\n");
        return 0;
    }
    if (!std::strcmp(what, "resident") && argc > 4) {
        uint8_t *mem = host::pc_image_attach();
        if (!mem)
            return 2;
        unsigned v = unsigned(std::strtoul(argv[2], nullptr, 16));
        unsigned seg = unsigned(std::strtoul(argv[3], nullptr, 16));
        unsigned off = unsigned(std::strtoul(argv[4], nullptr, 16));
        uint32_t at = (seg << 4) + off;
        mem[at] = 0xEB; // jmp short over the signature
        mem[at + 1] = 0x0A;
        mem[at + 2] = 0x90;
        std::memcpy(mem + at + 3, "PKT DRVR", 9);
        mem[v * 4] = uint8_t(off);
        mem[v * 4 + 1] = uint8_t(off >> 8);
        mem[v * 4 + 2] = uint8_t(seg);
        mem[v * 4 + 3] = uint8_t(seg >> 8);
        std::printf("resident on 0x%02X\n", v);
        return 0;
    }
    if (!std::strcmp(what, "poll") && argc > 4) {
        if (!std::strcmp(argv[2], "raw"))
            raw_terminal();
        std::printf("polling\n");
        std::fflush(stdout);
        pollfd p{0, POLLIN, 0};
        bool ready = poll(&p, 1, std::atoi(argv[3])) > 0 && (p.revents & POLLIN);
        std::printf(ready ? "got" : "no key");
        return print_keys(ready ? std::atoi(argv[4]) : 0);
    }
    if (!std::strcmp(what, "peek")) {
        const uint8_t *mem = host::pc_image_attach();
        if (!mem)
            return 2;
        for (int i = 2; i + 1 < argc; i += 2) {
            uint32_t at = (uint32_t(std::strtoul(argv[i], nullptr, 16)) << 4) + uint32_t(std::strtoul(argv[i + 1], nullptr, 16));
            std::printf("%s:%s=%04X\n", argv[i], argv[i + 1], host::pc_image_read16(mem, at));
        }
        return 0;
    }
    if (!std::strcmp(what, "quiet") && argc > 2) {
        usleep(useconds_t(std::atoi(argv[2])) * 1000);
        return 0;
    }
    std::fprintf(stderr, "lwchild: unknown request\n");
    return 100;
}
