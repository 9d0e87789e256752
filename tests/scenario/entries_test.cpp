// Every text entry of every program, typed into as a user does: each takes as
// many characters as its buffer holds (the terminator aside), no more, and
// shows them. One row per entry; a new program's entries are new rows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "apps/browser/browser_parts.h"
#include "apps/desktop/sysmenu_parts.h"
#include "apps/email/mail_parts.h"
#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"

namespace {

// F1, along the menu bar to the menu with this title, and Enter on its item.
void choose(Scenario& sc, const char* menu, int item) {
  sc.press(GUI_KEY_F1);
  for (int i = 0; i < 8 && gui_menus.open && std::strcmp(gui_menus.open->title, menu) != 0; ++i)
    sc.press(GUI_KEY_RIGHT);
  ASSERT_NE(gui_menus.open, nullptr);
  ASSERT_STREQ(gui_menus.open->title, menu);
  for (int i = 0; i < item; ++i) sc.press(GUI_KEY_DOWN);
  sc.press(GUI_KEY_ENTER);
}

void open_netconf(Scenario& sc) { choose(sc, "Pelorax", 2); }
void open_browser(Scenario& sc) { choose(sc, "Programs", 0); }
void open_telnet(Scenario& sc) { choose(sc, "Programs", 2); }
// The first start shows the setup and adds the client's menu, with "Setup"
// and "Open".
bool mail_started() {
  for (const GuiMenu* m = gui_menus.menus; m; m = m->next)
    if (std::strcmp(m->title, "E-mail") == 0) return true;
  return false;
}
void open_mail_setup(Scenario& sc) {
  if (mail_started())
    choose(sc, "E-mail", 0);
  else
    choose(sc, "Programs", 1);
}
void open_mail(Scenario& sc) {
  if (!mail_started()) choose(sc, "Programs", 1);
  choose(sc, "E-mail", 1);
}

struct EntryRow {
  const char* name;
  void (*open)(Scenario&);  // brings the entry's window to the front
  GuiWindow* window;
  char* buffer;
  std::size_t size;  // the buffer's bytes, the terminator included
};

const EntryRow entry_rows[] = {
    {"TCP/IP conf: IP address", open_netconf, &sysmenu_netconf, sysmenu_ip_text, sizeof sysmenu_ip_text},
    {"TCP/IP conf: DNS server", open_netconf, &sysmenu_netconf, sysmenu_dns_text, sizeof sysmenu_dns_text},
    {"browser: address", open_browser, &browser_window, browser_entry_text, sizeof browser_entry_text},
    {"telnet: host", open_telnet, &telnet_window, telnet_host, sizeof telnet_host},
    {"telnet: port", open_telnet, &telnet_window, telnet_port, sizeof telnet_port},
    {"telnet: line", open_telnet, &telnet_window, telnet_line, sizeof telnet_line},
    {"e-mail setup: name and address", open_mail_setup, &mail_setup_window, mail_sender, sizeof mail_sender},
    {"e-mail setup: outgoing server", open_mail_setup, &mail_setup_window, mail_server_text, sizeof mail_server_text},
    {"e-mail setup: incoming server", open_mail_setup, &mail_setup_window, mail_incoming, sizeof mail_incoming},
    {"e-mail setup: user name", open_mail_setup, &mail_setup_window, mail_username, sizeof mail_username},
    {"e-mail: To", open_mail, &mail_window, mail_to, sizeof mail_to},
    {"e-mail: Cc", open_mail, &mail_window, mail_cc, sizeof mail_cc},
    {"e-mail: Subject", open_mail, &mail_window, mail_subject, sizeof mail_subject},
};

GuiWidget* entry_of(const GuiWindow* window, const char* buffer) {
  for (GuiWidget* w = window->active; w; w = w->next)
    if (w->type == GUI_TEXTENTRY && w->text == buffer) return w;
  return nullptr;
}

TEST(Entries, EveryEntryTakesAsManyCharactersAsItsBufferHolds) {
  Scenario sc;
  const std::string pattern = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const EntryRow& row : entry_rows) {
    SCOPED_TRACE(row.name);
    row.open(sc);
    ASSERT_EQ(gui_windows, row.window);
    GuiWidget* entry = entry_of(row.window, row.buffer);
    ASSERT_NE(entry, nullptr);
    row.window->focused = entry;

    // Emptied, then typed one character past what the buffer holds.
    sc.press({GUI_KEY_ENTER, GUI_KEY_HOME});
    for (std::size_t i = 0; i < row.size; ++i) sc.press(GUI_KEY_DELETE);
    ASSERT_EQ(row.buffer[0], '\0');
    std::string typed;
    while (typed.size() < row.size) typed += pattern;
    typed.resize(row.size);
    sc.type(typed.c_str());
    sc.press(GUI_KEY_ENTER);

    const std::string held = typed.substr(0, row.size - 1);
    EXPECT_EQ(std::string(row.buffer), held);
    EXPECT_EQ(row.buffer[row.size - 1], '\0');
    const int x = row.window->x + 1 + entry->x;
    const int y = row.window->y + 2 + entry->y;
    // A text longer than its field is marked at the field's right edge (a '»').
    const bool longer = held.size() > entry->w;
    EXPECT_TRUE(sc.shows(x, y, "|" + held.substr(0, entry->w) + (longer ? "?" : "|")));
    if (longer) {
      EXPECT_EQ(sc.ch(x + entry->w + 1, y), 0xAF);
    }
  }
}

}  // namespace
