/*
 * Drives the text screen layer on a headless 80x25 page: each test writes through the console,
 * frame, panel or banner calls, then reads cells, cursor and logged tones back from the host. A
 * cell is a 16-bit word, attribute in the high byte and character code in the low one. con_goto
 * and con_where_x/y count from 1, while put_text, draw_frame and the cell readers count from 0;
 * the writers take the column first, the readers the row. The host has to be started before
 * screen_start, which picks the page that later writes go to.
 */
#include "fixture.h"

using namespace lwtest;

namespace {

// Each test gets a fresh host and a zeroed setup_state, so no cursor, attribute or tone log
// carries over from the test before.
struct Screen : ::testing::Test {
    void SetUp() override {
        host::headless_start({});
        std::memset(&setup_state, 0, sizeof setup_state);
        screen_start();
    }
    // Every cell holds its own index, so a stray write shows.
    void pattern() {
        // 2000 is 80 * 25. The codes run from 48 to 111 and repeat every 64 cells, so neighbours
        // differ both sideways and, being 80 cells apart, up and down. Row 2, column 5 is index
        // 165: 165 % 64 + 48 = 85, cell 0x2055.
        for (int i = 0; i < 2000; ++i)
            pc_pokew(far_ptr(0xB800, uint16_t(i * 2)), uint16_t(0x2000 | (i % 64 + 48)));
    }
    uint16_t pattern_cell(int row, int col) { return uint16_t(0x2000 | ((row * 80 + col) % 64 + 48)); }
};

TEST_F(Screen, TeletypeControlCodes) {
    con_set_attr(0x1E);
    con_goto(5, 3);
    // 'a' goes to column 5 and 'b' to column 6; the backspace only steps back to 6, where X
    // replaces the 'b' and leaves the cursor in column 7.
    con_printf("ab\bX");
    EXPECT_EQ(host::headless_row(2).substr(4, 3), "aX ");
    // A newline only moves down: column 7 is kept until the carriage return.
    con_putc('\n');
    EXPECT_EQ(con_where_x(), 7);
    EXPECT_EQ(con_where_y(), 4);
    con_putc('\r');
    EXPECT_EQ(con_where_x(), 1);
    con_putc('\b');
    EXPECT_EQ(con_where_x(), 1);
    con_putc(7);
    EXPECT_EQ(con_where_x(), 1);
    EXPECT_EQ(char_at(3, 0), ' ');
    // Tab, vertical tab and form feed are no control codes here: each is stored as a character and
    // takes one cell.
    for (uint8_t c : {9, 11, 12})
        con_putc(c);
    EXPECT_EQ(char_at(3, 0), 9);
    EXPECT_EQ(char_at(3, 1), 11);
    EXPECT_EQ(char_at(3, 2), 12);
    EXPECT_EQ(attr_at(3, 2), 0x1E);
}

// A position outside columns 1 to 80 and rows 1 to 25 leaves the cursor
// where it was; the corners are inside.
TEST_F(Screen, GotoOutsideThePageIsIgnored) {
    const struct {
        int col, row;
        bool moves;
    } cases[] = {
        {1, 1, true},   {80, 25, true},  {0, 3, false},  {81, 3, false},
        {5, 0, false},  {5, 26, false},  {80, 26, false}, {-1, -1, false},
    };
    for (const auto &k : cases) {
        // Starting from a known position tells an ignored call from a move. The case 80,26 has a
        // valid column, so it also shows that a bad row does not let half the move through.
        con_goto(7, 9);
        con_goto(k.col, k.row);
        EXPECT_EQ(con_where_x(), k.moves ? k.col : 7) << k.col << "," << k.row;
        EXPECT_EQ(con_where_y(), k.moves ? k.row : 9) << k.col << "," << k.row;
    }
}

TEST_F(Screen, TeletypeWrapsAndScrollsWithABlankRowInTheCurrentAttribute) {
    // 2000 characters fill the page and force one scroll; the other three take columns 1 to 3 of
    // the bottom row, which leaves the cursor in column 4.
    for (int i = 0; i < 80 * 25 + 3; ++i)
        con_putc('A' + i % 26);
    EXPECT_EQ(con_where_y(), 25);
    EXPECT_EQ(con_where_x(), 4);
    con_goto(80, 24);
    con_set_attr(0x4E);
    // Column 80 wraps at once, here to row 25 without a scroll. The newline below then scrolls,
    // lifting the 'z' from 0-based row 23 to 22.
    con_putc('z');
    EXPECT_EQ(con_where_x(), 1);
    EXPECT_EQ(con_where_y(), 25);
    con_goto(1, 25);
    con_putc('\n');
    EXPECT_EQ(char_at(22, 79), 'z');
    for (int c = 0; c < 80; ++c)
        ASSERT_EQ(host::headless_cell(24, c), 0x4E20) << c;
}

TEST_F(Screen, PutTextWritesCellsWithoutMovingTheCursorAndWrapsToTheNextRow) {
    pattern();
    con_goto(3, 3);
    put_text(5, 2, "", 0x4E);
    EXPECT_EQ(host::headless_cell(2, 5), pattern_cell(2, 5));
    // The text is stored byte for byte: code 7 does not ring and %s is not a format. Three bytes
    // fill columns 77 to 79 and the rest continue at column 0 of row 3.
    put_text(77, 2, "\x07\xC4\x82\xFF%s", 0x4E);
    EXPECT_EQ(host::headless_cell(2, 77), 0x4E07);
    EXPECT_EQ(host::headless_cell(2, 78), 0x4EC4);
    EXPECT_EQ(host::headless_cell(2, 79), 0x4E82);
    EXPECT_EQ(host::headless_cell(3, 0), 0x4EFF);
    EXPECT_EQ(host::headless_cell(3, 1), 0x4E00 | '%');
    EXPECT_EQ(host::headless_cell(3, 2), 0x4E00 | 's');
    EXPECT_EQ(host::headless_cell(3, 3), pattern_cell(3, 3));
    EXPECT_EQ(host::headless_cell(2, 76), pattern_cell(2, 76));
    EXPECT_EQ(con_where_x(), 3);
    EXPECT_EQ(con_where_y(), 3);
}

TEST_F(Screen, FrameWithItsShadow) {
    pattern();
    draw_frame(4, 2, 10, 6, 0x4E); // columns 4..9, rows 2..5
    const char *rows[] = {"\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3    \xB3", "\xB3    \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(host::headless_cell(2 + r, 4 + c), 0x4E00 | uint8_t(rows[r][c])) << r << "," << c;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // Right and bottom are exclusive, so the shadow lies in column 10 and row 6. It starts
            // one cell down and one cell in, leaving (2,10) and (6,4) unshaded.
            bool frame = r >= 2 && r <= 5 && c >= 4 && c <= 9;
            bool shadow = (c == 10 && r >= 3 && r <= 6) || (r == 6 && c >= 5 && c <= 10);
            if (frame)
                continue;
            // Shading replaces only the attribute; the character underneath stays.
            uint16_t want = shadow ? uint16_t(ATTR_SHADE << 8 | (pattern_cell(r, c) & 0xFF)) : pattern_cell(r, c);
            ASSERT_EQ(host::headless_cell(r, c), want) << r << "," << c;
        }
}

TEST_F(Screen, NarrowAndFlatFrames) {
    draw_frame(0, 0, 2, 3, 0x1E); // two columns: corners and edges only
    EXPECT_EQ(char_at(0, 0), 0xDA);
    EXPECT_EQ(char_at(0, 1), 0xBF);
    EXPECT_EQ(char_at(1, 0), 0xB3);
    EXPECT_EQ(char_at(1, 1), 0xB3);
    EXPECT_EQ(char_at(2, 0), 0xC0);
    EXPECT_EQ(char_at(2, 1), 0xD9);
    draw_frame(10, 5, 14, 7, 0x1E); // two rows: no middle row
    EXPECT_EQ(host::headless_row(5).substr(10, 4), "\xDA\xC4\xC4\xBF");
    EXPECT_EQ(host::headless_row(6).substr(10, 4), "\xC0\xC4\xC4\xD9");
    EXPECT_EQ(attr_at(7, 11), ATTR_SHADE);
    EXPECT_EQ(attr_at(6, 14), ATTR_SHADE);
    EXPECT_EQ(attr_at(5, 14), ATTR_SHADE);
}

TEST_F(Screen, PanelPlacesTheCursorOneCellAfterItsMessage) {
    struct Case {
        std::size_t length;
        int row, col; // 0-based cursor after the panel
    };
    // The longest message whose cursor still fits: in the last column.
    const std::size_t fits = SCREEN_COLS - PANEL_TEXT_COL - 2;
    const Case cases[] = {{0, PANEL_TEXT_ROW, PANEL_TEXT_COL + 1},
                          {fits - 1, PANEL_TEXT_ROW, SCREEN_COLS - 2},
                          {fits, PANEL_TEXT_ROW, SCREEN_COLS - 1},
                          {fits + 1, 3, 4}}; // con_goto ignores a column past the last
    for (const Case &k : cases) {
        // This is where the cursor remains in the last case: the panel asks for column 81, so
        // 0-based row 3, column 4 is still in force.
        con_goto(5, 4);
        std::string message(k.length, 'm');
        show_panel(0, "%s", message.c_str());
        EXPECT_EQ(host::headless_cursor_row(), k.row) << k.length;
        EXPECT_EQ(host::headless_cursor_col(), k.col) << k.length;
    }
    // The longest messages cover the right edge of the frame and run into
    // the shadow.
    EXPECT_EQ(char_at(PANEL_TEXT_ROW, PANEL_RIGHT - 1), 'm');
    EXPECT_EQ(char_at(PANEL_TEXT_ROW, PANEL_RIGHT), 'm');
    // The prompt attribute in the shadow's column shows that the message is written after the
    // frame and its shadow.
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_RIGHT), ATTR_PROMPT);
}

TEST_F(Screen, PanelColoursAndChimes) {
    show_panel(0, "Question %d? ", 7);
    EXPECT_TRUE(host::tone_log().empty());
    EXPECT_EQ(panel_text(), "Question 7?");
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_PROMPT);
    EXPECT_EQ(attr_at(PANEL_TOP, PANEL_LEFT), ATTR_PROMPT);
    EXPECT_EQ(char_at(PANEL_BOTTOM - 1, PANEL_RIGHT - 1), 0xD9);
    show_panel(1, "%s not found!", "C:\\BBS\\NETWORK.EXE");
    EXPECT_EQ(panel_text(), "C:\\BBS\\NETWORK.EXE not found!");
    EXPECT_EQ(attr_at(PANEL_TEXT_ROW, PANEL_TEXT_COL), ATTR_ATTENTION);
    EXPECT_EQ(attr_at(PANEL_TOP, PANEL_RIGHT - 1), ATTR_ATTENTION);
    // The falling chime logs three entries: two tones and the switch-off. The silent panel before
    // it added none.
    ASSERT_EQ(host::tone_log().size(), 3u);
    EXPECT_EQ(host::tone_log()[0].hz, 660u);
    EXPECT_EQ(host::tone_log()[1].hz, 524u);
    // A shorter message leaves nothing of the longer one behind.
    show_panel(0, "ok");
    EXPECT_EQ(host::headless_row(PANEL_TEXT_ROW).substr(PANEL_LEFT, PANEL_RIGHT - PANEL_LEFT),
              "\xB3" + std::string(PANEL_TEXT_COL - PANEL_LEFT - 1, ' ') + "ok" +
                  std::string(PANEL_RIGHT - PANEL_TEXT_COL - 3, ' ') + "\xB3");
}

TEST_F(Screen, ChimesRiseAndFall) {
    chime_rising();
    chime_falling();
    std::vector<std::pair<unsigned, unsigned>> got;
    for (auto &e : host::tone_log())
        got.push_back({e.hz, e.ms});
    // Pairs of frequency and duration; the 0,0 entry closing each chime is the speaker going off.
    std::vector<std::pair<unsigned, unsigned>> want = {{524, 150}, {660, 75}, {0, 0}, {660, 150}, {524, 75}, {0, 0}};
    EXPECT_EQ(got, want);
}

TEST_F(Screen, Banner) {
    // An attribute other than the banner's, so the last check proves that show_banner sets it.
    con_set_attr(0x07);
    show_banner();
    std::string top = host::headless_row(BANNER_SUPPORT_ROW);
    // 11 blanks and 21 characters of text make 32, where the search for the second contact begins.
    EXPECT_EQ(top.substr(0, 32), std::string(11, ' ') + "For support, contact ");
    EXPECT_NE(top.find(" or ", 32), std::string::npos);
    EXPECT_NE(top.find('@'), std::string::npos);
    for (int c = 0; c < SCREEN_COLS; ++c) {
        ASSERT_EQ(attr_at(BANNER_SUPPORT_ROW, c), ATTR_BANNER) << c;
        ASSERT_EQ(attr_at(BANNER_CREDITS_ROW, c), ATTR_BANNER) << c;
    }
    std::string credits = host::headless_row(BANNER_CREDITS_ROW);
    EXPECT_EQ(credits.substr(0, BANNER_CREDITS_COL), std::string(BANNER_CREDITS_COL, ' '));
    EXPECT_NE(credits[BANNER_CREDITS_COL], ' ');
    EXPECT_NE(credits[63], ' ');
    EXPECT_EQ(credits.substr(64), std::string(16, ' '));
    EXPECT_NE(credits.find("Lanternwick developers"), std::string::npos);
    std::string tiles;
    // Eight tiles of ten characters fill a row exactly, so every row starts with a whole tile.
    for (int i = 0; i < 8; ++i)
        tiles += " Quorvane ";
    EXPECT_EQ(host::headless_row(1), tiles);
    EXPECT_EQ(host::headless_row(23), tiles);
    EXPECT_EQ(attr_at(5, 33), ATTR_TILE);
    EXPECT_EQ(host::headless_row(BANNER_TITLE_ROW).substr(BANNER_TITLE_COL, 53),
              "     Lanternwick for WWIV Configuration Utility v1.1 ");
    EXPECT_EQ(attr_at(BANNER_TITLE_ROW, BANNER_TITLE_COL), ATTR_ATTENTION);
    EXPECT_EQ(char_at(BANNER_TOP, BANNER_LEFT), 0xDA);
    EXPECT_EQ(char_at(BANNER_BOTTOM - 1, BANNER_RIGHT - 1), 0xD9);
    EXPECT_EQ(char_at(BANNER_TITLE_ROW, BANNER_RIGHT), ' '); // the tile's blank, shaded
    EXPECT_EQ(attr_at(BANNER_TITLE_ROW, BANNER_RIGHT), ATTR_SHADE);
    // The shadow keeps the tile's letter, and begins one column right of the frame; the cell below
    // the left edge keeps its tile colour.
    EXPECT_EQ(host::headless_cell(BANNER_BOTTOM, BANNER_LEFT + 1),
              ATTR_SHADE << 8 | uint8_t(tiles[BANNER_LEFT + 1]));
    EXPECT_EQ(attr_at(BANNER_BOTTOM, BANNER_LEFT), ATTR_TILE);
    EXPECT_EQ(host::headless_cursor_row(), HIDDEN_CURSOR_ROW);
    EXPECT_EQ(host::con_attr(), ATTR_BANNER);
}

TEST_F(Screen, PanelOverTheBannerShadesTheTilesOnce) {
    show_banner();
    show_panel(0, "BBS path: ");
    auto shadow_of = [](int r, int c) {
        return (c == PANEL_RIGHT && r > PANEL_TOP && r <= PANEL_BOTTOM) ||
               (r == PANEL_BOTTOM && c > PANEL_LEFT && c <= PANEL_RIGHT);
    };
    std::vector<uint16_t> first;
    for (int r = PANEL_TOP; r <= PANEL_BOTTOM; ++r)
        for (int c = PANEL_LEFT; c < SCREEN_COLS; ++c) {
            first.push_back(host::headless_cell(r, c));
            if (shadow_of(r, c)) {
                // Tiles repeat every ten columns from column 0, so c % 10 picks the letter that
                // must show through.
                EXPECT_EQ(host::headless_cell(r, c), ATTR_SHADE << 8 | uint8_t(" Quorvane "[c % 10]))
                    << r << "," << c;
            }
        }
    EXPECT_EQ(attr_at(PANEL_BOTTOM, PANEL_LEFT), ATTR_TILE);
    EXPECT_EQ(attr_at(PANEL_TOP, PANEL_RIGHT), ATTR_TILE);
    // Drawing the same panel over itself must leave every compared cell as it was, shadow
    // included.
    show_panel(0, "BBS path: ");
    std::vector<uint16_t> again;
    for (int r = PANEL_TOP; r <= PANEL_BOTTOM; ++r)
        for (int c = PANEL_LEFT; c < SCREEN_COLS; ++c)
            again.push_back(host::headless_cell(r, c));
    EXPECT_EQ(first, again);
}

TEST(ScreenPage, ActivePageAndMonochromeSegment) {
    struct Case {
        uint8_t mode, page;
        uint16_t seg, off;
    } cases[] = {{3, 0, 0xB800, 0}, {7, 0, 0xB000, 0}, {3, 2, 0xB800, 0x2000}, {7, 1, 0xB000, 0x1000}};
    for (const Case &k : cases) {
        host::HeadlessOptions o;
        o.mode = k.mode;
        host::headless_start(o);
        // The page number has to be in place before screen_start, which derives the offset from
        // it: page 2 at 0x1000 bytes a page gives 0x2000.
        host::mem()[host::BDA_PAGE] = k.page;
        FarPtr p = screen_start();
        EXPECT_EQ(p.seg, k.seg);
        EXPECT_EQ(p.off, k.off);
        put_text(1, 1, "A", 0x70);
        EXPECT_EQ(host::headless_cell(1, 1), 0x7041);
        hide_cursor();
        int row, col;
        // Cursors are kept per page, so the one asked for is that of the active page.
        host::cursor_get(k.page, row, col);
        EXPECT_EQ(row, HIDDEN_CURSOR_ROW);
        EXPECT_EQ(col, 0);
    }
}

} // namespace
