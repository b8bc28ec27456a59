// TERMIN.COM for the host platform: unloads the packet driver that
// EPPPDD.EXE left on the interrupt given as "0x" and two hex digits.
// Exit codes: 0 unloaded, 1 no packet driver there, 2 bad argument, 3 not
// run by the host platform (no PC memory), 4 a packet driver this program
// cannot unload.

#include <cstdio>
#include <cstring>

#include "demo/packet_driver.h"
#include "platform/host/machine/pc_image.h"

using namespace demo;

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse_vector(const char *arg, int &n) {
    if (std::strlen(arg) != 4 || arg[0] != '0' || (arg[1] != 'x' && arg[1] != 'X'))
        return false;
    int hi = hex_digit(arg[2]), lo = hex_digit(arg[3]);
    if (hi < 0 || lo < 0)
        return false;
    n = hi * 16 + lo;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int n = 0;
    if (argc != 2 || !parse_vector(argv[1], n)) {
        std::printf("TERMIN: the interrupt must be 0x and two hex digits, e.g. TERMIN 0x60\n");
        return 2;
    }
    uint8_t *image = host::pc_image_attach();
    if (!image) {
        std::printf("TERMIN: no PC memory on fd 3 (run from lwsetup): nothing unloaded.\n");
        return 3;
    }
    Vector restored{}, freed{};
    switch (unload_packet_driver(image, n, restored, freed)) {
    case Unload::no_driver:
        std::printf("TERMIN: no packet driver at 0x%02X.\n", n);
        return 1;
    case Unload::foreign:
        std::printf("TERMIN: the packet driver at 0x%02X was not loaded by EPPPDD; left in place.\n", n);
        return 4;
    case Unload::done:
        break;
    }
    std::printf("Packet driver at 0x%02X unloaded, %s freed, vector back to %s.\n", n,
                format_vector(freed).c_str(), format_vector(restored).c_str());
    return 0;
}
