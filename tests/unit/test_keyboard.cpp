// Keys as the screen takes them: read_key's translation, and a panel that
// waits for a key taking the whole key (an extended key's scan code never
// reaches the field or the question that follows).

#include "fixture.h"
#include "tests/golden/golden.h"

using namespace lwtest;

namespace {

constexpr uint16_t E = ENTER;

struct Outcome {
    Ending end;
    std::size_t keys_left;
    std::string cfg, script;
    std::string last_panel; // the message of the panel shown last
};

// The golden run's answers with `at[i]` (taken in turn, again from the
// first when they run out) at the i-th panel that waits for a key: each
// file's saved panel and its "Created" panel, then the test, the panel of
// the missing TERMIN.COM, keep, the completion screen.
Keys keys_at_panels(const Keys &at) {
    Keys k;
    std::size_t next = 0;
    for (const golden::Stage &s : golden::stages()) {
        if (!s.writes_file())
            continue;
        for (std::size_t i = 0; i < s.waits.size(); ++i) {
            bool panel = s.waits[i].only_if_saved || i + 1 == s.waits.size();
            k.push_back(panel ? at[next++ % at.size()] : uint16_t(s.waits[i].key));
        }
    }
    return cat({k, {'y', at[next % at.size()], 'y', at[(next + 1) % at.size()]}});
}

// The whole dialogue over old files, without TERMIN.COM, so that every
// panel that waits for a key is shown once.
Outcome whole_dialogue(const Keys &at) {
    Tree c;
    c.file("BBS/NETWORK.EXE");
    c.file("BBS/CONFIG.DAT");
    c.file("BBS/EPPPDD.EXE", "#!/bin/sh\necho driver\n", 0755);
    c.file("BBS/PPPDRC.CFG", "old\r\n");
    c.file("BBS/SCRIPT.INI", "ECHO ON\r\nold\r\n");
    start_platform(c, "BBS");
    keys(keys_at_panels(at));
    Outcome r;
    r.end = run([] { setup_run(); });
    r.keys_left = host::headless_keys_left();
    r.cfg = c.read("BBS/PPPDRC.CFG");
    r.script = c.read("BBS/SCRIPT.INI");
    r.last_panel = panel_text();
    return r;
}

TEST(Keyboard, ReadKeyTranslation) {
    struct Case {
        Keys queued;
        uint16_t code;
    } cases[] = {
        {{127}, 339}, {{22}, 338}, {{12}, 13}, {{13}, 13}, {{RIGHT}, 333}, {{F12}, 256 + 134},
        {{9}, 9},     {{27}, 27},   {{8}, 8},   {{'a'}, 'a'}, {{255}, 255},
    };
    for (const Case &k : cases) {
        host::headless_start({});
        host::headless_keys(k.queued);
        EXPECT_EQ(read_key(), k.code) << k.queued[0];
        EXPECT_EQ(host::headless_keys_left(), 0u);
    }
}

TEST(PanelKeys, WaitKeyTakesBothCodesOfAnExtendedKey) {
    struct Case {
        Keys queued;
        uint16_t code;
    } cases[] = {{{DOWN, 'x'}, DOWN}, {{F12, 'x'}, F12}, {{256 + 0, 'x'}, 256}, {{'P', 'x'}, 'P'}, {{255, 'x'}, 255}};
    for (const Case &k : cases) {
        host::headless_start({});
        keys(k.queued);
        EXPECT_EQ(wait_key(), k.code) << k.queued[0];
        EXPECT_EQ(host::headless_keys_left(), 1u);
    }
    host::headless_start({});
    keys({0});
    EXPECT_TRUE(run([] { wait_key(); }).keys_ran_out);
}

// Ctrl+C breaks at the wait of a notice that goes on, as in a field; a
// yes/no question takes it as a key and goes on waiting.
TEST(PanelKeys, CtrlCBreaksAtANoticeButNotAtAQuestion) {
    host::headless_start({});
    keys({3, 'x'});
    Ending e = run([] { wait_key(); });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, host::HOST_BREAK);
    host::headless_start({});
    keys({3, 'y'});
    EXPECT_EQ(ask_yes_no(), 1);
    EXPECT_EQ(host::headless_keys_left(), 0u);
}

// At a notice after which the program ends anyway, Ctrl+C is a key like
// any other: the run ends with that notice's own exit code, never as
// interrupted.  At a notice that goes on it breaks.
TEST(PanelKeys, CtrlCAtANoticeEndsAsThatNoticeDoes) {
    const uint16_t C = 3;
    struct Case {
        const char *name;
        Keys at; // the keys at the panels of the whole dialogue
        const char *shown;
    } cases[] = {
        {"PPPDRC.CFG saved", {C}, "Current file saved as C:\\BBS\\PPPDRC.BAK"},
        {"PPPDRC.CFG created", {E, C}, "Created C:\\BBS\\PPPDRC.CFG"},
        {"SCRIPT.INI saved", {E, E, C}, "Current file saved as C:\\BBS\\SCRIPT.BAK"},
        {"SCRIPT.INI created", {E, E, E, C}, "Created C:\\BBS\\SCRIPT.INI"},
        {"TERMIN.COM missing", {E, E, E, E, C}, "C:\\BBS\\TERMIN.COM not found!  Reinstall PPPD."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Outcome o = whole_dialogue(k.at);
        EXPECT_TRUE(o.end.exited);
        EXPECT_EQ(o.end.code, host::HOST_BREAK);
        EXPECT_EQ(o.last_panel, k.shown);
    }
    // The screens of the endings are cleared by then: the key taken and
    // the exit code tell which notice took Ctrl+C.
    Outcome done = whole_dialogue({E, E, E, E, E, C});
    EXPECT_TRUE(done.end.exited);
    EXPECT_EQ(done.end.code, 0);
    EXPECT_EQ(done.keys_left, 0u);
    EXPECT_EQ(done.script, golden::finished_script());
    // A driver that is not there ends the run (the BBS path's notices:
    // ExtendedKeysAtTheBbsPathPanels).
    Tree c;
    c.file("BBS/NETWORK.EXE");
    c.file("BBS/CONFIG.DAT");
    start_platform(c, "BBS");
    keys(cat({t(golden::keys_to("Test Configuration?")), {'y', C}}));
    Ending e = run([] { setup_run(); });
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(host::headless_keys_left(), 0u);
}

TEST(PanelKeys, ExtendedKeysAtEveryPanelChangeNoAnswer) {
    Outcome plain = whole_dialogue({E});
    ASSERT_TRUE(plain.end.exited);
    ASSERT_EQ(plain.end.code, 0);
    ASSERT_EQ(plain.keys_left, 0u);
    ASSERT_NE(plain.cfg.find("modem"), std::string::npos) << plain.cfg;
    Outcome extended = whole_dialogue({DOWN, LEFT, F1, UP, F10, END});
    EXPECT_TRUE(extended.end.exited);
    EXPECT_EQ(extended.end.code, 0);
    EXPECT_EQ(extended.keys_left, 0u);
    EXPECT_EQ(extended.cfg, plain.cfg);
    EXPECT_EQ(extended.script, plain.script);
}

// A key at each notice of a BBS path that ends the run, an extended key
// or Ctrl+C, ends it with exit code 1.
TEST(PanelKeys, ExtendedKeysAtTheBbsPathPanels) {
    struct Case {
        const char *name, *answer;
        Keys at;
    } cases[] = {
        {"the answer is empty", "", {DOWN}},
        {"NETWORK.EXE is not there", "c:\\none", {LEFT, F1}},
        {"Ctrl+C at the empty answer's notice", "", {3}},
        {"Ctrl+C at both notices of NETWORK.EXE not there", "c:\\none", {3, 3}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Tree c;
        start_platform(c, "");
        keys({ESC});
        type(k.answer);
        keys(cat({{ENTER}, k.at}));
        Ending e = run([] { setup_run(); });
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(host::headless_keys_left(), 0u);
    }
}

} // namespace
