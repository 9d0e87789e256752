// The program launcher: its menu and icons start the network programs.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "harness/scenario.h"

namespace {

TEST(Launcher, TelnetStartsOnceAndTheBrowserDoesNothingYet) {
  Scenario sc;
  const std::string desktop = sc.screen();
  // "Web browser" from the menu, the browser's icon: not built yet.
  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(kern_find_process(4), nullptr);
  EXPECT_EQ(gui_windows, nullptr);
  sc.press({GUI_KEY_UP, GUI_KEY_UP});  // the focus back on the first icon
  EXPECT_EQ(sc.screen(), desktop);

  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // "Telnet client"
  ASSERT_NE(kern_find_process(4), nullptr);
  EXPECT_STREQ(kern_find_process(4)->name, "Simple telnet");
  ASSERT_NE(gui_windows, nullptr);
  GuiWindow* const window = gui_windows;
  EXPECT_EQ(window->owner, 4);
  EXPECT_TRUE(sc.shows(0, 2, "+[Simple telnet]"));
  sc.type("somewhere");
  sc.press(GUI_KEY_ENTER);

  // Closed with its close mark and started again from its icon: the same
  // window with what it held, and no second process.
  sc.press({GUI_KEY_UP, GUI_KEY_ENTER});  // from the Host entry up to the close mark
  EXPECT_EQ(gui_windows, nullptr);
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, window);
  EXPECT_EQ(window->next, nullptr);
  EXPECT_EQ(kern_find_process(5), nullptr);
  EXPECT_TRUE(sc.shows(1, 4, "|somewhere "));
}

}  // namespace
