#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal/terminal.h"
#include "fixture.h"

namespace {

// The mirror writing into a pipe, for a given terminal type and size.
class Mirror : public ::testing::Test {
protected:
    lwtest::TerminalPipe out;

    void start(const char *term, uint8_t mode = 3, bool utf8 = true, bool no_color = false, int rows = 25, int cols = 80,
               const char *colorterm = "") {
        host::HeadlessOptions options;
        options.mode = mode;
        host::headless_start(options);
        ASSERT_GE(out.fds[1], 0);
        host::TermConfig config;
        config.out_fd = out.fds[1];
        config.term = term;
        config.utf8 = utf8;
        config.no_color = no_color;
        config.colorterm = colorterm;
        config.rows = rows;
        config.cols = cols;
        ASSERT_EQ(host::term_attach(config), "");
    }
    // What one refresh sends.
    std::string refresh() {
        host::mirror_refresh();
        return out.drained();
    }
    void poke(int row, int col, uint8_t ch, uint8_t attr) {
        FarPtr page = far_ptr(host::video_mode() == 7 ? 0xB000 : 0xB800, 0);
        pc_pokew(far_add(page, uint16_t(row * 160 + col * 2)), uint16_t(attr << 8 | ch));
    }
};

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

TEST_F(Mirror, FirstRefreshDrawsTheWholePageThenNothingIsResent) {
    start("xterm-256color");
    poke(0, 0, 'A', 0x1E);
    poke(24, 79, 'Z', 0x4E);
    std::string first = refresh();
    EXPECT_EQ(first.rfind("\x1b(B\x1b[m\x1b[H\x1b[2J", 0), 0u) << "starts by resetting and clearing";
    EXPECT_TRUE(has(first, "A"));
    EXPECT_TRUE(has(first, "Z"));
    EXPECT_EQ(refresh(), "");
}

TEST_F(Mirror, TypingIntoAColouredFieldCostsOneByte) {
    start("xterm-256color");
    con_set_attr(0x1F);
    con_goto(10, 14);
    refresh();
    con_putc('a');
    refresh();
    con_putc('b');
    EXPECT_EQ(refresh(), "b");
    con_putc(130); // é
    EXPECT_EQ(refresh(), "\xc3\xa9");
}

TEST_F(Mirror, OnlyChangedCellsAreSent) {
    start("xterm-256color");
    refresh();
    poke(12, 40, 'x', 0x07);
    poke(12, 41, 'y', 0x07);
    std::string got = refresh();
    // One move there, the two cells, one move back to the cursor.
    EXPECT_EQ(got, "\x1b[13;41Hxy\x1b[1;1H");
}

// The refresh compares only the rows written since the last one: every
// way into the page marks what it wrote.
TEST_F(Mirror, EveryWriteIntoThePageReachesTheTerminal) {
    const struct {
        const char *how;
        std::function<void()> before, write;
        std::string shown;
    } cases[] = {
        {"word", [] {}, [&] { poke(7, 3, 'W', 0x07); }, "\x1b[8;4HW"},
        {"byte", [] {}, [] { pc_pokeb(far_ptr(0xB800, 9 * 160 + 2 * 5), 'B'); }, "\x1b[10;6HB"},
        {"teletype", [] { con_goto(1, 12); }, [] { con_putc('T'); }, "T"},
        {"clear to the end of the row", [&] { poke(4, 70, 'E', 0x07); }, [] {
             con_goto(60, 5);
             con_clear_eol();
         }, "\x1b[5;71H "},
        {"scroll", [&] {
             poke(24, 0, 'S', 0x07);
             con_goto(1, 25);
         }, [] { con_putc('\n'); }, "\x1b[24;1HS"},
        {"clear", [&] { poke(20, 20, 'C', 0x07); }, [] { con_clear(); }, "\x1b[21;21H "},
        {"image written directly", [] {}, [] {
             uint32_t at = 0xB8000 + 16 * 160 + 2 * 8;
             host::mem()[at] = 'D';
             host::page_written(at, 1);
         }, "\x1b[17;9HD"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.how);
        TearDown();
        start("xterm-256color");
        c.before();
        refresh();
        c.write();
        std::string got = refresh();
        EXPECT_TRUE(has(got, c.shown)) << got;
    }
}

// Another page shown: its rows against what the terminal has, no clear.
TEST_F(Mirror, AnotherPageIsComparedWhole) {
    start("xterm-256color");
    poke(2, 2, 'O', 0x07);
    refresh();
    pc_pokew(far_ptr(0xB900, 24 * 160 + 2 * 9), 0x0700 | 'N');
    EXPECT_EQ(refresh(), "");
    host::mem()[host::BDA_PAGE] = 1;
    std::string got = refresh();
    EXPECT_FALSE(has(got, "\x1b[2J"));
    EXPECT_FALSE(has(got, "O"));
    EXPECT_TRUE(has(got, "\x1b[25;1H         \x1b[38;5;248mN")) << got;
}

TEST_F(Mirror, CursorFollowsTheBiosCursorAndHidesWhenParked) {
    start("xterm-256color");
    refresh();
    pc_set_cursor(0, 26, 0);
    EXPECT_EQ(refresh(), "\x1b[?25l");
    pc_set_cursor(0, 5, 79);
    EXPECT_EQ(refresh(), "\x1b[6;80H\x1b[?12l\x1b[?25h");
    pc_set_cursor(0, 5, 80);
    EXPECT_EQ(refresh(), "\x1b[?25l");
}

// Moving the cursor costs what the cheapest of an address, a step, a
// carriage return or re-sending the cells in between costs.
TEST_F(Mirror, CursorMovesTheCheapestWay) {
    start("xterm-256color");
    con_set_attr(0x1F);
    con_goto(1, 14);
    con_printf("abcdefghij");
    pc_set_cursor(0, 13, 5);
    refresh();
    poke(13, 10, 'K', 0x1F); // the terminal now in the text's colours
    refresh();
    const struct {
        int row, col;
        std::string sent;
    } moves[] = {
        {13, 4, "\x08"},            // one left: backspace
        {13, 6, "ef"},              // right over cells already shown
        {13, 0, "\r"},              // to the start of the row
        {13, 9, "\x1b[9C"},         // far right: a relative move
        {13, 3, "\x1b[6D"},
        {20, 3, "\x1b[21;4H"},      // another row: an address
    };
    for (auto &m : moves) {
        pc_set_cursor(0, uint8_t(m.row), uint8_t(m.col));
        EXPECT_EQ(refresh(), m.sent) << m.row << "," << m.col;
    }
}

struct ColourCase {
    const char *term;
    uint8_t mode;
    bool no_color;
    uint8_t attr;
    std::string sgr; // what the change from light grey on black sends
    const char *colorterm = "";
};

// DOS blue is 1 and red 4, ANSI the other way round; bright colours are
// setaf 8-15 on 16-colour terminals and bold on 8-colour ones.  With 256
// colours the PC's palette is the nearest xterm-256 entry, with direct
// colour (terminfo or COLORTERM) its RGB.  The monochrome adapter knows
// underline, bright, reverse and blink.
const ColourCase colour_cases[] = {
    {"xterm-16color", 3, false, 0x1E, "\x1b[93m\x1b[44m"},
    {"xterm-16color", 3, false, 0x4E, "\x1b[93m\x1b[41m"},
    {"xterm-16color", 3, false, 0x71, "\x1b[34m\x1b[47m"},
    {"xterm-16color", 3, false, 0x6B, "\x1b[96m\x1b[43m"},
    {"xterm-16color", 3, false, 0x9E, "\x1b[5m\x1b[93m\x1b[44m"},
    {"xterm-256color", 3, false, 0x1E, "\x1b[38;5;227m\x1b[48;5;19m"},
    {"xterm-256color", 3, false, 0x6F, "\x1b[38;5;231m\x1b[48;5;130m"},
    {"xterm-256color", 3, false, 0x78, "\x1b[38;5;240m\x1b[48;5;248m"},
    {"xterm-256color", 3, false, 0x06, "\x1b[38;5;130m", "truecolour"}, // no name terminals use
    {"xterm-256color", 3, false, 0x06, "\x1b[38;2;170;85;0m", "truecolor"},
    {"xterm", 3, false, 0x6D, "\x1b[38;2;255;85;255m\x1b[48;2;170;85;0m", "24bit"},
    {"xterm-direct", 3, false, 0x1E, "\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m"},
    {"xterm", 3, false, 0x1E, "\x1b[1m\x1b[33m\x1b[44m"},
    {"xterm", 3, false, 0x14, "\x1b[31m\x1b[44m"},
    {"linux", 3, false, 0x1F, "\x1b[1m\x1b[44m"},
    {"linux", 3, false, 0x0F, "\x1b[1m"},
    {"vt100", 7, false, 0x70, "\x1b[7m"},
    {"vt100", 7, false, 0x01, "\x1b[4m"},
    {"vt100", 7, false, 0x0F, "\x1b[1m"},
    {"vt100", 7, false, 0x87, "\x1b[5m"},
    {"xterm-256color", 7, true, 0xF0, "\x1b[5m\x1b[7m"},
    {"xterm-256color", 7, true, 0x09, "\x1b[1m\x1b[4m"},
};

TEST_F(Mirror, Colours) {
    for (const ColourCase &c : colour_cases) {
        SCOPED_TRACE(std::string(c.term) + " attr " + std::to_string(c.attr));
        TearDown();
        start(c.term, c.mode, true, c.no_color, 25, 80, c.colorterm);
        refresh();
        poke(3, 3, 'Q', c.attr);
        std::string got = refresh();
        std::size_t q = got.find('Q');
        ASSERT_NE(q, std::string::npos);
        ASSERT_EQ(got.rfind("\x1b[4;4H", 0), 0u) << got;
        EXPECT_EQ(got.substr(6, q - 6), c.sgr);
    }
}

TEST_F(Mirror, MonochromeHidesInvisibleCellsAndUsesNoColour) {
    start("xterm-256color", 7, true, true);
    EXPECT_FALSE(host::mirror_has_colour());
    poke(0, 0, 'S', 0x00);
    poke(0, 1, 'T', 0x1E);
    std::string got = refresh();
    EXPECT_FALSE(has(got, "S"));
    EXPECT_TRUE(has(got, "T"));
    // A colour is CSI 3 or 4 and a digit; CSI 4 and a blank is the cursor's shape.
    for (char d = '0'; d <= '9'; ++d) {
        EXPECT_FALSE(has(got, std::string("\x1b[3") + d)) << "no foreground colour";
        EXPECT_FALSE(has(got, std::string("\x1b[4") + d)) << "no background colour";
    }
}

TEST_F(Mirror, AttributeChangesOnlyWhereItDiffers) {
    start("xterm-16color");
    refresh();
    for (int c = 0; c < 5; ++c)
        poke(1, c, 'a', 0x1E);
    poke(1, 5, 'b', 0x1F);
    std::string got = refresh();
    EXPECT_EQ(got, "\x1b[2;1H\x1b[93m\x1b[44maaaaa\x1b[97mb\x1b[1;1H");
}

struct GlyphCase {
    const char *term;
    bool utf8;
    uint8_t ch;
    std::string shown;
};

const GlyphCase glyph_cases[] = {
    {"xterm", true, 218, "\xe2\x94\x8c"},   // ┌
    {"xterm", true, 1, "\xe2\x98\xba"},     // ☺
    {"xterm", true, 127, "\xe2\x8c\x82"},   // ⌂
    {"xterm", true, 177, "\xe2\x96\x92"},   // ▒
    {"xterm", true, 0, " "},
    {"xterm", false, 218, "\x1b(0l"},       // through the alternate set
    {"xterm", false, 196, "\x1b(0q"},
    {"xterm", false, 177, "\x1b(0a"},
    {"xterm", false, 130, "?"},             // é has no stand-in
    {"sun", false, 218, "+"},             // no alternate set at all
    {"sun", false, 196, "-"},
    {"sun", false, 179, "|"},
    {"sun", false, 177, "#"},
    {"sun", false, 130, "?"},
};

TEST_F(Mirror, Glyphs) {
    for (const GlyphCase &c : glyph_cases) {
        SCOPED_TRACE(std::string(c.term) + " code " + std::to_string(c.ch) + (c.utf8 ? " utf-8" : ""));
        TearDown();
        start(c.term, 3, c.utf8);
        poke(0, 0, 'x', 0x07);
        refresh();
        poke(0, 0, c.ch, 0x07);
        std::string got = refresh();
        EXPECT_TRUE(has(got, c.shown)) << got;
    }
}

TEST_F(Mirror, AlternateSetLeftForPlainText) {
    start("xterm", 3, false);
    refresh();
    poke(0, 0, 218, 0x07);
    poke(0, 1, 'a', 0x07);
    std::string got = refresh();
    EXPECT_TRUE(has(got, "\x1b(0l\x1b(Ba")) << got;
}

TEST_F(Mirror, TooSmallShowsANoticeUntilLargeEnough) {
    start("xterm-256color");
    poke(5, 5, 'P', 0x1E);
    refresh();
    host::mirror_set_size(20, 60);
    std::string small = refresh();
    EXPECT_TRUE(has(small, "lwsetup needs an 80x25 terminal (this one is 60x20)"));
    EXPECT_FALSE(has(small, "P"));
    EXPECT_EQ(refresh(), "");
    host::mirror_set_size(24, 30);
    std::string narrow = refresh();
    EXPECT_TRUE(has(narrow, "(this one is 30x24)"));
    host::mirror_set_size(30, 100);
    std::string big = refresh();
    EXPECT_TRUE(has(big, "\x1b[2J"));
    EXPECT_TRUE(has(big, "P"));
    EXPECT_FALSE(has(big, "lwsetup needs"));
}

TEST_F(Mirror, WiderTerminalKeepsThePageTopLeft) {
    start("xterm-256color", 3, true, false, 30, 100);
    refresh();
    poke(0, 79, 'e', 0x07);
    poke(1, 0, 'n', 0x07);
    std::string got = refresh();
    EXPECT_EQ(got, "\x1b[79Ce\x1b[2;1Hn\x1b[1;1H");
}

TEST_F(Mirror, BellAtTheNextRefreshOnce) {
    start("xterm-256color");
    refresh();
    con_putc(7);
    EXPECT_EQ(refresh(), "\a");
    EXPECT_EQ(refresh(), "");
}

TEST_F(Mirror, ModeChangeRedrawsEverything) {
    start("xterm-256color");
    refresh();
    con_set_mode(7);
    std::string got = refresh();
    EXPECT_TRUE(has(got, "\x1b[2J"));
}

// The looks follow the video mode: monochrome in mode 7 even on a colour
// terminal, colours again after it.
TEST_F(Mirror, LooksFollowTheModeBackAndForth) {
    start("xterm-16color");
    refresh();
    con_set_mode(7);
    refresh();
    poke(3, 3, 'Q', 0x0F);
    EXPECT_EQ(refresh(), "\x1b[4;4H\x1b[1mQ\x1b[1;1H");
    con_set_mode(3);
    refresh();
    poke(3, 3, 'Q', 0x0F);
    EXPECT_EQ(refresh(), "\x1b[4;4H\x1b[97mQ\x1b[1;1H");
}

TEST(TerminalAttach, Refusals) {
    host::TermConfig config;
    config.out_fd = open("/dev/null", O_WRONLY);
    config.term = "no-such-terminal-type";
    EXPECT_EQ(host::term_attach(config), "terminal type 'no-such-terminal-type' is not known to terminfo");
    config.term = "dumb";
    EXPECT_EQ(host::term_attach(config), "terminal type 'dumb' cannot place the cursor");
    EXPECT_FALSE(host::mirror_attached());
    close(config.out_fd);
}

} // namespace

namespace {

// Every code shows as its own glyph, and every glyph of the upper half
// typed back gives its code.
TEST(CodePage437, GlyphsAreDistinctAndTypeBack) {
    std::set<uint32_t> seen;
    for (int c = 1; c < 256; ++c)
        EXPECT_TRUE(seen.insert(host::cp437_unicode(uint8_t(c))).second) << c;
    for (int c = 128; c < 256; ++c)
        EXPECT_EQ(host::cp437_from_unicode(host::cp437_unicode(uint8_t(c))), c);
    EXPECT_EQ(host::cp437_unicode(0xC4), 0x2500u);
    EXPECT_EQ(host::cp437_unicode(0xB0), 0x2591u);
    EXPECT_EQ(host::cp437_unicode(0xE1), 0x00DFu);
}

} // namespace
