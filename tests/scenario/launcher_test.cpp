// The program launcher: its menu and icons start the network programs.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "harness/scenario.h"

namespace {

TEST(Launcher, EachProgramStartsOnceAndItsIconAndItemBringTheSameWindow) {
  Scenario sc;
  const std::string desktop = sc.screen();
  EXPECT_EQ(kern_find_process(4), nullptr);

  // The browser's icon, the third on the desktop, starts the browser.
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_NE(kern_find_process(4), nullptr);
  EXPECT_STREQ(kern_find_process(4)->name, "Web browser");
  ASSERT_NE(gui_windows, nullptr);
  GuiWindow* const browser = gui_windows;
  EXPECT_EQ(browser->owner, 4);
  EXPECT_TRUE(sc.shows(0, 1, "+[WWW]"));
  sc.type("somewhere");
  sc.press(GUI_KEY_ESCAPE);  // the editing ends; Enter would open it

  // Closed with its close mark (up from the address entry past Go, Stop,
  // Down and Back) and chosen from the menu: the same window with what it
  // held, and no second process.
  sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, nullptr);
  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});  // "Programs", "Web browser"
  EXPECT_EQ(gui_windows, browser);
  EXPECT_EQ(kern_find_process(5), nullptr);
  EXPECT_TRUE(sc.shows(1, 3, "|somewhere "));

  // The telnet client from the menu, over the browser.
  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_NE(kern_find_process(5), nullptr);
  EXPECT_STREQ(kern_find_process(5)->name, "Simple telnet");
  ASSERT_NE(gui_windows, nullptr);
  EXPECT_EQ(gui_windows->owner, 5);
  EXPECT_EQ(gui_windows->next, browser);
  EXPECT_TRUE(sc.shows(0, 2, "+[Simple telnet]"));

  // The e-mail client from the menu: its first start shows the setup.
  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_NE(kern_find_process(6), nullptr);
  EXPECT_STREQ(kern_find_process(6)->name, "E-mail client");
  ASSERT_NE(gui_windows, nullptr);
  EXPECT_EQ(gui_windows->owner, 6);
  EXPECT_EQ(kern_find_process(7), nullptr);
}

}  // namespace
