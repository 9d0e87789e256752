// What a user sees and does on the bare desktop and with windows of a program.
#include <gtest/gtest.h>

#include "gui/gui.h"
#include "harness/scenario.h"
#include "harness/test_program.h"

namespace {

constexpr std::uint8_t NORMAL = 0x0F;
constexpr std::uint8_t REVERSE = 0x70;

TEST(Desktop, StartsWithTheMenuBarAndTheCursorOnTheFocus) {
  Scenario sc;
  EXPECT_TRUE(sc.shows(72, 0, "Desktop "));
  EXPECT_TRUE(sc.attrs(0, 0, 80, REVERSE));
  // The programs' menus from the left, blank up to the desktop menu.
  EXPECT_TRUE(sc.shows(0, 0, "Pelorax Programs " + std::string(55, ' ')));
  // The cursor shows only where the focus is: on the first icon added.
  EXPECT_TRUE(sc.cursor_at(76, 2));
  EXPECT_EQ(gui_pid, 1);
  EXPECT_EQ(gui_ev_key, 2);
  EXPECT_EQ(gui_ev_reserved, 9);
}

TEST(Desktop, F1OpensAndClosesTheDesktopMenu) {
  Scenario sc;
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT});  // F1 opens the leftmost program menu; Left the desktop menu
  EXPECT_TRUE(sc.shows(72, 0, "Desktop "));
  EXPECT_TRUE(sc.attrs(72, 0, 8, NORMAL));
  EXPECT_TRUE(sc.shows(64, 1, "(No windows)    "));  // the box moves left to column 64
  EXPECT_TRUE(sc.attrs(64, 1, 16, REVERSE));
  EXPECT_TRUE(sc.cursor_at(64, 1));

  sc.press(GUI_KEY_F1);
  EXPECT_TRUE(sc.shows(64, 1, std::string(16, ' ')));
  EXPECT_TRUE(sc.attrs(64, 0, 16, REVERSE));

  sc.press(GUI_KEY_F1);  // F1 opens the menu that was open last
  EXPECT_EQ(gui_menus.open, &gui_desktop_menu);
  sc.press(GUI_KEY_ENTER);  // choosing "(No windows)" only closes the menu
  EXPECT_EQ(gui_menus.open, nullptr);
  EXPECT_TRUE(sc.shows(64, 1, std::string(16, ' ')));
}

// A program's window "Notes" at (10, 3), 30 × 6, with buttons A and B.
struct NotesWindow {
  GuiWindow window{};
  GuiWidget a{}, b{};

  explicit NotesWindow(const TestProgram& program, const char* title = "Notes", std::uint8_t x = 10,
                       std::uint8_t y = 3) {
    program.act();
    gui_window_new(&window, 30, 6, title);
    window.x = x;
    window.y = y;
    a.type = b.type = GUI_BUTTON;
    a.x = 2;
    b.x = 8;
    a.y = b.y = 1;
    a.w = b.w = 1;
    a.text = "A";
    b.text = "B";
    gui_widget_add(&window, &a);
    gui_widget_add(&window, &b);
    gui_window_open(&window);
    gui_redraw();
  }
};

// A program's window "Entry" at (0, 0), 30 × 4, with one focused single-line
// entry of `w` columns at (1, 1) on a 16-character line; its text is drawn
// from column 2 of row 3.
struct EntryWindow {
  char buffer[17]{};
  GuiWindow window{};
  GuiWidget entry{};

  EntryWindow(const TestProgram& program, std::uint8_t w) {
    program.act();
    gui_window_new(&window, 30, 4, "Entry");
    entry.type = GUI_TEXTENTRY;
    entry.x = 1;
    entry.y = 1;
    entry.w = w;
    entry.h = 1;
    entry.len = 16;
    entry.text = buffer;
    gui_widget_add(&window, &entry);
    window.focused = &entry;
    gui_window_open(&window);
    gui_redraw();
  }
};

// A dialog, centred, with one button "Ok" at the start of its first row.
struct OkDialog {
  GuiWindow dialog{};
  GuiWidget ok{};

  explicit OkDialog(const TestProgram& program) {
    program.act();
    gui_dialog_new(&dialog, 20, 3);
    ok.type = GUI_BUTTON;
    ok.w = 2;
    ok.text = "Ok";
    gui_widget_add(&dialog, &ok);
    gui_dialog_open(&dialog);
    gui_redraw();
  }
};

TEST(Desktop, ProgramWindowIsDrawnWithItsFrameAndListedInTheDesktopMenu) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  EXPECT_TRUE(sc.shows(10, 4, "+[Notes]"));
  EXPECT_TRUE(sc.shows(37, 4, "-[x]+"));
  EXPECT_TRUE(sc.shows(10, 11, "+" + std::string(30, '-') + "+"));
  EXPECT_TRUE(sc.shows(13, 6, "[A]   [B]"));
  EXPECT_TRUE(sc.attrs(11, 4, 7, REVERSE));  // the title button has the focus
  EXPECT_TRUE(sc.cursor_at(11, 4));

  sc.press({GUI_KEY_F1, GUI_KEY_LEFT});
  EXPECT_TRUE(sc.shows(64, 1, "Notes           "));
}

TEST(Desktop, ArrowKeysWalkTheFocusRing) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  GuiWidget* expected[] = {&notes.window.close_button, &notes.a, &notes.b, &notes.window.title_button};
  for (GuiWidget* w : expected) {
    sc.press(GUI_KEY_DOWN);
    EXPECT_EQ(notes.window.focused, w);
  }
  sc.press(GUI_KEY_UP);
  EXPECT_EQ(notes.window.focused, &notes.b);
  EXPECT_TRUE(sc.attrs(19, 6, 3, REVERSE));  // [B] highlighted, [A] not
  EXPECT_TRUE(sc.attrs(13, 6, 3, NORMAL));
  EXPECT_TRUE(sc.attrs(11, 4, 7, NORMAL));
  EXPECT_EQ(program.count(gui_ev_button_select), 5);

  sc.press(GUI_KEY_ENTER);
  ASSERT_EQ(program.count(gui_ev_button), 1);
  EXPECT_EQ(program.events.back().data, &notes.b);
}

TEST(Desktop, EnterOnTheTitleMovesTheWindowWithTheArrows) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program, "Notes", 44, 3);  // right frame column 75
  sc.settle();
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_mode, GUI_MODE_MOVE);
  sc.press({GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_DOWN});
  EXPECT_EQ(notes.window.x, 48);  // the right frame stops at column 79
  EXPECT_EQ(notes.window.y, 4);
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_mode, GUI_MODE_NORMAL);
  EXPECT_TRUE(sc.shows(48, 5, "+[Notes]"));
  EXPECT_TRUE(sc.shows(79, 5, "+"));
  EXPECT_TRUE(sc.shows(44, 4, "    "));  // the old place is cleared
}

TEST(Desktop, AWindowMovedDownStopsWithItsBottomFrameOnTheLastRow) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);  // 6 rows inside, top frame on row 4
  sc.settle();
  sc.press(GUI_KEY_ENTER);
  for (int i = 0; i < 20; ++i) sc.press(GUI_KEY_DOWN);
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(notes.window.y, 16);
  EXPECT_TRUE(sc.shows(10, 17, "+[Notes]"));
  EXPECT_TRUE(sc.shows(10, 24, "+" + std::string(30, '-') + "+"));
}

TEST(Desktop, KeysAfterTheEndOfAMoveWaitForTheNextPass) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  sc.press(GUI_KEY_ENTER);
  sc.queue({GUI_KEY_LEFT, GUI_KEY_ESCAPE, GUI_KEY_DOWN});
  sc.pass();
  EXPECT_EQ(gui_mode, GUI_MODE_NORMAL);
  EXPECT_EQ(notes.window.x, 9);
  EXPECT_EQ(notes.window.focused, &notes.window.title_button);  // Down not handled yet
  sc.pass();
  EXPECT_EQ(notes.window.focused, &notes.window.close_button);
}

TEST(Desktop, F3BringsTheBackWindowToTheFront) {
  Scenario sc;
  TestProgram program;
  NotesWindow c(program, "Cee", 2, 2);
  NotesWindow b(program, "Bee", 6, 4);
  NotesWindow a(program, "Aye", 10, 6);
  sc.settle();
  EXPECT_TRUE(sc.shows(10, 7, "+[Aye]"));
  sc.press(GUI_KEY_F3);
  EXPECT_EQ(gui_windows, &c.window);
  EXPECT_EQ(c.window.next, &a.window);
  EXPECT_EQ(a.window.next, &b.window);
  EXPECT_TRUE(sc.shows(2, 3, "+[Cee]"));
  EXPECT_TRUE(sc.shows(10, 7, " "));  // Aye's corner now lies under Cee's interior
  EXPECT_TRUE(sc.cursor_at(3, 3));
}

TEST(Desktop, CloseButtonRemovesTheWindowAndTellsNobody) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, nullptr);
  EXPECT_TRUE(sc.shows(10, 4, std::string(32, ' ')));
  EXPECT_EQ(program.count(gui_ev_button), 0);
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT});
  EXPECT_TRUE(sc.shows(64, 1, "(No windows)"));
}

TEST(Desktop, DesktopMenuBringsAChosenWindowToTheFront) {
  Scenario sc;
  TestProgram program;
  NotesWindow first(program, "First", 2, 2);
  NotesWindow second(program, "Second", 10, 6);
  sc.settle();
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT, GUI_KEY_DOWN});
  EXPECT_TRUE(sc.shows(64, 1, "Second          "));
  EXPECT_TRUE(sc.shows(64, 2, "First           "));
  EXPECT_TRUE(sc.attrs(64, 2, 16, REVERSE));
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_windows, &first.window);
  EXPECT_EQ(gui_menus.open, nullptr);
  EXPECT_TRUE(sc.shows(2, 3, "+[First]"));
}

TEST(Desktop, TypingOnAFocusedEntryEditsIt) {
  Scenario sc;
  TestProgram program;
  EntryWindow w(program, 10);
  GuiWidget& entry = w.entry;
  char* buffer = w.buffer;
  sc.settle();
  EXPECT_TRUE(sc.shows(2, 3, "|          |"));

  sc.type("hello");
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_EDIT);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_TRUE(sc.shows(2, 3, ">hello     <"));
  EXPECT_TRUE(sc.cursor_at(8, 3));
  EXPECT_TRUE(sc.attrs(8, 3, 1, REVERSE));

  sc.press({GUI_KEY_BACKSPACE, GUI_KEY_ENTER});
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_STREQ(buffer, "hell");
  EXPECT_TRUE(sc.shows(2, 3, "|hell      |"));
  EXPECT_EQ(program.count(gui_ev_key), 0);

  // The program empties the entry and leaves its cursor behind: typing starts
  // at the text's end again, not after a NUL where it would never be seen.
  program.act();
  for (auto& c : w.buffer) c = 0;
  gui_widget_redraw(&entry);
  sc.type("ok");
  EXPECT_STREQ(buffer, "ok");
  EXPECT_TRUE(sc.shows(2, 3, ">ok        <"));
}

TEST(Desktop, KeysWithoutACharacterNeverReachTheText) {
  Scenario sc;
  TestProgram program;
  EntryWindow w(program, 16);
  GuiWidget& entry = w.entry;
  char* buffer = w.buffer;
  sc.settle();

  // F1 ends the editing and opens the menu bar, whose keys then go to it.
  sc.type("10.0.2.15");
  sc.press({GUI_KEY_LEFT, GUI_KEY_LEFT, GUI_KEY_F1});
  EXPECT_STREQ(buffer, "10.0.2.15");
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  ASSERT_NE(gui_menus.open, nullptr);
  sc.press(GUI_KEY_DOWN);
  EXPECT_EQ(gui_menus.open->selected, 1);
  sc.press(GUI_KEY_F1);
  EXPECT_TRUE(sc.shows(2, 3, "|10.0.2.15       |"));

  // Escape ends the editing; Home, End and Delete edit; Tab, page and function
  // keys change nothing.
  sc.press({GUI_KEY_ENTER, GUI_KEY_HOME, GUI_KEY_DELETE, GUI_KEY_END, GUI_KEY_TAB, GUI_KEY_PAGE_DOWN, 0x3C00});
  sc.type("7");
  EXPECT_STREQ(buffer, "0.0.2.157");
  EXPECT_TRUE(sc.shows(2, 3, ">0.0.2.157       <"));
  sc.press(GUI_KEY_ESCAPE);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_TRUE(sc.shows(2, 3, "|0.0.2.157       |"));
  EXPECT_EQ(program.count(gui_ev_key), 0);
  // On the focused entry such a key does not start the editing either.
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_EQ(program.count(gui_ev_key), 1);

  // F3 ends the editing too, and brings the back window to the front.
  GuiWindow back{};
  program.act();
  gui_window_new(&back, 20, 3, "Back");
  back.x = 40;
  back.y = 10;
  gui_window_open(&back);
  gui_window_open(&w.window);
  gui_redraw();
  sc.settle();
  sc.type("8");
  sc.press(GUI_KEY_F3);
  EXPECT_EQ(gui_windows, &back);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_STREQ(buffer, "0.0.2.1578");
}

TEST(Desktop, F3WhileADialogIsOpenDoesNothing) {
  Scenario sc;
  TestProgram program;
  NotesWindow b(program, "Bee", 6, 4);
  NotesWindow a(program, "Aye", 10, 6);
  OkDialog dialog(program);
  sc.settle();
  sc.press(GUI_KEY_F3);
  EXPECT_EQ(gui_windows, &a.window);
  EXPECT_EQ(a.window.next, &b.window);
  EXPECT_TRUE(sc.shows(10, 7, "+[Aye]"));
}

TEST(Desktop, OnlyTheWindowThatGetsTheKeysShowsItsFocus) {
  Scenario sc;
  TestProgram program;
  NotesWindow back(program, "Bee", 2, 12);
  NotesWindow front(program, "Aye", 40, 3);
  sc.settle();
  // The desktop's icon and the window behind draw their focus plainly.
  EXPECT_TRUE(sc.attrs(41, 4, 5, REVERSE));  // the front window's title
  EXPECT_TRUE(sc.attrs(3, 13, 5, NORMAL));   // the back window's title
  EXPECT_TRUE(sc.attrs(76, 2, 3, NORMAL));   // the first icon
  EXPECT_TRUE(sc.cursor_at(41, 4));

  // A widget redrawn behind the front window stays plain too.
  sc.press(GUI_KEY_F3);
  EXPECT_TRUE(sc.attrs(3, 13, 5, REVERSE));
  EXPECT_TRUE(sc.attrs(41, 4, 5, NORMAL));
  program.act();
  gui_widget_redraw(&front.window.title_button);
  sc.settle();
  EXPECT_TRUE(sc.attrs(41, 4, 5, NORMAL));

  // With a dialog open only the dialog's focus shows.
  OkDialog ok(program);
  sc.settle();
  EXPECT_TRUE(sc.attrs(3, 13, 5, NORMAL));
  EXPECT_TRUE(sc.attrs(ok.dialog.x + 1, ok.dialog.y + 2, 4, REVERSE));

  // Without windows the icon has the keys and shows it.
  program.act();
  gui_dialog_close();
  gui_window_close(&front.window);
  gui_window_close(&back.window);
  gui_redraw();
  sc.settle();
  EXPECT_TRUE(sc.attrs(76, 2, 3, REVERSE));
  EXPECT_TRUE(sc.cursor_at(76, 2));
}

TEST(Desktop, ScreenSaverShowsThatItRunsAndItsKeyOnlyWakes) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  sc.advance(GUI_SAVER_TICKS * GUI_TICK_PERIOD - 2);
  EXPECT_EQ(gui_mode, GUI_MODE_NORMAL);
  sc.advance(4);
  ASSERT_EQ(gui_mode, GUI_MODE_SAVER);

  // The screen is blank but for one line that says how to come back, and a
  // program's change while the saver runs is not drawn over it.
  const std::string line = "Screen saver: press a key to return.";
  EXPECT_TRUE(sc.shows(22, 12, line));
  program.act();
  notes.window.x = 20;
  gui_redraw();
  sc.pass(3);
  for (int y = 0; y < 25; ++y) {
    if (y != 12) {
      EXPECT_TRUE(sc.shows(0, y, std::string(80, ' ')));
    }
  }

  // The first key ends the saver with a full redraw and does nothing else: the
  // user could not see what it would choose.
  sc.queue({GUI_KEY_DOWN, GUI_KEY_DOWN});
  sc.pass();
  EXPECT_EQ(gui_mode, GUI_MODE_NORMAL);
  EXPECT_TRUE(sc.shows(20, 4, "+[Notes]"));
  sc.settle();
  EXPECT_EQ(notes.window.focused, &notes.window.close_button);  // only the second Down moved it
}

TEST(Desktop, AKeyEveryFiftyFiveSecondsKeepsTheScreenSaverAway) {
  Scenario sc;
  TestProgram program;
  NotesWindow notes(program);
  sc.settle();
  // 55 s are 1001 ticks; ten of them pass nine minutes, almost twice the
  // saver's five. The key is one the toolkit only hands on to the program.
  for (int key = 0; key < 10; ++key) {
    sc.advance(1001);
    ASSERT_EQ(gui_mode, GUI_MODE_NORMAL) << "after key " << key;
    sc.press('x');
  }
  EXPECT_EQ(program.count(gui_ev_key), 10);
  EXPECT_TRUE(sc.shows(10, 4, "+[Notes]"));
}

TEST(Desktop, ProgramMenusOpenFirstAndPostTheChoice) {
  Scenario sc;
  TestProgram program;
  GuiMenu tools{};
  program.act();
  gui_menu_new(&tools, "Tools");
  gui_menu_add_item(&tools, "One");
  gui_menu_add_item(&tools, "-");
  gui_menu_add_item(&tools, "Two");
  gui_menu_add(&tools);
  gui_redraw();
  sc.settle();
  EXPECT_TRUE(sc.shows(0, 0, "Pelorax Programs Tools "));  // in the order the menus were added

  sc.press(GUI_KEY_F1);  // the first program menu added opens first
  ASSERT_NE(gui_menus.open, nullptr);
  EXPECT_STREQ(gui_menus.open->title, "Pelorax");
  sc.press({GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_DOWN});
  EXPECT_EQ(gui_menus.open, &tools);
  EXPECT_TRUE(sc.shows(17, 1, "One             "));
  EXPECT_TRUE(sc.shows(17, 2, std::string(16, '-')));
  EXPECT_TRUE(sc.attrs(17, 3, 16, REVERSE));  // the separator is skipped
  sc.press(GUI_KEY_ENTER);
  ASSERT_EQ(program.count(gui_ev_menu), 1);
  EXPECT_EQ(program.events.back().data, &tools);
  EXPECT_EQ(tools.selected, 2);
  EXPECT_TRUE(sc.shows(17, 3, std::string(16, ' ')));

  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT});  // Right from the last program menu: the desktop menu
  EXPECT_EQ(gui_menus.open, &gui_desktop_menu);
  EXPECT_TRUE(sc.shows(17, 1, std::string(16, ' ')));  // the Tools box is gone
  sc.press(GUI_KEY_LEFT);
  EXPECT_EQ(gui_menus.open, &tools);
}

TEST(Desktop, DesktopIconsTakeTheFocusWithoutWindows) {
  Scenario sc;
  TestProgram program;
  static GuiWidget icons[4];
  static const char* titles[] = {"One", "Two", "Three", "Four"};
  for (int i = 0; i < 4; ++i) {
    icons[i].type = GUI_ICON;
    icons[i].title = titles[i];
    icons[i].textmap = "abcdefghi";
    gui_icon_add(&icons[i], program.id());
  }
  program.act();
  gui_redraw();
  sc.settle();
  // After the four icons of start-up in column 75 these fill its last place,
  // (75, 20), then column 67. The desktop window's interior starts at (1, 2):
  // the icon at (67, 0) has its picture in columns 68 to 70 of rows 2 to 4; an
  // icon's title is the row below, pulled left to end in the last column (the
  // first start-up icon's title covers the short ones of column 67).
  EXPECT_EQ(icons[0].x, 75);
  EXPECT_EQ(icons[0].y, 20);
  EXPECT_TRUE(sc.shows(68, 2, "abc"));
  EXPECT_TRUE(sc.shows(68, 4, "ghi"));
  EXPECT_TRUE(sc.shows(67, 5, "About Pelorax"));
  EXPECT_TRUE(sc.shows(68, 12, "abc"));  // the last icon, at (67, 10)
  EXPECT_TRUE(sc.attrs(76, 2, 3, REVERSE));  // the focused icon, the first added
  EXPECT_TRUE(sc.attrs(68, 2, 3, NORMAL));
  ASSERT_NE(gui_desktop_window.focused, nullptr);
  EXPECT_STREQ(gui_desktop_window.focused->title, "About Pelorax");
  sc.press(GUI_KEY_DOWN);  // to the second icon added
  EXPECT_STREQ(gui_desktop_window.focused->title, "TCP/IP conf");
  sc.press({GUI_KEY_UP, GUI_KEY_UP});  // back to the first, then round to the last added
  EXPECT_EQ(gui_desktop_window.focused, &icons[3]);
  sc.press(GUI_KEY_ENTER);
  ASSERT_EQ(program.count(gui_ev_button), 1);
  EXPECT_EQ(program.events.back().data, &icons[3]);
}

}  // namespace
