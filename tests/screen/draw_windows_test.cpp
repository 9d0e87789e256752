/*
 * Checks how a whole window or dialog is put together from frame, buttons, interior and widgets,
 * and how window drawing is cut to a range of rows. Many expected screens come from
 * ProcessesWindow and the TOP, BOTTOM and interior_row strings, which must change together with
 * its size and title. draw_window puts a frame and widgets round an interior it does not clear,
 * draw_window_clear blanks the interior alone, and draw_dialog does both, with no clip or flags
 * from its caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "draw_records.h"
#include "gui/records.h"
#include "screen/draw.h"
#include "screen/screen.h"
#include "screen_cells.h"

namespace {

constexpr std::uint8_t ALL_ROWS = 25;
const char H = static_cast<char>(DRAW_HLINE);
const char V = static_cast<char>(DRAW_VLINE);

std::string s(char c) { return std::string(1, c); }

// The "Processes" window at (10, 3), interior 20 × 5: top frame row 4, interior
// rows 5 to 9 and columns 11 to 30, bottom frame row 10, right column 31. A
// label fills the interior, one line per row.
struct ProcessesWindow {
  // add() links the label and the two buttons into the window by address, so this struct must stay
  // where it was built: the pointers in a copy would still lead into the original.
  GuiWindow window;
  GuiWidget label;
  // Five lines of exactly 20 characters, since the label takes a new line every w bytes; one space
  // too few would shift the rows after it.
  static constexpr const char* LINES =
      "row five            row six             row seven           row eight           row nine            ";

  ProcessesWindow() {
    records::window(window, 10, 3, 20, 5, "Processes");
    label = records::widget(GUI_LABEL, 0, 0, 20, LINES);
    label.h = 5;
    records::add(window, label);
  }
};

// The 20 interior columns add up as 11 for the title button, 6 line characters and 3 for the close
// button, which stands at x = 20 - 3 = 17.
const std::string TOP = s(static_cast<char>(DRAW_CORNER_TL)) + "[Processes]" + std::string(6, H) + "[x]" +
                        s(static_cast<char>(DRAW_CORNER_TR));
const std::string BOTTOM =
    s(static_cast<char>(DRAW_CORNER_BL)) + std::string(20, H) + s(static_cast<char>(DRAW_CORNER_BR));

std::string interior_row(const char* text) {
  std::string line(text);
  line.resize(20, ' ');
  return s(V) + line + s(V);
}

TEST(DrawWindow, FrameTitleCloseMarkAndWidgets) {
  records::screen();
  ProcessesWindow w;
  draw_window(&w.window, DRAW_F_FRONT | DRAW_F_FOCUS, 1, ALL_ROWS);
  EXPECT_TRUE(cells::row_untouched(3));
  EXPECT_EQ("." + TOP + ".", cells::text(4, 9, 24));
  EXPECT_EQ(interior_row("row five"), cells::text(5, 10, 22));
  EXPECT_EQ(interior_row("row nine"), cells::text(9, 10, 22));
  EXPECT_EQ("." + BOTTOM + ".", cells::text(10, 9, 24));
  EXPECT_TRUE(cells::row_untouched(11));
  // The title button is the focused widget of a fresh window.
  EXPECT_EQ(cells::same(11, 0x70), cells::attrs(4, 11, 11));
  // The focus colours end with the title's "]": columns 22 to 31, with the close button among
  // them, stay normal.
  EXPECT_EQ(cells::same(10, 0x0F), cells::attrs(4, 22, 10));
  EXPECT_EQ(cells::same(22, 0x0F), cells::attrs(10, 10, 22));
  EXPECT_EQ((cells::Cursor{11, 4}), cells::cursor());
}

TEST(DrawWindow, LeavesTheInteriorAlone) {
  records::screen();
  GuiWindow window;
  records::window(window, 10, 3, 20, 5, "Processes");
  draw_window(&window, 0, 1, ALL_ROWS);
  // The dots between the sides are the fill from records::screen(), so a window redrawn without a
  // clear keeps what was there.
  EXPECT_EQ(s(V) + std::string(20, '.') + s(V), cells::text(7, 10, 22));
}

TEST(DrawWindow, ClipRowsCutFrameAndWidgets) {
  struct Case {
    std::uint8_t first, end;
    int drawn_first, drawn_last;  // rows 4 to 10 that change; none when last < first
  };
  const Case cases[] = {
      {6, 9, 6, 8},    // no top or bottom row, sides and widgets on 6 to 8 only
      {1, 5, 4, 4},    // the top row alone
      {10, 25, 10, 10},  // the bottom row alone
      {9, 11, 9, 10},
      {1, 4, 0, -1},   // top row at the end row: nothing at all
      {1, 3, 0, -1},
      {11, 25, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << int{c.first} << " to " << int{c.end});
    records::screen();
    ProcessesWindow w;
    draw_window(&w.window, DRAW_F_FRONT, c.first, c.end);
    const char* lines[] = {"row five", "row six", "row seven", "row eight", "row nine"};
    for (int row = 0; row < 25; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row);
      // For the cases that draw nothing, a last row of -1 makes this true for every row.
      if (row < c.drawn_first || row > c.drawn_last) {
        EXPECT_TRUE(cells::row_untouched(row));
      } else if (row == 4) {
        EXPECT_EQ(TOP, cells::text(4, 10, 22));
      } else if (row == 10) {
        EXPECT_EQ(BOTTOM, cells::text(10, 10, 22));
      } else {
        // Only rows 5 to 9 get here, which keeps the index between 0 and 4.
        EXPECT_EQ(interior_row(lines[row - 5]), cells::text(row, 10, 22));
      }
    }
  }
}

TEST(DrawWindow, PassesTheFrontFlagToItsWidgetsAndTheFocusOnlyToTheFocusedOne) {
  // An icon shows whether any state flag reached it. The focus flag says the
  // window has the keys: only its focused widget, the title button, shows it.
  struct Case {
    std::uint8_t flags;
    int icon_attribute, title_attribute;
  };
  // draw_window does not hand on the dialog flag, so the icon stays normal there. A button does
  // not react to the front flag, so the title remains 0x0F until the window has the focus.
  const Case cases[] = {
      {0, 0x0F, 0x0F}, {DRAW_F_FRONT, 0x70, 0x0F}, {DRAW_F_DIALOG, 0x0F, 0x0F}, {DRAW_F_FOCUS, 0x0F, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    records::screen();
    GuiWindow window;
    records::window(window, 10, 3, 20, 5, "Processes");
    GuiWidget icon = records::icon(2, 1, "Tool", nullptr);
    records::add(window, icon);
    draw_window(&window, c.flags, 1, ALL_ROWS);
    EXPECT_EQ("Tool", cells::text(6, 13, 4));
    EXPECT_EQ(cells::same(4, c.icon_attribute), cells::attrs(6, 13, 4));
    EXPECT_EQ(c.title_attribute, cells::attr(11, 4));
  }
}

TEST(DrawWindow, AtTheTopLeftSitsUnderTheMenuBar) {
  records::screen();
  GuiWindow window;
  records::window(window, 0, 0, 10, 1, "Abc");
  // The frame starts one row below window.y, so y = 0 gives top row 1, interior row 2 and bottom
  // row 3, and row 0 stays free.
  draw_window(&window, 0, 1, ALL_ROWS);
  EXPECT_TRUE(cells::row_untouched(0));
  EXPECT_EQ(s(static_cast<char>(DRAW_CORNER_TL)) + "[Abc]" + std::string(2, H) + "[x]" +
                s(static_cast<char>(DRAW_CORNER_TR)),
            cells::text(1, 0, 12));
  EXPECT_EQ(s(V) + std::string(10, '.') + s(V), cells::text(2, 0, 12));
  EXPECT_EQ(static_cast<std::uint8_t>(DRAW_CORNER_BL), cells::ch(0, 3));
}

TEST(DrawWindowClear, BlanksTheInteriorRowsInTheClip) {
  records::screen();
  ProcessesWindow w;
  draw_set_fg(3);  // the clear ends in normal colours whatever it started with
  // Rows 6 and 7 lose their interior only: columns 10 and 31, where the frame belongs, keep their
  // dots.
  draw_window_clear(&w.window, DRAW_F_FRONT, 6, 8);
  for (int row = 0; row < 25; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    if (row == 6 || row == 7) {
      EXPECT_EQ("." + std::string(20, ' ') + ".", cells::text(row, 10, 22));
    } else {
      EXPECT_TRUE(cells::row_untouched(row));
    }
  }
  // The clear above has put back the normal colours, so 3 must be set again to show which colours
  // the blanks take.
  draw_set_fg(3);
  draw_window_clear(&w.window, 0, 0, ALL_ROWS);
  EXPECT_EQ(cells::same(20, 0x03), cells::attrs(5, 11, 20));  // in the colours in force
  EXPECT_EQ(cells::same(20, 0x03), cells::attrs(9, 11, 20));
  EXPECT_TRUE(cells::row_untouched(10));
  scr_gotoxy(0, 24);
  scr_putc('n');
  EXPECT_EQ(0x0F, cells::attr(0, 24));
}

TEST(DrawDialog, FrameWithoutTitleClearedInteriorAndDialogWidgets) {
  records::screen();
  GuiWindow dialog;
  // With a null title no title or close button is made. The label goes on the passive list, so ok
  // is the first active widget added and takes the focus.
  records::window(dialog, 20, 8, 30, 4, nullptr);
  GuiWidget label = records::widget(GUI_LABEL, 1, 0, 10, "Host:");
  label.h = 1;
  GuiWidget ok = records::widget(GUI_BUTTON, 1, 3, 2, "Ok");
  GuiWidget icon = records::icon(20, 3, "Tool", nullptr);
  records::add(dialog, label);
  records::add(dialog, ok);
  records::add(dialog, icon);
  draw_dialog(&dialog);

  EXPECT_TRUE(cells::row_untouched(8));
  EXPECT_EQ("." + s(static_cast<char>(DRAW_CORNER_TL)) + std::string(30, H) + s(static_cast<char>(DRAW_CORNER_TR)) + ".",
            cells::text(9, 19, 34));
  EXPECT_EQ(s(V) + " Host:" + std::string(24, ' ') + s(V), cells::text(10, 20, 32));
  // No widget covers row 11, so the spaces there can come from the clear alone.
  EXPECT_EQ(s(V) + std::string(30, ' ') + s(V), cells::text(11, 20, 32));
  EXPECT_EQ(s(V) + " [Ok]" + std::string(15, ' ') + "Tool" + std::string(6, ' ') + s(V), cells::text(13, 20, 32));
  EXPECT_EQ("." + s(static_cast<char>(DRAW_CORNER_BL)) + std::string(30, H) + s(static_cast<char>(DRAW_CORNER_BR)) + ".",
            cells::text(14, 19, 34));
  EXPECT_TRUE(cells::row_untouched(15));
  EXPECT_EQ(cells::same(32, 0x0F), cells::attrs(11, 20, 32));
  EXPECT_EQ(cells::same(4, 0x70), cells::attrs(13, 22, 4));  // the focused button
  EXPECT_EQ(cells::same(4, 0x70), cells::attrs(13, 41, 4));  // the dialog flag reaches the icon
  EXPECT_EQ((cells::Cursor{22, 13}), cells::cursor());
}

}  // namespace
