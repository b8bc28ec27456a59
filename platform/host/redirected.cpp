// Standard input or output redirected, as `lwsetup < keys > page` on the
// host: the keys are the input's bytes, taken as DOS takes a redirected
// file (each byte is a key, so 13 is Enter and 0 then a scan code an
// extended key), and with no terminal to draw on the last text page is
// written out as text when the program ends.

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

bool keys_from_input = false;
bool page_to_output = false;
bool input_ended = false;
bool utf8_page = false;
const char *exit_note = nullptr;

constexpr char NO_MORE_KEYS[] = "lwsetup: no more keys in the redirected input";

} // namespace

void redirected_boot() {
    keys_from_input = !isatty(STDIN_FILENO);
    page_to_output = keys_from_input && !isatty(STDOUT_FILENO);
    input_ended = false;
    exit_note = nullptr;
    if (page_to_output) {
        std::setlocale(LC_CTYPE, "");
        utf8_page = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
}

bool keys_redirected() { return keys_from_input; }
bool page_redirected() { return page_to_output; }

bool redirected_read(bool wait) {
    if (input_ended)
        return false;
    uint8_t buf[512];
    for (;;) {
        if (wait) {
            // Through the terminal's wait, so that a resize or a signal is
            // seen while a pipe is slow to give the next key.
            term_wait(STDIN_FILENO, -1);
        } else {
            pollfd pf{STDIN_FILENO, POLLIN, 0};
            if (poll(&pf, 1, 0) <= 0)
                return true;
        }
        ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i)
                keys_push(buf[i]);
            return true;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!wait)
                return true;
            continue;
        }
        input_ended = true;
        return false;
    }
}

void redirected_keys_exhausted() {
    con_printf("\r\n%s\r\n", NO_MORE_KEYS);
    exit_note = NO_MORE_KEYS;
    sys_exit(2);
}

std::string redirected_page() {
    std::string text;
    uint32_t base = page_base(active_page());
    for (int row = 0; row < ROWS; ++row) {
        std::string line;
        for (int col = 0; col < COLS; ++col) {
            uint8_t code = mem()[base + uint32_t(row * COLS + col) * 2];
            if (utf8_page) {
                char glyph[4];
                line.append(glyph, cp437_utf8(code, glyph));
            } else {
                line += cp437_ascii(code);
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

void redirected_end() {
    if (page_to_output) {
        page_to_output = false;
        std::string page = redirected_page();
        write_all(STDOUT_FILENO, page.data(), page.size());
    } else if (exit_note) {
        // The alternate screen that showed the line is gone: say it again
        // where it stays.
        std::string line = std::string(exit_note) + "\n";
        write_all(STDERR_FILENO, line.data(), line.size());
    }
    exit_note = nullptr;
}

} // namespace host
