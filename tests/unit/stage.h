// What the tests of the stages that write a file share: a stage run over
// a scratch BBS directory, the question and the field on its panel, and
// the golden every-default files with the lines a case changes.
#pragma once

#include "fixture.h"
#include "tests/golden/golden.h"

namespace lwtest {

using Lines = std::vector<std::string>;

constexpr uint16_t E = ENTER;
const uint16_t ANY = ' '; // the key at a notice

// The question on the panel and what its field shows, while the field
// waits for its first key.
inline std::string asked() {
    std::string row = host::headless_row(PANEL_TEXT_ROW);
    return row.substr(PANEL_TEXT_COL, std::size_t(host::headless_cursor_col() - PANEL_TEXT_COL - 1));
}
inline std::string field() {
    std::string row = host::headless_row(PANEL_TEXT_ROW), s;
    for (int c = host::headless_cursor_col(); c < SCREEN_COLS && uint8_t(row[c]) != FILLER && row[c] != ' '; ++c)
        s += row[c];
    return s;
}

struct Stage : ::testing::Test {
    Tree c;
    WizardTexts w;
    void SetUp() override { begin(); }
    void begin() {
        fs::remove_all(c.at("bbs"));
        c.dir("bbs");
        start(c, "BBS");
        std::strcpy(setup_state.bbs_dir, "C:\\BBS");
        std::memset(&w, 0, sizeof w);
    }
    // As the run does: the file steps' start, then the stage.
    Ending driver(const Keys &k) {
        keys(k);
        return run([&] {
            start_files(&w);
            begin_stage(&w, "PPPDRC.CFG");
            write_stage(&w, stage_of("PPPDRC.CFG"));
        });
    }
    // PPPDRC.CFG as a fresh stage writes it after the keys, which end at
    // its closing notice.
    std::string driver_file(const Keys &k) {
        begin();
        Ending e = driver(k);
        EXPECT_TRUE(e.returned);
        EXPECT_EQ(host::headless_keys_left(), 0u);
        return c.read("bbs/PPPDRC.CFG");
    }
    Ending script(const Keys &k, bool backup = true) {
        keys(k);
        return run([&] {
            if (backup) {
                start_files(&w);
                begin_stage(&w, "SCRIPT.INI");
            }
            write_stage(&w, stage_of("SCRIPT.INI"));
        });
    }
};

// The every-default file of a stage with some of its lines edited: each
// edit puts `with` in the place of the line at `line`, or after it.
struct Edit {
    std::size_t line;
    Lines with;
    bool after = false;
};
inline Lines edited(const std::string &every_default, std::initializer_list<Edit> edits) {
    Lines in = golden::lines(every_default), out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        Lines here = {in[i]}, then;
        for (const Edit &e : edits)
            if (e.line == i)
                (e.after ? then : here) = e.with;
        out.insert(out.end(), here.begin(), here.end());
        out.insert(out.end(), then.begin(), then.end());
    }
    return out;
}
inline std::string after(const std::string &line, const std::string &prefix) {
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    return line.substr(prefix.size());
}


} // namespace lwtest
