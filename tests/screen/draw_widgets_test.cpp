#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_records.h"
#include "gui/records.h"
#include "screen/draw.h"
#include "screen/screen.h"
#include "screen_cells.h"

namespace {

// End of the clip range, which is exclusive: 0 to 25 covers screen rows 0 to 24.
constexpr std::uint8_t ALL_ROWS = 25;
const std::string VLINE(1, static_cast<char>(DRAW_VLINE));

// The attribute the next character gets: every widget ends in normal colours.
int next_attribute() {
  // This overwrites cell (0, 24) and moves the output position, so it comes after the other checks
  // of a case, and row 24 no longer counts as untouched.
  scr_gotoxy(0, 24);
  scr_putc('n');
  return cells::attr(0, 24);
}

TEST(DrawWidget, SeparatorIsALineOfItsWidth) {
  records::screen();
  const GuiWidget separator = records::widget(GUI_SEPARATOR, 2, 1, 6);
  draw_widget_at(&separator, 11, 5, 0, ALL_ROWS, 0);
  EXPECT_EQ("." + cells::repeat(6, static_cast<char>(DRAW_HLINE)) + ".", cells::text(6, 12, 8));
  EXPECT_EQ(cells::same(6, 0x0F), cells::attrs(6, 13, 6));
  cells::fill();
  draw_widget_at(&separator, 11, 5, 7, ALL_ROWS, 0);
  EXPECT_TRUE(cells::row_untouched(6));
}

TEST(DrawWidget, LabelLinesArePaddedToTheWidth) {
  static const char two_lines[] = "Line one  Second ln";
  // The NUL is byte 2 and seven x fill the line up to byte 9, so the second line begins at byte
  // 10. An x on the screen would mean that drawing went on past the NUL.
  static const char early_nul[] = "Ab\0xxxxxxxLine two!!";
  struct Case {
    const char* text;
    std::uint8_t w, h;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"IP address", 10, 1, {"IP address"}},
      {"Ok", 10, 1, {"Ok        "}},
      {two_lines, 10, 2, {"Line one  ", "Second ln "}},
      {early_nul, 10, 2, {"Ab        ", "Line two!!"}},  // a NUL ends only its own line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    records::screen();
    GuiWidget label = records::widget(GUI_LABEL, 4, 2, c.w, c.text);
    label.h = c.h;
    draw_widget_at(&label, 11, 5, 0, ALL_ROWS, 0);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const int row = 7 + static_cast<int>(i);
      EXPECT_EQ("." + c.rows[i] + ".", cells::text(row, 14, c.w + 2));
      EXPECT_EQ(cells::same(c.w, 0x0F), cells::attrs(row, 15, c.w));
    }
    EXPECT_TRUE(cells::row_untouched(7 + c.h));
  }
}

TEST(DrawWidget, LabelRowsOutsideTheClipAreSkippedWithoutShiftingTheText) {
  records::screen();
  GuiWidget label = records::widget(GUI_LABEL, 0, 0, 4, "zeroone two ");
  label.h = 3;
  draw_widget_at(&label, 11, 5, 6, 7, 0);  // only the middle line's row
  EXPECT_TRUE(cells::row_untouched(5));
  EXPECT_EQ("one ", cells::text(6, 11, 4));
  EXPECT_TRUE(cells::row_untouched(7));
}

TEST(DrawWidget, ButtonsAreBracketedAndReversedWithFocus) {
  struct Case {
    const char* text;
    // The width counts the text without its brackets, so w = 5 can fill seven cells. A longer text
    // is cut: "Cancel" with w = 3 gives "[Can]".
    std::uint8_t w, flags;
    std::string shown;  // from the "[" on, with one cell after the "]"
    int attribute;
    bool cursor_moves;
  };
  const Case cases[] = {
      {"Close", 5, DRAW_F_FOCUS, "[Close].", 0x70, true},
      {"Close", 5, 0, "[Close].", 0x0F, false},
      {"Close", 5, DRAW_F_FRONT | DRAW_F_DIALOG, "[Close].", 0x0F, false},
      {"Ok", 6, 0, "[Ok].", 0x0F, false},  // not padded to the width
      {"Cancel", 3, DRAW_F_FOCUS | DRAW_F_FRONT, "[Can].", 0x70, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " flags " << int{c.flags});
    records::screen();
    const GuiWidget button = records::widget(GUI_BUTTON, 3, 1, c.w, c.text);
    draw_widget_at(&button, 11, 5, 0, ALL_ROWS, c.flags);
    const int cells_drawn = static_cast<int>(c.shown.size()) - 1;
    EXPECT_EQ(c.shown, cells::text(6, 14, cells_drawn + 1));
    EXPECT_EQ(cells::same(cells_drawn, c.attribute), cells::attrs(6, 14, cells_drawn));
    // Focus puts the cursor on the "[" at column 11 + 3 = 14.
    EXPECT_EQ(c.cursor_moves ? (cells::Cursor{14, 6}) : cells::PARKED, cells::cursor());
    EXPECT_EQ(0x0F, next_attribute());
  }
}

TEST(DrawWidget, HyperlinksAreColouredAndReversedOnlyWhenFocusedAndNeverMoveTheCursor) {
  struct Case {
    std::uint8_t flags;
    int attribute;
  };
  const Case cases[] = {{0, 0x0B}, {DRAW_F_FRONT, 0x0B}, {DRAW_F_FOCUS, 0x70}, {DRAW_F_FOCUS | DRAW_F_DIALOG, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    records::screen();
    const GuiWidget link = records::widget(GUI_HYPERLINK, 0, 0, 4, "Home page");
    draw_widget_at(&link, 11, 5, 0, ALL_ROWS, c.flags);
    EXPECT_EQ(".Home.", cells::text(5, 10, 6));
    EXPECT_EQ(cells::same(4, c.attribute), cells::attrs(5, 11, 4));
    EXPECT_EQ(cells::PARKED, cells::cursor());
    EXPECT_EQ(0x0F, next_attribute());
  }
}

TEST(DrawWidget, TextEntryNotEditedIsFramedAndPadded) {
  struct Case {
    std::uint8_t flags;
    int attribute;
    bool cursor_moves;
  };
  const Case cases[] = {{0, 0x0F, false}, {DRAW_F_FOCUS, 0x70, true}};
  char buffer[25] = "12345678";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    records::screen();
    const GuiWidget entry = records::text_entry(2, 3, 16, 1, 25, buffer);
    draw_widget_at(&entry, 11, 5, 0, ALL_ROWS, c.flags);
    EXPECT_EQ("." + VLINE + "12345678" + cells::repeat(8, ' ') + VLINE + ".", cells::text(8, 12, 20));
    // The two frame characters come on top of the width of 16, so 18 cells from column 13 take the
    // focus colours, frame and padding included.
    EXPECT_EQ(cells::same(18, c.attribute), cells::attrs(8, 13, 18));
    EXPECT_EQ(c.cursor_moves ? (cells::Cursor{13, 8}) : cells::PARKED, cells::cursor());
    EXPECT_EQ(0x0F, next_attribute());
  }
}

TEST(DrawWidget, EditedTextEntryScrollsToKeepTheCursorCharacterShown) {
  struct Case {
    std::uint8_t xpos;
    int scroll;
  };
  // w = 16: no scroll while xpos < 15, then the cursor stays in the last position
  // (a cursor the program set: the toolkit's own scroll is 0 here).
  // Just after the full line's last cell the cursor rests on the "<".
  const Case cases[] = {{3, 0}, {14, 0}, {15, 0}, {16, 1}, {20, 5}, {31, 16}, {32, 16}};
  char line[33] = "abcdefghijklmnopqrstuvwxyz012345";  // 32 characters and the terminator
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xpos " << int{c.xpos});
    records::screen();
    GuiWidget entry = records::text_entry(0, 0, 16, 1, 32, line);
    entry.state = GUI_TEXTENTRY_EDIT;
    entry.xpos = c.xpos;
    draw_widget_at(&entry, 11, 5, 0, ALL_ROWS, DRAW_F_FOCUS);

    std::string shown;
    for (int j = 0; j < 16; ++j) shown.push_back(line[c.scroll + j] != '\0' ? line[c.scroll + j] : ' ');
    // Text beyond an edge is marked there with a guillemet in place of ">" or "<".
    const std::string left = c.scroll > 0 ? "\xAE" : ">", right = c.scroll + 16 < 32 ? "\xAF" : "<";
    EXPECT_EQ(left + shown + right, cells::text(5, 11, 18));
    std::vector<int> attributes = cells::same(18, 0x0F);
    const int cursor_column = 11 + 1 + c.xpos - c.scroll;
    attributes[static_cast<std::size_t>(cursor_column - 11)] = 0x70;
    EXPECT_EQ(attributes, cells::attrs(5, 11, 18));
    EXPECT_EQ((cells::Cursor{cursor_column, 5}), cells::cursor());
    EXPECT_EQ(0x0F, next_attribute());
  }

  // A field as wide as its line never scrolls: a full one keeps all of it in view.
  char port[6] = "65535";
  records::screen();
  GuiWidget entry = records::text_entry(0, 0, 5, 1, 5, port);
  entry.state = GUI_TEXTENTRY_EDIT;
  entry.xpos = 5;
  draw_widget_at(&entry, 11, 5, 0, ALL_ROWS, DRAW_F_FOCUS);
  EXPECT_EQ(">65535<", cells::text(5, 11, 7));
  EXPECT_EQ((std::vector<int>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x70}), cells::attrs(5, 11, 7));
  EXPECT_EQ((cells::Cursor{17, 5}), cells::cursor());
}

TEST(DrawWidget, MultiLineEntryShowsEachLineFromItsOwnOffset) {
  // Lines of 8 bytes shown 5 wide: the last bytes of a line appear only by
  // scrolling the row being edited.
  char buffer[24] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0, 'h', 'i', 'j', 'k', 'l', 'm', 'n', 0,
                     'o', 'p', 'q', 'r', 's', 't', 'u', 0};
  records::screen();
  GuiWidget entry = records::text_entry(1, 1, 5, 3, 8, buffer);
  draw_widget_at(&entry, 11, 5, 0, ALL_ROWS, 0);
  EXPECT_EQ(VLINE + "abcde" + VLINE, cells::text(6, 12, 7));
  EXPECT_EQ(VLINE + "hijkl" + VLINE, cells::text(7, 12, 7));
  EXPECT_EQ(VLINE + "opqrs" + VLINE, cells::text(8, 12, 7));
  EXPECT_EQ(cells::same(7, 0x0F), cells::attrs(8, 12, 7));

  // Edited on its middle line: focus colours above, normal colours below.
  records::screen();
  entry.state = GUI_TEXTENTRY_EDIT;
  entry.ypos = 1;
  entry.xpos = 6;
  draw_widget_at(&entry, 11, 5, 0, ALL_ROWS, DRAW_F_FOCUS);
  EXPECT_EQ(VLINE + "abcde" + VLINE, cells::text(6, 12, 7));
  EXPECT_EQ(cells::same(7, 0x70), cells::attrs(6, 12, 7));
  EXPECT_EQ("\xAEjklmn<", cells::text(7, 12, 7));
  EXPECT_EQ((std::vector<int>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x70, 0x0F}), cells::attrs(7, 12, 7));
  EXPECT_EQ(VLINE + "opqrs" + VLINE, cells::text(8, 12, 7));
  EXPECT_EQ(cells::same(7, 0x0F), cells::attrs(8, 12, 7));
  EXPECT_EQ((cells::Cursor{17, 7}), cells::cursor());
}

TEST(DrawWidget, TextEntryRowsOutsideTheClipAreSkipped) {
  char buffer[12] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 's', 'i', 'x', 0};
  records::screen();
  const GuiWidget entry = records::text_entry(0, 0, 3, 3, 4, buffer);
  // The clip leaves only the entry's second line, read from byte 1 * 4 = 4.
  draw_widget_at(&entry, 11, 5, 6, 7, DRAW_F_FOCUS);
  EXPECT_TRUE(cells::row_untouched(5));
  EXPECT_EQ(VLINE + "two" + VLINE, cells::text(6, 11, 5));
  EXPECT_EQ(cells::same(5, 0x70), cells::attrs(6, 11, 5));
  EXPECT_TRUE(cells::row_untouched(7));
  // The focus places the cursor on the entry's first row, shown or not.
  EXPECT_EQ((cells::Cursor{11, 5}), cells::cursor());
}

TEST(DrawWidget, IconPictureAndTitleStayInsideTheScreen) {
  struct Case {
    std::uint8_t flags;
    int attribute;
    bool cursor_moves;
  };
  // Any state flag reverses an icon.
  const Case cases[] = {{0, 0x0F, false}, {DRAW_F_FRONT, 0x70, true}, {DRAW_F_DIALOG, 0x70, true},
                        {DRAW_F_FOCUS, 0x70, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    records::screen();
    // The picture starts at column 1 + 75 = 76 and covers rows 3 to 5, three bytes to a row. The
    // title goes below it on row 6; its 11 characters would run past column 79 from there, so it
    // moves left.
    const GuiWidget icon = records::icon(75, 2, "Web browser", "abcdefghi");
    draw_widget_at(&icon, 1, 1, 0, ALL_ROWS, c.flags);
    EXPECT_EQ(".abc.", cells::text(3, 75, 5));
    EXPECT_EQ(".def.", cells::text(4, 75, 5));
    EXPECT_EQ(".ghi.", cells::text(5, 75, 5));
    EXPECT_EQ(cells::same(3, c.attribute), cells::attrs(4, 76, 3));
    EXPECT_EQ(".Web browser", cells::text(6, 68, 12));  // 80 - 11 = 69
    EXPECT_EQ(cells::same(11, c.attribute), cells::attrs(6, 69, 11));
    EXPECT_EQ(c.cursor_moves ? (cells::Cursor{76, 3}) : cells::PARKED, cells::cursor());
    EXPECT_EQ(0x0F, next_attribute());
  }
}

TEST(DrawWidget, IconWithoutPictureOrPartlyClipped) {
  records::screen();
  const GuiWidget bare = records::icon(5, 0, "Mail", nullptr);
  draw_widget_at(&bare, 0, 1, 0, ALL_ROWS, 0);
  // With no picture the title takes the icon's first row, 1 + 0 = 1.
  EXPECT_EQ(".Mail.", cells::text(1, 4, 6));
  EXPECT_TRUE(cells::row_untouched(2));

  // Its top row clipped away: the rest is drawn, but neither reversed nor
  // given the cursor, which belongs to the row not shown.
  records::screen();
  const GuiWidget icon = records::icon(5, 0, "Mail", "abcdefghi");
  draw_widget_at(&icon, 0, 1, 2, ALL_ROWS, DRAW_F_FOCUS);
  EXPECT_TRUE(cells::row_untouched(1));
  EXPECT_EQ(".def.", cells::text(2, 4, 5));
  EXPECT_EQ(".ghi.", cells::text(3, 4, 5));
  EXPECT_EQ(".Mail.", cells::text(4, 4, 6));
  EXPECT_EQ(cells::same(4, 0x0F), cells::attrs(4, 5, 4));
  EXPECT_EQ(cells::PARKED, cells::cursor());
}

TEST(DrawWidget, UnknownTypesDrawNothingAndLeaveNormalColours) {
  records::screen();
  for (std::uint8_t type : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{0xFF}}) {
    draw_set_fg(3);
    // Colours 3 on 5 make the reset visible: without it the next character would get 0x53.
    draw_set_bg(5);
    const GuiWidget odd = records::widget(type, 0, 0, 5, "text");
    draw_widget_at(&odd, 11, 5, 0, ALL_ROWS, DRAW_F_FOCUS);
    // Row 24 is left out because next_attribute() wrote there in the pass before and the cells are
    // not refilled.
    for (int row = 0; row < 24; ++row) EXPECT_TRUE(cells::row_untouched(row)) << "type " << int{type};
    EXPECT_EQ(0x0F, next_attribute());
  }
}

TEST(DrawWidget, TakesOriginAndFocusFromItsWindow) {
  records::screen();
  GuiWindow window;
  // The interior of a window at (10, 3) begins one column right and two rows down, at (11, 5), so
  // x = 2, y = 1 lands on column 13, row 6.
  records::window(window, 10, 3, 20, 5, "Title");
  GuiWidget ok = records::widget(GUI_BUTTON, 2, 1, 2, "Ok");
  GuiWidget no = records::widget(GUI_BUTTON, 8, 1, 2, "No");
  records::add(window, ok);
  records::add(window, no);
  // Building the window made its title button the focused widget, so the focus has to be moved to
  // ok here.
  window.focused = &ok;
  // The focus flag says the window has the keys; only its focused widget shows it.
  draw_widget(&ok, DRAW_F_FOCUS, 0, ALL_ROWS);
  draw_widget(&no, DRAW_F_FRONT | DRAW_F_FOCUS, 0, ALL_ROWS);
  EXPECT_EQ("[Ok]..[No]", cells::text(6, 13, 10));
  EXPECT_EQ(cells::same(4, 0x70), cells::attrs(6, 13, 4));
  EXPECT_EQ(cells::same(4, 0x0F), cells::attrs(6, 19, 4));
  EXPECT_EQ((cells::Cursor{13, 6}), cells::cursor());
  draw_widget(&ok, DRAW_F_FRONT, 0, ALL_ROWS);  // a window without the keys
  EXPECT_EQ(cells::same(4, 0x0F), cells::attrs(6, 13, 4));
  // Row -1 (0xFF) of the interior wraps round to the top frame row.
  draw_widget(&window.title_button, 0, 0, ALL_ROWS);
  EXPECT_EQ(".[Title].", cells::text(4, 10, 9));
}

TEST(DrawWidget, PositionsWrapAt256) {
  records::screen();
  GuiWidget label = records::widget(GUI_LABEL, 10, 200, 3, "abc");
  label.h = 1;
  draw_widget_at(&label, 250, 60, 0, ALL_ROWS, 0);  // column 260, row 260
  // Both sums lose 256, so the label starts at column 4, row 4.
  EXPECT_EQ(".abc.", cells::text(4, 3, 5));
}

}  // namespace
