// The host platform without a terminal, as the tests drive it: a fresh
// start, the key script, the page read back.

#include <poll.h>

#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/headless.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"

namespace host {

namespace {

std::vector<std::string> environment_text;
std::vector<char *> environment{nullptr};

// The test's key script, queued whole before the run: no wait takes time
// or draws the page (the test draws when it asks); the run ends back in
// the test, by KeysExhausted when a key is wanted past the script's end
// and by HostExit at sys_exit.
struct ScriptKeys final : KeySource {
    bool keys_from_file = false; // a 3 is a key, as from a redirected file
    void wait_for_key() override {
        if (!keys_pending())
            keys_exhausted();
    }
    void keys_exhausted() override { throw KeysExhausted{}; }
    bool ctrl_c_breaks() override { return !keys_from_file; }
    bool take_in_for_child(int) override { return false; }
    void sleep_beside_child(int events, bool) override {
        pollfd pf{events, POLLIN, 0};
        poll(&pf, 1, 10);
    }
    void draw() override {}
    void pass_time(unsigned) override {}
    void run_ends(int code) override { throw HostExit{code}; }
};

ScriptKeys script;

} // namespace

void headless_start(const HeadlessOptions &options) {
    key_source_use(script);
    speaker_quiet();
    host_reset(options.mode);
    dos_setup(options.drives, options.start_drive, options.start_dir);
    script.keys_from_file = options.keys_from_file;
    environment_text = options.environment;
    environment.clear();
    for (auto &s : environment_text)
        environment.push_back(s.data());
    environment.push_back(nullptr);
    environment_use(environment.data());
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

std::size_t headless_keys_left() { return keys_count(); }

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

HeadlessEnd headless_run(const std::function<void()> &body) {
    HeadlessEnd end;
    try {
        body();
        end.returned = true;
    } catch (const HostExit &e) {
        end.exited = true;
        end.code = e.code;
    } catch (const KeysExhausted &) {
        files_close_all();
        end.keys_ran_out = true;
    }
    return end;
}

} // namespace host
