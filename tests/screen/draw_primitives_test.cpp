/*
 * Checks the lowest drawing calls by reading back the cells they change. The tests start from
 * records::screen(), which leaves colour 15 on 0 and fills the cells, so a stray write shows as a
 * missing dot. What a call leaves behind, such as the output position or the colours, is checked
 * along with what it draws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "draw_records.h"
#include "screen/draw.h"
#include "screen/screen.h"
#include "screen_cells.h"

namespace {

TEST(DrawPrimitives, WriteAtTheOutputPositionAndLeaveItBehind) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::string shown;  // row 2 from column 10, the fill '.' where nothing was written
    int end_column;
  };
  const std::string h4 = cells::repeat(4, static_cast<char>(DRAW_HLINE));
  const std::string v3 = cells::repeat(3, static_cast<char>(DRAW_VLINE));
  const Case cases[] = {
      {"hline_at", [] { draw_hline_at(10, 2, 4); }, h4 + "....", 14},
      {"hline 0", [] { scr_gotoxy(10, 2); draw_hline(0); }, "........", 10},
      {"vline side by side", [] { scr_gotoxy(10, 2); draw_vline(3); }, v3 + ".....", 13},
      {"blank_at", [] { draw_blank_at(10, 2, 3); }, "   .....", 13},
      {"blank 0", [] { draw_blank_at(10, 2, 0); }, "........", 10},
      {"text cut at n", [] { scr_gotoxy(10, 2); draw_text_n("abcdef", 4); }, "abcd....", 14},
      {"text ends at NUL", [] { scr_gotoxy(10, 2); draw_text_n("ab", 5); }, "ab......", 12},
      {"text n 0", [] { scr_gotoxy(10, 2); draw_text_n("abc", 0); }, "........", 10},
  };
  records::screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine is set up once before the loop, so each case needs its own refill to wipe the
    // marks of the one before it.
    cells::fill();
    c.draw();
    EXPECT_EQ(c.shown, cells::text(2, 10, 8));
    EXPECT_EQ(c.end_column, scr_wherex());
    EXPECT_EQ(2, scr_wherey());
    EXPECT_TRUE(cells::row_untouched(1));
    EXPECT_TRUE(cells::row_untouched(3));
  }
}

TEST(DrawPrimitives, VlineAtGoesDownwards) {
  records::screen();
  draw_vline_at(10, 2, 3);
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(DRAW_VLINE, cells::ch(10, row));
    EXPECT_EQ(0x0F, cells::attr(10, row));
    EXPECT_EQ('.', cells::ch(11, row));
  }
  EXPECT_TRUE(cells::row_untouched(5));
  // The position ends one column past the last character drawn, on row 4, and does not return to
  // row 2.
  EXPECT_EQ(11, scr_wherex());
  EXPECT_EQ(4, scr_wherey());
}

TEST(DrawPrimitives, ReverseSwapsTheRememberedColoursWithoutForgettingThem) {
  records::screen();
  const auto attribute_of_next = [] {
    scr_gotoxy(0, 0);
    scr_putc('r');
    return cells::attr(0, 0);
  };
  EXPECT_EQ(0x0F, attribute_of_next());
  draw_reverse(1);
  // Foreground 15 becomes background 15 AND 7 = 7 and background 0 becomes the foreground, which
  // gives 0x70.
  EXPECT_EQ(0x70, attribute_of_next());
  draw_reverse(1);  // a second swap is from the remembered colours, not back
  EXPECT_EQ(0x70, attribute_of_next());
  draw_reverse(0);
  EXPECT_EQ(0x0F, attribute_of_next());
  draw_set_fg(14);
  draw_set_bg(1);
  EXPECT_EQ(0x1E, attribute_of_next());
  draw_reverse(1);
  EXPECT_EQ(0x61, attribute_of_next());  // foreground 1 on background 14 AND 7
}

TEST(DrawPrimitives, CursorAndScreenSize) {
  records::screen();
  scr_gotoxy(3, 3);
  draw_cursor(5, 6);
  EXPECT_EQ((cells::Cursor{5, 6}), cells::cursor());
  // The visible cursor went to (5, 6), while the output position stays where scr_gotoxy put it:
  // moving one must not move the other.
  EXPECT_EQ(3, scr_wherex());
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  draw_screen_size(&width, &height);
  EXPECT_EQ(80, width);
  EXPECT_EQ(25, height);
}

}  // namespace
