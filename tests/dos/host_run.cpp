// Runs lwsetup headless on the host with the keys of a file, as the DOS
// build runs under DOSBox with LWSETUP.COM < KEYS.TXT, so that the files
// both write can be compared.
//   dos_host_run DRIVE_C START_DIR KEYFILE [NAME=VALUE ...]
// START_DIR is the DOS directory without the drive ("BBS", "" for the
// root).  Prints "exit N"; N is 2 when the keys ran out, as on DOS.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/headless.h"

int lwsetup_main();

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DRIVE_C START_DIR KEYFILE [NAME=VALUE ...]\n", argv[0]);
        return 64;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
        return 64;
    }
    std::string keys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    host::HeadlessOptions options;
    options.drives['C'] = argv[1];
    options.start_dir = argv[2];
    for (int i = 4; i < argc; ++i)
        options.environment.push_back(argv[i]);
    host::headless_start(options);
    host::headless_type(keys);
    int code;
    try {
        lwsetup_main();
        code = 0;
    } catch (const host::HostExit &e) {
        code = e.code;
    } catch (const host::KeysExhausted &) {
        code = 2;
    }
    std::printf("exit %d\n", code);
    return 0;
}
