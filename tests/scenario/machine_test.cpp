// The desktop on the display adapters and video modes a PC may have.
#include <gtest/gtest.h>

#include "gui/gui.h"
#include "harness/scenario.h"
#include "pc/memory.h"

namespace {

TEST(Machine, MonochromeAdapterOnALaterPage) {
  Scenario sc(PcConfig{7, 0x3B4, 0x1000, 1});
  EXPECT_TRUE(sc.shows(72, 0, "Desktop"));  // read at 0xB000 + 0x1000
  EXPECT_EQ(pc_peekb(0xB000, 0x1000 + 72 * 2), 'D');
  EXPECT_EQ(pc_peekb(0xB800, 72 * 2), 0);  // the colour adapter's memory is untouched
  sc.press(GUI_KEY_F1);
  EXPECT_TRUE(sc.cursor_at(0, 1));  // the cursor of page 1, on the system menu's first item
}

TEST(Machine, NoScreenOutputWithoutAnEightyColumnTextMode) {
  Scenario sc(PcConfig{1, 0x3D4, 0, 0});
  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_F1});
  for (std::uint32_t a = 0xB0000; a < 0xC0000; ++a)
    ASSERT_EQ(pc_peekb(static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0xF)), 0) << a;
  EXPECT_EQ(gui_menus.open, nullptr);  // the toolkit runs all the same
}

}  // namespace
