// The command line, start-up order, the two modes of the host platform,
// and every way out.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal.h"

extern char **environ;

namespace host {

namespace {

Mode current = Mode::none;
std::vector<std::string> headless_env_text;
std::vector<char *> headless_env;

const char usage[] =
    "Usage: lwsetup [--help | --version]\n"
    "\n"
    "Sets up Lanternwick, the dial-up PPP add-on for the WWIV BBS: finds the\n"
    "BBS directory, writes the PPP driver's PPPDRC.CFG and the dial script\n"
    "SCRIPT.INI (keeping .BAK copies), tests the connection and turns the\n"
    "script's echo off.  Run it in the BBS directory, on a terminal.\n"
    "\n"
    "With standard input a file or a pipe, its bytes are the keys (13 Enter,\n"
    "0 then a scan code an extended key); with standard output not a\n"
    "terminal either, nothing is drawn and the last screen is printed at\n"
    "the end.  Exit status: 0 done, 1 stopped or refused, 2 the keys ran out\n"
    "or a bad command line.\n"
    "\n"
    "Options:\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Environment:\n"
    "  LWSETUP_DRIVE_A ... LWSETUP_DRIVE_Z\n"
    "               the host directory of each DOS drive (none set: C: is /)\n"
    "  LWSETUP_SPEAKER_WAV\n"
    "               a WAV file that records the speaker\n"
    "  NO_COLOR     monochrome, as on a PC without colour\n"
    "  TERM         the terminal's type, looked up in terminfo\n"
    "  LANG, LC_ALL, LC_CTYPE\n"
    "               a UTF-8 locale shows the PC's characters as themselves\n"
    "\n"
    "The manual: man lwsetup\n";

// The host program's arguments: --help and --version print and end the
// process, anything else is refused with exit code 2; the normal run has
// none.
void command_line(int argc, char **argv) {
    // Every argument is checked before any is acted on: "--help x" is as
    // wrong as "x".
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0)
            continue;
        bool option = arg[0] == '-' && arg[1] != 0;
        std::fprintf(stderr, "lwsetup: %s '%s'\n%s", option ? "unknown option" : "unexpected argument", arg, usage);
        std::exit(2);
    }
    if (argc < 2)
        return;
    std::fputs(std::strcmp(argv[1], "--help") == 0 ? usage : "lwsetup 1.1\n", stdout);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

// The program's entry is setup/main.cpp on both platforms, and on DOS it
// ignores its command line.  The host reads its own from here: glibc calls
// each function in .init_array with main's argc, argv and envp.  They are
// looked at when the platform starts on a terminal, not in the tests'
// headless mode.
int saved_argc = 0;
char **saved_argv = nullptr;

void keep_command_line(int argc, char **argv, char **) {
    saved_argc = argc;
    saved_argv = argv;
}

[[gnu::section(".init_array"), gnu::used]] void (*keep_command_line_at_start)(int, char **, char **) =
    keep_command_line;

} // namespace


Mode mode() { return current; }
bool headless() { return current == Mode::headless; }

void boot() {
    if (current != Mode::none)
        return;
    current = Mode::terminal;
    if (saved_argv)
        command_line(saved_argc, saved_argv);
    // All that can refuse comes before the terminal is taken, so that a
    // refusal leaves it untouched.
    dos_boot();
    pc_boot();
    redirected_boot();
    if (page_redirected()) {
        // No terminal to ask: the colour PC the DOS build is usually run on.
        speaker_boot();
        pc_reset(3);
        return;
    }
    term_boot();
    pc_reset(term_has_colour() ? 3 : 7);
}

void host_exit(int code) {
    files_close_all();
    if (current == Mode::headless)
        throw HostExit{code};
    term_restore();
    redirected_end();
    std::exit(code & 0xFF);
}

void host_break() {
    files_close_all();
    if (current == Mode::headless)
        throw HostExit{HOST_BREAK};
    term_restore();
    redirected_end();
    (void)!write(STDERR_FILENO, "^C\n", 3);
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    std::_Exit(130);
}

void headless_start(const HeadlessOptions &options) {
    current = Mode::headless;
    files_close_all();
    pc_reset(options.mode);
    while (keys_pending())
        keys_pop();
    tone_log().clear();
    dos_setup(options.drives, options.start_drive, options.start_dir);
    headless_env_text = options.environment;
    headless_env.clear();
    for (auto &s : headless_env_text)
        headless_env.push_back(s.data());
    headless_env.push_back(nullptr);
}

void headless_keys(const std::vector<uint16_t> &keys) {
    for (uint16_t k : keys) {
        if (k < 256) {
            keys_push(uint8_t(k));
        } else {
            keys_push(0);
            keys_push(uint8_t(k - 256));
        }
    }
}

void headless_type(const std::string &text) {
    for (unsigned char c : text)
        keys_push(c);
}

uint16_t headless_cell(int row, int col) {
    uint32_t a = page_base(active_page()) + uint32_t(row * COLS + col) * 2;
    return uint16_t(mem()[a] | mem()[a + 1] << 8);
}

std::string headless_row(int row) {
    std::string s;
    for (int c = 0; c < COLS; ++c)
        s += char(headless_cell(row, c) & 0xFF);
    return s;
}

int headless_cursor_row() {
    int row, col;
    cursor_get(active_page(), row, col);
    return row;
}

int headless_cursor_col() {
    int row, col;
    cursor_get(active_page(), row, col);
    return col;
}

} // namespace host

using namespace host;

extern "C" {

char **sys_environ(void) {
    boot();
    return headless() ? headless_env.data() : environ;
}

void sys_exit(int code) {
    boot();
    host_exit(code);
}

} // extern "C"
