// Standard input or output redirected, as `lwsetup < keys > page` on the
// host: the keys are the input's bytes, taken as DOS takes a redirected
// file (each byte is a key, so 13 is Enter and 0 then a scan code an
// extended key).  With no terminal to draw on, the connection test's lines
// go to standard error as they are written, and the last screen the
// operator would have read is written out as text when the program ends:
// the page as it was before the closing clear.

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"

namespace host {

namespace {

// What the redirection decided at start-up and what it has seen since,
// reset whole by redirected_boot.
struct Redirection {
    bool keys_from_input = false;
    bool page_to_output = false;
    bool input_ended = false;
    bool utf8_page = false;
    const char *exit_note = nullptr;
    std::string before_clear; // the last page with text on it that a clear wiped
    bool echo_mid_line = false; // standard error's last line not ended yet
};
Redirection redirection;

constexpr char NO_MORE_KEYS[] = "lwsetup: no more keys in the redirected input";

} // namespace

void redirected_boot() {
    redirection = Redirection{};
    redirection.keys_from_input = !isatty(STDIN_FILENO) || answers_scripted();
    redirection.page_to_output = redirection.keys_from_input && !isatty(STDOUT_FILENO);
    if (redirection.page_to_output) {
        std::setlocale(LC_CTYPE, "");
        redirection.utf8_page = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
}

bool keys_redirected() { return redirection.keys_from_input; }
bool page_redirected() { return redirection.page_to_output; }

namespace {

// Queues what the input has (waiting for some when `wait`, else only what
// is there now); false once it has ended and nothing more will come.
bool read_input(bool wait) {
    if (redirection.input_ended)
        return false;
    uint8_t buf[512];
    for (;;) {
        if (wait) {
            // Through the terminal's wait, so that a resize or a signal is
            // seen while a pipe is slow to give the next key; only input
            // that is there is read, so that no read blocks past a
            // hang-up or a termination.
            if (!(term_wait(STDIN_FILENO, -1) & 2))
                continue;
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
        redirection.input_ended = true;
        return false;
    }
}

// The input's bytes, read as they are wanted (a pipe may still be
// writing them); a child gets them as a script's keys, when it asks.
struct RedirectedKeys final : KeySource {
    void wait_for_key() override {
        while (!keys_pending()) {
            draw();
            if (!read_input(true))
                keys_exhausted();
        }
    }
    // The line is the host's, not the program's: it goes to standard
    // error once the terminal is given back, never onto the page.
    void keys_exhausted() override {
        redirection.exit_note = NO_MORE_KEYS;
        sys_exit(2);
    }
    bool ctrl_c_breaks() override { return false; }
    bool take_in_for_child(int) override { return keys_pending() || read_input(false); }
    void sleep_beside_child(int events, bool) override { term_wait(events, 10); }
};

RedirectedKeys redirected;

} // namespace

KeySource &redirected_keys() { return redirected; }

void redirected_exit_note(const char *line) { redirection.exit_note = line; }

namespace {

void append_glyph(std::string &text, uint8_t code) {
    if (redirection.utf8_page) {
        char glyph[4];
        text.append(glyph, cp437_utf8(code, glyph));
    } else {
        text += cp437_ascii(code);
    }
}

} // namespace

std::string redirected_page() {
    std::string text;
    uint32_t base = page_base(active_page());
    for (int row = 0; row < ROWS; ++row) {
        std::string line;
        for (int col = 0; col < COLS; ++col)
            append_glyph(line, mem()[base + uint32_t(row * COLS + col) * 2]);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

void redirected_before_clear() {
    if (!redirection.page_to_output)
        return;
    std::string page = redirected_page();
    if (page.find_first_not_of('\n') != std::string::npos)
        redirection.before_clear = std::move(page);
}

// Lines for the screen in teletype fashion (the test's progress, the
// children's output) copied to standard error as they come, in the
// locale's characters: CR LF as a line end, other control bytes dropped.
void redirected_echo(const char *bytes, std::size_t n) {
    if (!redirection.page_to_output)
        return;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(bytes[i]);
        if (c == '\n' || c == '\t' || c >= 32)
            c < 128 ? void(text += char(c)) : append_glyph(text, c);
    }
    if (!text.empty())
        redirection.echo_mid_line = text.back() != '\n';
    write_all(STDERR_FILENO, text.data(), text.size());
}

// A line of the host's own on standard error starts on a line of its own.
void redirected_line_start() {
    if (redirection.echo_mid_line)
        write_all(STDERR_FILENO, "\n", 1);
    redirection.echo_mid_line = false;
}

void redirected_end() {
    if (redirection.page_to_output) {
        redirection.page_to_output = false;
        std::string page = redirected_page();
        if (page.find_first_not_of('\n') == std::string::npos && !redirection.before_clear.empty())
            page = redirection.before_clear;
        write_all(STDOUT_FILENO, page.data(), page.size());
    }
    if (redirection.exit_note) {
        std::string line = (redirection.echo_mid_line ? "\n" : "") + std::string(redirection.exit_note) + "\n";
        write_all(STDERR_FILENO, line.data(), line.size());
    }
    redirection.exit_note = nullptr;
}

} // namespace host
