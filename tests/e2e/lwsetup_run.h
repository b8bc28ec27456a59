// What the lwsetup tests share: a drive tree mapped as C:, the program
// started in it, and the screen read the way the operator reads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen/editor.h"
#include "screen/screen.h"
#include "tests/e2e/drive_tree.h"
#include "tests/e2e/pty_session.h"
#include "tests/golden/golden.h"

namespace e2e {

// The panel's message row (screen/screen.h holds its geometry and colours,
// screen/editor.h the field's).
constexpr int PANEL_ROW = PANEL_TEXT_ROW;
// Column where the field after a prompt of `n` characters begins.
inline int field_col(const std::string &prompt) { return PANEL_TEXT_COL + int(prompt.size()) + 1; }

extern const char *const FILLER; // the field's empty cell, U+2592

// `len` cells of a row from `col`, each cell's glyph in UTF-8.
std::string cells(const Session &s, int row, int col, int len);
// The expected look of a field: `text` (UTF-8) then fillers up to `len`
// cells.
std::string field_look(const std::string &text, int len);

// A cell's colours as the PC attribute they show: background in the high
// nibble, foreground in the low one, the terminal's default colours read
// as light grey on black.
int dos_attr(const Cell &c);

// Screen dump for failure messages.
std::string dump(const Session &s);

// Waits for `text`; on failure the message carries the screen.
::testing::AssertionResult shows(Session &s, const std::string &text, double seconds = WAIT_SECONDS);
::testing::AssertionResult ends(Session &s, double seconds = WAIT_SECONDS);

class Lwsetup {
public:
    DriveTree tree;
    std::unique_ptr<Session> s;

    // Options for lwsetup with C: mapped to the tree, started in `dir`
    // (relative to the tree's root).
    Options options(const std::string &dir = "") const;
    Session &start(const Options &o);
    Session &start(const std::string &dir = "") { return start(options(dir)); }

    // A BBS tree at C:\BBS with the stand-ins of the PPP driver package.
    void bbs_with_driver(bool driver = true, bool terminator = true) const;
};

// Processes started from a program file inside the tree: the children
// that lwsetup ran from it, and what they left running.
std::vector<pid_t> processes_from(const DriveTree &tree);

extern const char *const DNS_PROMPT;

// The golden run's key at every question of the driver configuration,
// from the port to the key at its "Created" panel, each typed once its
// question shows; `dns`, when given, receives the name-server address
// offered.
::testing::AssertionResult driver_defaults(Session &s, std::string *dns = nullptr);
// The same for one pass of the dial script; or from one of its prompts on.
::testing::AssertionResult script_defaults(Session &s);
::testing::AssertionResult script_defaults_from(Session &s, const char *first);
// Every file's stage, up to the test's first question.
::testing::AssertionResult accept_every_default(Session &s, std::string *dns = nullptr);
// At the BBS path's question: Esc empties the field, Enter aborts, and the
// key at "Installation aborted!" ends the run.
::testing::AssertionResult abort_at_the_bbs_path(Session &s);

} // namespace e2e
