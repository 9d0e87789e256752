// The PC's screen as the terminal shows it: attributes as colours, the active
// page of video memory, and only what changed since the last drawing.
#include "host/display.h"

#include <gtest/gtest.h>

#include "host/attributes.h"
#include "host/refresh.h"
#include "pc/bios_data.h"
#include "pc/board.h"
#include "pc/memory.h"

namespace {

struct StyleCase {
  std::uint8_t attribute;
  HostColours colours;
  HostStyle style;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << "attribute 0x" << std::hex << int{c.attribute} << " with " << std::dec
      << (c.colours == HostColours::sixteen ? 16 : c.colours == HostColours::eight ? 8 : 0) << " colours";
}

class AttributeStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(AttributeStyles, MapToTheTerminal) {
  const StyleCase& c = GetParam();
  const HostStyle got = host_style(c.attribute, c.colours);
  EXPECT_EQ(got.bold, c.style.bold);
  EXPECT_EQ(got.reverse, c.style.reverse);
  EXPECT_EQ(got.blank, c.style.blank);
  if (c.colours != HostColours::none) {
    EXPECT_EQ(got.fg, c.style.fg);
    EXPECT_EQ(got.bg, c.style.bg);
  }
}

// Curses colours: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, 8-15 their bright forms.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributeStyles,
    testing::Values(
        StyleCase{0x0F, HostColours::sixteen, {15, 0, false, false, false}},  // normal text
        StyleCase{0x70, HostColours::sixteen, {0, 7, false, false, false}},   // reverse text
        StyleCase{0x1E, HostColours::sixteen, {11, 4, false, false, false}},  // yellow on blue
        StyleCase{0x4C, HostColours::sixteen, {9, 1, false, false, false}},   // light red on red
        StyleCase{0x36, HostColours::sixteen, {3, 6, false, false, false}},   // brown on cyan
        StyleCase{0xF5, HostColours::sixteen, {5, 7, false, false, false}},   // the blink bit is not shown
        StyleCase{0x0F, HostColours::eight, {7, 0, true, false, false}},
        StyleCase{0x19, HostColours::eight, {4, 4, true, false, false}},     // light blue on blue stays visible
        StyleCase{0x00, HostColours::sixteen, {0, 0, false, false, true}},   // black on black hides the text
        StyleCase{0x0F, HostColours::none, {0, 0, true, false, false}},
        StyleCase{0x07, HostColours::none, {0, 0, false, false, false}},
        StyleCase{0x70, HostColours::none, {0, 0, false, true, false}},
        StyleCase{0x1F, HostColours::none, {0, 0, true, false, false}},
        StyleCase{0x78, HostColours::none, {0, 0, false, true, false}},
        StyleCase{0x00, HostColours::none, {0, 0, false, false, true}}));

TEST(AttributeStyles, PcColoursInCursesOrder) {
  const std::uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (std::uint8_t pc = 0; pc < 16; ++pc) EXPECT_EQ(host_curses_colour(pc), expected[pc]) << "PC colour " << int{pc};
}

void poke_cell(std::uint16_t segment, std::uint16_t page_start, int column, int row, std::uint8_t c,
               std::uint8_t attribute) {
  const auto offset = static_cast<std::uint16_t>(page_start + row * 160 + column * 2);
  pc_pokeb(segment, offset, c);
  pc_pokeb(segment, static_cast<std::uint16_t>(offset + 1), attribute);
}

void set_cursor(std::uint8_t page, std::uint8_t column, std::uint8_t row) {
  pc_pokew(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + 2 * page),
           static_cast<std::uint16_t>(row << 8 | column));
}

TEST(Display, ReadsTheActivePageOfTheNamedAdapter) {
  // Colour adapter, page 2 starting at 0x1000: the cells of page 0 are not shown.
  pc_power_on(PcConfig{3, PC_CRT_PORT_COLOUR, 0x1000, 2}, PcBoard{nullptr, nullptr});
  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0, 0, 0, 'x', 0x07);
  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0x1000, 0, 0, 'A', 0x1E);
  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0x1000, 79, 24, 'Z', 0x70);
  set_cursor(0, 1, 1);
  set_cursor(2, 5, 24);
  HostScreen screen{};
  host_display_capture(&screen);
  EXPECT_EQ(screen.cells[0][0], (HostCell{'A', 0x1E}));
  EXPECT_EQ(screen.cells[24][79], (HostCell{'Z', 0x70}));
  EXPECT_EQ(screen.cursor, (HostCursor{true, 24, 5}));

  // The monochrome adapter is told by its CRT port, whatever the mode says.
  pc_power_on(PcConfig{3, PC_CRT_PORT_MONO, 0, 0}, PcBoard{nullptr, nullptr});
  poke_cell(PC_VIDEO_SEGMENT_MONO, 0, 3, 2, 'M', 0x0F);
  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0, 3, 2, 'C', 0x0F);
  set_cursor(0, 0, 25);  // parked below the screen
  host_display_capture(&screen);
  EXPECT_EQ(screen.cells[2][3], (HostCell{'M', 0x0F}));
  EXPECT_FALSE(screen.cursor.visible);
}

TEST(Display, ReportsOnlyWhatChanged) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  static HostScreen screen;
  static HostScreenChanges changes;
  host_display_capture(&screen);
  host_display_changes(screen, &changes);
  EXPECT_EQ(changes.count, HOST_CELLS);  // the first drawing is the whole screen
  EXPECT_TRUE(changes.cursor_changed);

  host_display_capture(&screen);
  host_display_changes(screen, &changes);
  EXPECT_EQ(changes.count, 0);
  EXPECT_FALSE(changes.cursor_changed);

  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0, 7, 3, 'q', 0x00);   // only the character
  poke_cell(PC_VIDEO_SEGMENT_COLOUR, 0, 79, 24, 0, 0x70);   // only the attribute
  host_display_capture(&screen);
  host_display_changes(screen, &changes);
  ASSERT_EQ(changes.count, 2);
  EXPECT_EQ(changes.cells[0].row, 3);
  EXPECT_EQ(changes.cells[0].column, 7);
  EXPECT_EQ(changes.cells[0].cell, (HostCell{'q', 0x00}));
  EXPECT_EQ(changes.cells[1].row, 24);
  EXPECT_EQ(changes.cells[1].column, 79);
  EXPECT_EQ(changes.cells[1].cell, (HostCell{0, 0x70}));
  EXPECT_FALSE(changes.cursor_changed);

  set_cursor(0, 10, 4);
  host_display_capture(&screen);
  host_display_changes(screen, &changes);
  EXPECT_EQ(changes.count, 0);
  EXPECT_TRUE(changes.cursor_changed);

  host_display_invalidate();  // after a resize: everything again
  host_display_capture(&screen);
  host_display_changes(screen, &changes);
  EXPECT_EQ(changes.count, HOST_CELLS);
  EXPECT_TRUE(changes.cursor_changed);
}

}  // namespace

TEST(Refresh, DrawsOnlyAfterTheScreenChangedAndAtMostSixtyTimesASecond) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  host_refresh_reset();
  constexpr std::uint64_t ms = 1'000'000;
  std::uint64_t when = 0;
  EXPECT_TRUE(host_refresh_due(0));  // the first screen
  host_refresh_done(0);
  EXPECT_FALSE(host_refresh_deadline(&when));
  // Writes the adapter does not show: the serial rings, the keyboard buffer.
  pc_pokeb(0x1000, 0, 0xC0);
  pc_pokew(PC_BDA_SEGMENT, 0x1C, 0x20);
  // The cursor set again where it is, a cell written with what it holds.
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS, pc_peekw(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS));
  pc_pokeb(PC_VIDEO_SEGMENT_COLOUR, 0, pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 0));
  EXPECT_FALSE(host_refresh_due(100 * ms));
  EXPECT_FALSE(host_refresh_deadline(&when));

  struct Case {
    std::uint16_t segment;
    std::uint16_t offset;
  };
  const Case shown[] = {
      {PC_VIDEO_SEGMENT_COLOUR, 0},
      {PC_VIDEO_SEGMENT_COLOUR, 3999},
      {PC_VIDEO_SEGMENT_MONO, 10},
      {PC_BDA_SEGMENT, PC_BDA_CURSOR_POS + 1},  // the cursor's row
      {PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE},
  };
  std::uint64_t now = 200 * ms;
  for (const Case& c : shown) {
    host_refresh_done(now);
    pc_pokeb(c.segment, c.offset, 'x');
    // Drawn one interval after the last drawing, not before.
    EXPECT_FALSE(host_refresh_due(now + 1 * ms)) << std::hex << c.segment << ":" << c.offset;
    ASSERT_TRUE(host_refresh_deadline(&when)) << std::hex << c.segment << ":" << c.offset;
    EXPECT_EQ(when, now + HOST_REFRESH_INTERVAL_NS);
    EXPECT_TRUE(host_refresh_due(when));
    now += 100 * ms;
  }
}
