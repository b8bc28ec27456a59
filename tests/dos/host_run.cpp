// Runs lwsetup headless on the host with the keys of a file, as the DOS
// build runs under DOSBox with LWSETUP.COM < KEYS.TXT, so that the files
// both write can be compared.
//   dos_host_run [--mode 3|7] [--screen FILE] [--dir FILE] DRIVE_C START_DIR KEYFILE [NAME=VALUE ...]
// START_DIR is the DOS directory without the drive ("BBS", "" for the
// root).  Prints "exit N"; N is 2 when the keys ran out, after the line
// the DOS build shows then.  --screen writes the screen left at the end
// in the form of the DOS side's SCREEN.COM, --dir the drive and directory
// current at the end (nothing when that is too long to be read).  The keys
// are taken as DOS takes a redirected file: a 3 is a key, not a break.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/run/headless.h"
#include "setup/setup.h"

namespace {

void dump_screen(const char *path) {
    FILE *out = std::fopen(path, "wb");
    if (!out)
        return;
    VideoState v = pc_video_state();
    std::fprintf(out, "mode %u cursor %d,%d\r\n", v.mode, host::headless_cursor_row(), host::headless_cursor_col());
    for (int row = 0; row < 25; ++row) {
        std::string text, chars, attrs;
        char hex[3];
        for (int col = 0; col < 80; ++col) {
            uint16_t c = host::headless_cell(row, col);
            text += (c & 0xFF) >= 32 && (c & 0xFF) < 127 ? char(c) : '.';
            std::snprintf(hex, sizeof hex, "%02X", c & 0xFF);
            chars += hex;
            std::snprintf(hex, sizeof hex, "%02X", c >> 8);
            attrs += hex;
        }
        std::fprintf(out, "%02d text %s\r\n%02d char %s\r\n%02d attr %s\r\n", row, text.c_str(), row,
                     chars.c_str(), row, attrs.c_str());
    }
    std::fclose(out);
}

} // namespace

int main(int argc, char **argv) {
    const char *screen = nullptr, *dir = nullptr;
    host::HeadlessOptions options;
    while (argc > 2 && argv[1][0] == '-') {
        std::string option = argv[1];
        if (option == "--screen")
            screen = argv[2];
        else if (option == "--dir")
            dir = argv[2];
        else if (option == "--mode")
            options.mode = uint8_t(std::atoi(argv[2]));
        else
            break;
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--mode 3|7] [--screen FILE] [--dir FILE] DRIVE_C START_DIR KEYFILE [NAME=VALUE ...]\n",
                     argv[0]);
        return 64;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
        return 64;
    }
    std::string keys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    options.drives['C'] = argv[1];
    options.start_dir = argv[2];
    options.keys_from_file = true;
    for (int i = 4; i < argc; ++i)
        options.environment.push_back(argv[i]);
    host::headless_start(options);
    host::headless_type(keys);
    host::HeadlessEnd end = host::headless_run(setup_run);
    if (end.keys_ran_out) {
        // As the DOS build ends then: the line, then the platform's exit.
        end = host::headless_run([] {
            con_printf("\r\nlwsetup: no more keys in the redirected input\r\n");
            sys_exit(2);
        });
    }
    int code = end.code;
    if (screen)
        dump_screen(screen);
    char where[SYS_DIR_MAX + 4] = "C:\\";
    where[0] = char('A' + sys_get_drive());
    if (dir && sys_get_dir(0, where + 3) == 0)
        if (FILE *out = std::fopen(dir, "wb")) {
            std::fprintf(out, "%s\n", where);
            std::fclose(out);
        }
    std::printf("exit %d\n", code);
    return 0;
}
