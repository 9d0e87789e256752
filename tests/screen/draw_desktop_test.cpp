/*
 * Checks the desktop renderer by reading back the characters and attributes it leaves in video
 * memory. Each test first sets up the machine, with power_on() where it runs draw_init itself and
 * records::screen() where a ready screen is enough, then draws and compares cells, and in places
 * the cursor. Machine and renderer are global state, so a test without this setup would start from
 * what the previous one left.
 */
#include <gtest/gtest.h>

#include <string>

#include "draw_records.h"
#include "gui/records.h"
#include "pc/bios_data.h"
#include "pc/board.h"
#include "pc/memory.h"
#include "screen/draw.h"
#include "screen/screen.h"
#include "screen_cells.h"

namespace {

const char H = static_cast<char>(DRAW_HLINE);

void power_on(std::uint8_t mode, std::uint16_t crt_port) {
  pc_power_on(PcConfig{mode, crt_port, 0, 0}, PcBoard{nullptr, nullptr});
  draw_reset();  // as loaded: the renderer knows no screen yet
}

// Finds the colour in force by printing a character at the bottom left and reading its attribute.
// This overwrites the cell and moves the cursor, so it comes after the checks of row 24 and of the
// cursor.
int next_attribute() {
  scr_gotoxy(0, 24);
  scr_putc('n');
  return cells::attr(0, 24);
}

TEST(DrawInit, SizeIsZeroUntilInit) {
  power_on(3, PC_CRT_PORT_COLOUR);
  EXPECT_EQ(0, draw_screen_width());
  EXPECT_EQ(0, draw_screen_height());
  draw_init();
  EXPECT_EQ(80, draw_screen_width());
  EXPECT_EQ(25, draw_screen_height());
}

TEST(DrawInit, BlanksTheScreenInBlackAndParksTheCursor) {
  power_on(3, PC_CRT_PORT_COLOUR);
  cells::fill('#', 0x4E);
  scr_set_cursor(10, 10);
  draw_init();
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(cells::row_untouched(row, ' ', 0x00)) << "row " << row;
  EXPECT_EQ(cells::PARKED, cells::cursor());
  // The resident service was asked, then set to 0.
  EXPECT_EQ(0x0E01, resident_regs.ax);
  EXPECT_EQ(0x0000, resident_regs.dx);
  // Black on black stays in force until the next colour change.
  draw_blank_at(0, 0, 1);
  EXPECT_EQ(0x00, cells::attr(0, 0));
}

TEST(DrawInit, EveryRunRereadsTheAdapter) {
  power_on(3, PC_CRT_PORT_COLOUR);
  draw_init();
  draw_set_fg(15);
  draw_blank_at(0, 0, 80);
  // Offset 1 is the attribute of the top left cell, as a cell is a character byte and then an
  // attribute byte. The value is a marker for the end of the test: a draw_init still writing to
  // the colour segment would turn it into 0x00.
  ASSERT_EQ(0x0F, pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 1));
  // The machine is now a monochrome adapter in mode 7.
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE, 7);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CRT_PORT, PC_CRT_PORT_MONO);
  cells::fill('#', 0x4E);
  draw_init();
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(cells::row_untouched(row, ' ', 0x00)) << "row " << row;
  EXPECT_EQ(' ', pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 0));
  EXPECT_EQ(0x0F, pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 1));  // the colour adapter's memory is left as it was
}

TEST(DrawInit, WithoutATextModeNothingReachesVideoMemory) {
  power_on(1, PC_CRT_PORT_COLOUR);
  draw_init();
  GuiWindow window;
  records::window(window, 10, 3, 20, 5, "Processes");
  draw_window_clear(&window, DRAW_F_FRONT, 1, 25);
  draw_window(&window, DRAW_F_FRONT, 1, 25);
  draw_dialog(&window);
  EXPECT_TRUE(cells::video_memory_blank());
  EXPECT_EQ(80, draw_screen_width());
}

TEST(DrawClear, FillsWholeRowsFromFirstUpToEnd) {
  struct Case {
    std::uint8_t first, end;
  };
  // An empty range, a reversed one that must also clear nothing, rows 3 to 5, the last row alone
  // and the whole screen.
  const Case cases[] = {{5, 5}, {6, 3}, {3, 6}, {24, 25}, {0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << int{c.first} << " to " << int{c.end});
    records::screen();
    draw_clear(c.first, c.end);
    for (int row = 0; row < 25; ++row) {
      if (c.first <= row && row < c.end) {
        EXPECT_TRUE(cells::row_untouched(row, ' ', 0x0F)) << "row " << row;
      } else {
        EXPECT_TRUE(cells::row_untouched(row)) << "row " << row;
      }
    }
  }
}

// The bar of a running desktop: "Pelorax" and "Programs" from the left, the
// desktop menu at the right end.
struct MenuBar {
  GuiMenu desktop{};
  GuiMenu pelorax{};
  GuiMenu programs{};
  GuiMenus bar{};

  static void menu(GuiMenu& menu, const char* title) {
    menu.title = title;
    menu.title_len = static_cast<std::uint8_t>(std::string(title).size());
  }
  // nitems is the next free slot as well as the count, so setting it to 0 starts the menu afresh.
  static void item(GuiMenu& menu, const char* text) {
    menu.items[menu.nitems].text = text;
    menu.items[menu.nitems].len = static_cast<std::uint8_t>(std::string(text).size());
    ++menu.nitems;
  }

  // The desktop menu heads the list although it is drawn at the right end. The links lead into
  // this object itself, so a copy would still point at the original's menus.
  MenuBar() {
    menu(desktop, "Desktop");
    item(desktop, "(No windows)");
    menu(pelorax, "Pelorax");
    item(pelorax, "About");
    menu(programs, "Programs");
    item(programs, "Web browser");
    item(programs, "E-mail");
    item(programs, "Telnet");
    desktop.next = &pelorax;
    pelorax.next = &programs;
    bar.menus = &desktop;
    bar.desktop = &desktop;
  }
};

// Each title is followed by one space: 8 + 9 + 55 + 8 = 80 columns.
const std::string BAR = "Pelorax Programs " + std::string(55, ' ') + "Desktop ";

TEST(DrawMenus, ClosedBarIsOneReversedRow) {
  records::screen();
  MenuBar m;
  draw_menus(&m.bar);
  EXPECT_EQ(BAR, cells::text(0));
  EXPECT_EQ(cells::same(80, 0x70), cells::attrs(0, 0, 80));
  for (int row = 1; row < 25; ++row) EXPECT_TRUE(cells::row_untouched(row)) << "row " << row;
  EXPECT_EQ(cells::PARKED, cells::cursor());
  EXPECT_EQ(0x0F, next_attribute());
}

TEST(DrawMenus, BarRightAfterInitIsReversedToo) {
  // draw_init leaves black on black in force; the bar must not inherit it.
  power_on(3, PC_CRT_PORT_COLOUR);
  draw_init();
  MenuBar m;
  draw_menus(&m.bar);
  EXPECT_EQ(cells::same(80, 0x70), cells::attrs(0, 0, 80));
}

TEST(DrawMenus, OpenMenuTitleInNormalColoursAndItsBoxBelow) {
  records::screen();
  MenuBar m;
  m.programs.selected = 1;
  m.bar.open = &m.programs;
  draw_menus(&m.bar);
  EXPECT_EQ(BAR, cells::text(0));
  EXPECT_EQ(cells::same(8, 0x70), cells::attrs(0, 0, 8));
  EXPECT_EQ(cells::same(9, 0x0F), cells::attrs(0, 8, 9));  // "Programs" and its space
  EXPECT_EQ(cells::same(63, 0x70), cells::attrs(0, 17, 63));
  // The box is 16 columns wide and starts under its title at column 8. Reading from column 7 takes
  // in one background dot on either side, which shows that it did not spill over.
  EXPECT_EQ(".Web browser     .", cells::text(1, 7, 18));
  EXPECT_EQ(".E-mail          .", cells::text(2, 7, 18));
  EXPECT_EQ(".Telnet          .", cells::text(3, 7, 18));
  EXPECT_EQ(cells::same(16, 0x0F), cells::attrs(1, 8, 16));
  EXPECT_EQ(cells::same(16, 0x70), cells::attrs(2, 8, 16));
  EXPECT_EQ(cells::same(16, 0x0F), cells::attrs(3, 8, 16));
  EXPECT_TRUE(cells::row_untouched(4));
  // The cursor marks the selected item: item 1 is on row 2, as the box begins on row 1.
  EXPECT_EQ((cells::Cursor{8, 2}), cells::cursor());
  EXPECT_EQ(0x0F, next_attribute());
}

TEST(DrawMenus, DesktopMenuBoxIsPulledLeftToEndInsideTheScreen) {
  records::screen();
  MenuBar m;
  m.bar.open = &m.desktop;
  draw_menus(&m.bar);
  EXPECT_EQ(BAR, cells::text(0));
  EXPECT_EQ(cells::same(72, 0x70), cells::attrs(0, 0, 72));
  EXPECT_EQ(cells::same(8, 0x0F), cells::attrs(0, 72, 8));
  // Under its title at column 72 a 16-column box would reach column 87, so it starts at 80 - 16 =
  // 64.
  EXPECT_EQ(".(No windows)    ", cells::text(1, 63, 17));
  EXPECT_EQ(cells::same(16, 0x70), cells::attrs(1, 64, 16));
  EXPECT_EQ((cells::Cursor{64, 1}), cells::cursor());
  EXPECT_TRUE(cells::row_untouched(2));
}

TEST(DrawMenus, SeparatorItemsAreLinesAndLongItemsRunPastTheBox) {
  records::screen();
  MenuBar m;
  GuiMenu& menu = m.pelorax;
  menu.nitems = 0;
  MenuBar::item(menu, "-");
  MenuBar::item(menu, "-anything after");
  MenuBar::item(menu, "A twenty-one char item");
  menu.selected = 7;  // no item highlighted
  m.bar.open = &menu;
  draw_menus(&m.bar);
  EXPECT_EQ(std::string(16, H) + ".", cells::text(1, 0, 17));
  EXPECT_EQ(std::string(16, H) + ".", cells::text(2, 0, 17));
  // The text has 22 characters, so 6 run past the 16-column box; the dot after them is untouched.
  EXPECT_EQ("A twenty-one char item.", cells::text(3, 0, 23));
  EXPECT_EQ(cells::same(22, 0x0F), cells::attrs(3, 0, 22));
  EXPECT_EQ(cells::PARKED, cells::cursor());
}

TEST(DrawMenus, OverfullBarEndsWithTheDesktopTitleOverTheOthers) {
  records::screen();
  MenuBar m;
  GuiMenu extra[6]{};
  static const char* const titles[] = {"Menu number 1", "Menu number 2", "Menu number 3",
                                       "Menu number 4", "Menu number 5", "Menu number 6"};
  GuiMenu* last = &m.desktop;
  for (int i = 0; i < 6; ++i) {
    MenuBar::menu(extra[i], titles[i]);
    // The first pass replaces the desktop menu's own link, which drops Pelorax and Programs from
    // the list.
    last->next = &extra[i];
    last = &extra[i];
  }
  draw_menus(&m.bar);  // 6 × 14 = 84 columns before the desktop menu
  // Five titles fill columns 0 to 69 and the sixth starts at 70. Only its "Me" is left on this
  // row, because the desktop title goes over columns 72 to 79.
  EXPECT_EQ("Menu number 1 Menu number 2 Menu number 3 Menu number 4 Menu number 5 Me", cells::text(0, 0, 72));
  EXPECT_EQ("Desktop ", cells::text(0, 72, 8));
  EXPECT_EQ("r 6 ", cells::text(1, 0, 4));  // columns past 79 are not clipped
}

}  // namespace
