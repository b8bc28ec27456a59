// The host platform without a terminal, for unit tests: keys come from a
// script, the text page and the cursor are read back, drives are
// directories the test made, and sys_exit hands control back to the test
// by throwing HostExit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

// Thrown by sys_exit (and by a break) in headless mode.
struct HostExit {
    int code; // the exit code, or HOST_BREAK after Ctrl+C
};
constexpr int HOST_BREAK = -1;

// Thrown when the program waits for a key and the script has none left.
struct KeysExhausted {};

struct HeadlessOptions {
    uint8_t mode = 3;                              // 3 colour, 7 monochrome
    std::map<char, std::string> drives;            // 'C' -> host directory
    char start_drive = 'C';
    std::string start_dir;                         // DOS form without drive, "" root
    std::vector<std::string> environment;          // name=value strings
    bool keys_from_file = false;                   // a 3 is a key, as from a redirected file, not a break
};

// (Re)starts the platform in headless mode; may be called once per test.
void headless_start(const HeadlessOptions &options);

// Queues keys as con_get_key will return them: a code below 256 as one
// byte, an extended key (256 + scan code) as 0 then the scan code.
void headless_keys(const std::vector<uint16_t> &keys);
// Queues the bytes of a text, one key each.
void headless_type(const std::string &text);
std::size_t headless_keys_left();

// The visible page as the display shows it.
uint16_t headless_cell(int row, int col); // 0-based; char low, attribute high
std::string headless_row(int row);        // the 80 characters of a row
int headless_cursor_row();                // 0-based, 25 or more when parked
int headless_cursor_col();

// How a headless run ended: `body` returned, or it called sys_exit (or was
// broken off) with `code`, or it waited for a key the script did not have.
// A run that ran out of keys is abandoned where it waited, so the files it
// had open are closed for it, as its exit would have.
struct HeadlessEnd {
    bool returned = false;
    bool exited = false;
    int code = 0;
    bool keys_ran_out = false;
};

// Runs `body` and catches how it ends; any other exception passes through.
HeadlessEnd headless_run(const std::function<void()> &body);

} // namespace host
