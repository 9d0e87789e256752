// The toolkit's operations on the records, on a booted system.
#include <gtest/gtest.h>

#include <vector>

#include "gui/gui.h"
#include "harness/scenario.h"
#include "harness/test_program.h"

namespace {

// The program is built first because gui_window_new takes the owner from the current process.
TEST(Toolkit, NewWindowStartsOnItsTitleButton) {
  Scenario sc;
  TestProgram program;
  GuiWindow w{};
  gui_window_new(&w, 20, 5, "Processes");
  EXPECT_EQ(w.owner, program.id());
  EXPECT_EQ(w.active, &w.close_button);
  EXPECT_EQ(w.close_button.next, &w.title_button);
  EXPECT_EQ(w.focused, &w.title_button);
  EXPECT_EQ(w.title_len, 9);
  // A width of 20 puts the button at column 17, three columns short of the right edge; 0xFF lies
  // outside the window's own rows 0 to 4.
  EXPECT_EQ(w.close_button.x, 17);
  EXPECT_EQ(w.close_button.y, 0xFF);
}

TEST(Toolkit, DialogIsCentred) {
  Scenario sc;
  GuiWindow d{};
  gui_dialog_new(&d, 32, 11);
  // (80 - 32) / 2 gives column 24. Row 6 is one less than (25 - 11) / 2 = 7, slightly above the
  // middle of the screen.
  EXPECT_EQ(d.x, 24);
  EXPECT_EQ(d.y, 6);
  EXPECT_EQ(d.title, nullptr);
  EXPECT_EQ(d.active, nullptr);
}

TEST(Toolkit, MenuHoldsTenItemsAndIsAddedOnce) {
  Scenario sc;
  GuiMenu m{};
  gui_menu_new(&m, "Many");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gui_menu_add_item(&m, "item"), i);
  // A full menu answers 0, which is also the index of the first item, so nitems is what shows that
  // the eleventh was refused.
  EXPECT_EQ(gui_menu_add_item(&m, "eleventh"), 0);
  EXPECT_EQ(m.nitems, 10);
  // Start-up added the system menu and the launcher's; m goes behind them, once.
  GuiMenu* const first = gui_desktop_menu.next;
  ASSERT_NE(first, nullptr);
  GuiMenu* const last_before = first->next;
  ASSERT_NE(last_before, nullptr);
  EXPECT_EQ(last_before->next, nullptr);
  gui_menu_add(&m);
  // Linking m behind itself would make m.next point to m and a walk of the list endless; m.next
  // staying null rules that out.
  gui_menu_add(&m);
  EXPECT_EQ(gui_menus.menus, &gui_desktop_menu);
  EXPECT_EQ(last_before->next, &m);
  EXPECT_EQ(m.next, nullptr);
  EXPECT_EQ(gui_last_menu, first);  // only the first menu added becomes the one F1 opens
  gui_menu_remove(&gui_desktop_menu);  // the head stays
  EXPECT_EQ(gui_menus.menus, &gui_desktop_menu);
}

TEST(Toolkit, WindowListAndDesktopMenuFollowOpenAndClose) {
  Scenario sc;
  TestProgram program;
  GuiWindow a{}, b{}, c{};
  gui_window_new(&a, 20, 5, "A");
  gui_window_new(&b, 20, 5, "B");
  gui_window_new(&c, 20, 5, "C");
  EXPECT_EQ(gui_desktop_menu.nitems, 1);
  EXPECT_STREQ(gui_desktop_menu.items[0].text, "(No windows)");
  gui_window_open(&a);
  gui_window_open(&b);
  EXPECT_EQ(gui_desktop_menu.items[0].text, b.title);  // shared pointers, front first
  EXPECT_EQ(gui_desktop_menu.items[1].text, a.title);
  gui_window_open(&b);  // already in front: unchanged
  EXPECT_EQ(gui_windows, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.prev, &b);
  // c has never been linked. A close that took its empty prev for the mark of the front window
  // would overwrite gui_windows and lose a and b.
  gui_window_close(&c);  // not open: nothing changes
  gui_window_close(nullptr);
  EXPECT_EQ(gui_windows, &b);
  gui_window_close(&b);
  EXPECT_EQ(gui_windows, &a);
  EXPECT_EQ(a.prev, nullptr);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(gui_desktop_menu.nitems, 1);
}

TEST(Toolkit, DesktopMenuListsTheTenFrontWindows) {
  Scenario sc;
  TestProgram program;
  static GuiWindow windows[12];
  for (auto& w : windows) {
    gui_window_new(&w, 20, 5, "W");
    gui_window_open(&w);
  }
  EXPECT_EQ(gui_desktop_menu.nitems, 10);
}

TEST(Toolkit, IconsFillAColumnThenMoveLeft) {
  Scenario sc;
  // The four icons of start-up, the first added last in the list.
  const GuiWidget* startup_icons[4];
  int n = 0;
  // The list runs newest first, so filling from index 3 down to 0 restores the order in which the
  // icons were added.
  for (const GuiWidget* icon = gui_desktop_window.active; icon && n < 4; icon = icon->next) startup_icons[3 - n++] = icon;
  ASSERT_EQ(n, 4);
  static GuiWidget icons[2];
  for (auto& icon : icons) {
    icon.type = GUI_ICON;
    gui_icon_add(&icon, 3);
  }
  const GuiWidget* all[6] = {startup_icons[0], startup_icons[1], startup_icons[2], startup_icons[3],
                             &icons[0], &icons[1]};
  // Icons stand 5 rows apart, so a column takes five, at rows 0 to 20. The sixth would start at
  // row 25, below the last row, and goes to the top of the next column at 75 - 8 = 67.
  const int expected[6][2] = {{75, 0}, {75, 5}, {75, 10}, {75, 15}, {75, 20}, {67, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(all[i]->x, expected[i][0]) << i;
    EXPECT_EQ(all[i]->y, expected[i][1]) << i;
    EXPECT_EQ(all[i]->window, &gui_desktop_window);
  }
  EXPECT_EQ(icons[0].owner, 3);
  EXPECT_EQ(icons[1].owner, 3);
}

TEST(Toolkit, RedrawRequestsFromProgramsWaitForTheToolkit) {
  Scenario sc;
  TestProgram program;
  static GuiWidget widgets[5];
  gui_redraw_flags = 0;
  for (int i = 0; i < 4; ++i) gui_widget_redraw(&widgets[i]);
  gui_widget_redraw(&widgets[0]);  // already waiting
  EXPECT_EQ(gui_redraw_count, 4);
  EXPECT_EQ(gui_redraw_flags, GUI_REDRAW_WIDGETS | GUI_REDRAW_WINDOW);
  // The window flag is already set here, so it is cleared to prove that the fifth widget raises it
  // by itself.
  gui_redraw_flags = GUI_REDRAW_WIDGETS;
  gui_widget_redraw(&widgets[4]);  // a fifth widget degrades to the window
  EXPECT_EQ(gui_redraw_count, 4);
  EXPECT_TRUE(gui_redraw_flags & GUI_REDRAW_WINDOW);
  gui_redraw();
  EXPECT_TRUE(gui_redraw_flags & GUI_REDRAW_ALL);
  sc.pass();
  EXPECT_EQ(gui_redraw_flags, 0);
  EXPECT_EQ(gui_redraw_count, 0);
}

TEST(Toolkit, MenuItemsWrapAndSkipOneSeparator) {
  Scenario sc;
  GuiMenu m{};
  gui_menu_new(&m, "M");
  gui_menu_add_item(&m, "A");
  gui_menu_add_item(&m, "-");
  gui_menu_add_item(&m, "B");
  // The items are 0 "A", 1 the separator and 2 "B": up goes from 0 to 2, then over 1 to 0, and
  // down takes the same two steps back.
  gui_menus.open = &m;
  gui_menu_item_move(GUI_DIR_UP);  // up from the first item wraps to the last
  EXPECT_EQ(m.selected, 2);
  gui_menu_item_move(GUI_DIR_UP);  // and skips the separator on its way
  EXPECT_EQ(m.selected, 0);
  gui_menu_item_move(GUI_DIR_DOWN);
  EXPECT_EQ(m.selected, 2);
  gui_menu_item_move(GUI_DIR_DOWN);
  EXPECT_EQ(m.selected, 0);
}

TEST(Toolkit, KeysThatNobodyUsesArePostedToTheWindowsOwner) {
  Scenario sc;
  TestProgram program;
  GuiWindow w{};
  gui_window_new(&w, 20, 5, "Keys");
  gui_window_open(&w);
  sc.press(0x0009);
  // back() on an empty vector is undefined, so a wrong count ends the test here. The data pointer
  // carries the key value itself, not an address.
  ASSERT_EQ(program.count(gui_ev_key), 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(program.events.back().data), 0x0009u);
}

// A window with a button, a link on two rows, a link to the same address
// of its own, a button, and a link on two rows added last: a link's rows
// share their address, so the toolkit can tell them from two links.
struct LinksWindow {
  char first_address[5] = "page";
  char twin_address[5] = "page";
  char last_address[5] = "last";
  GuiWindow window{};
  GuiWidget a{}, first{}, first_more{}, twin{}, b{}, last{}, last_more{};

  explicit LinksWindow(const TestProgram& program) {
    program.act();
    gui_window_new(&window, 30, 6, "Links");
    const struct {
      GuiWidget* widget;
      std::uint8_t type;
      std::uint8_t x, y;
      const char* url;
    } places[] = {
        {&a, GUI_BUTTON, 1, 0, nullptr},
        {&first, GUI_HYPERLINK, 20, 0, first_address},
        {&first_more, GUI_HYPERLINK, 0, 1, first_address},
        {&twin, GUI_HYPERLINK, 5, 1, twin_address},
        {&b, GUI_BUTTON, 1, 2, nullptr},
        {&last, GUI_HYPERLINK, 20, 3, last_address},
        {&last_more, GUI_HYPERLINK, 0, 4, last_address},
    };
    for (const auto& p : places) {
      p.widget->type = p.type;
      p.widget->x = p.x;
      p.widget->y = p.y;
      p.widget->w = 4;
      p.widget->text = "link";
      p.widget->url = p.url;
      gui_widget_add(&window, p.widget);
    }
    gui_window_open(&window);
    gui_redraw();
  }
};

// Each link is one stop of the focus ring, on its first row, both ways round
// and across the ring's wrap.
TEST(Toolkit, TheFocusStopsOnceOnALinkWhoseTextWraps) {
  Scenario sc;
  TestProgram program;
  LinksWindow links(program);
  GuiWindow& w = links.window;
  ASSERT_EQ(w.focused, &w.title_button);
  const struct {
    std::uint16_t key;
    std::vector<GuiWidget*> stops;
  } cases[] = {
      {GUI_KEY_DOWN, {&w.close_button, &links.a, &links.first, &links.twin, &links.b, &links.last, &w.title_button}},
      {GUI_KEY_RIGHT, {&w.close_button, &links.a, &links.first, &links.twin, &links.b, &links.last, &w.title_button}},
      {GUI_KEY_UP, {&links.last, &links.b, &links.twin, &links.first, &links.a, &w.close_button, &w.title_button}},
      {GUI_KEY_LEFT, {&links.last, &links.b, &links.twin, &links.first, &links.a, &w.close_button, &w.title_button}},
  };
  for (const auto& c : cases) {  // each key goes round the ring once, back to the title
    for (std::size_t i = 0; i < c.stops.size(); ++i) {
      sc.press(c.key);
      EXPECT_EQ(w.focused, c.stops[i]) << "key " << c.key << ", stop " << i;
    }
  }
}

// The owner hears of each link the focus moves onto, and once when the
// focus leaves the links for a widget that is none.
TEST(Toolkit, TheFocusKeysTellTheOwnerWhichLinkHasTheFocus) {
  Scenario sc;
  TestProgram program;
  LinksWindow links(program);
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN});
  std::vector<const void*> selected;
  for (const ReceivedEvent& e : program.events)
    if (e.event == gui_ev_link_select) selected.push_back(e.data);
  const std::vector<const void*> expected = {&links.first, &links.twin, nullptr, &links.last, nullptr};
  EXPECT_EQ(selected, expected);
  EXPECT_EQ(program.count(gui_ev_button_select), 4);  // close, a, b, title: as before, buttons alone
}

TEST(Toolkit, F1DoesNothingWhileADialogIsOpen) {
  Scenario sc;
  GuiWindow d{};
  gui_dialog_new(&d, 20, 5);
  gui_dialog_open(&d);
  // Start-up has already given F1 a menu to open, so a null here shows that the dialog holds the
  // key back.
  sc.press(GUI_KEY_F1);
  EXPECT_EQ(gui_menus.open, nullptr);
}

}  // namespace
