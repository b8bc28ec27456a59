// Start-up order, the two modes of the host platform, and every way out.

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/host/headless.h"
#include "platform/host/host.h"

extern char **environ;

namespace host {

namespace {

Mode current = Mode::none;
std::vector<std::string> headless_env_text;
std::vector<char *> headless_env;

} // namespace

Mode mode() { return current; }
bool headless() { return current == Mode::headless; }

void boot() {
    if (current != Mode::none)
        return;
    current = Mode::terminal;
    // All that can refuse comes before the terminal is taken, so that a
    // refusal leaves it untouched.
    dos_boot();
    pc_boot();
    term_boot();
    pc_reset(term_has_colour() ? 3 : 7);
}

void host_exit(int code) {
    files_close_all();
    if (current == Mode::headless)
        throw HostExit{code};
    term_restore();
    std::exit(code & 0xFF);
}

void host_break() {
    files_close_all();
    if (current == Mode::headless)
        throw HostExit{HOST_BREAK};
    term_restore();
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
