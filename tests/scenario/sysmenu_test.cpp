// The system menu process on the desktop: its menu, its icons, the About
// dialog, the Processes window and the TCP/IP configuration window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/desktop/sysmenu.h"
#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "pc/dos.h"
#include "pc/dos_settings.h"

namespace {

constexpr std::uint8_t REVERSE = 0x70;

// A menu box: its items from row 1, 16 columns each.
testing::AssertionResult menu_shows(const Scenario& sc, int x, std::initializer_list<const char*> items) {
  int row = 1;
  for (const char* item : items) {
    const std::string text(item);
    auto result = sc.shows(x, row++, text + std::string(16 - text.size(), ' '));
    if (!result) return result;
  }
  return testing::AssertionSuccess();
}

TEST(Sysmenu, StartUpAddsTheMenusAndFourIcons) {
  Scenario sc;
  ASSERT_NE(kern_find_process(2), nullptr);
  EXPECT_STREQ(kern_find_process(2)->name, "Pelorax");
  ASSERT_NE(kern_find_process(3), nullptr);
  EXPECT_STREQ(kern_find_process(3)->name, "Program handler");
  EXPECT_EQ(kern_find_process(4), nullptr);  // the network programs start when first opened

  sc.press(GUI_KEY_F1);  // the system menu, added first, opens first
  EXPECT_TRUE(menu_shows(sc, 0, {"About", "Processes", "TCP/IP conf"}));
  EXPECT_TRUE(sc.attrs(0, 1, 16, REVERSE));
  sc.press(GUI_KEY_RIGHT);
  EXPECT_TRUE(menu_shows(sc, 8, {"Web browser", "E-mail", "Telnet client"}));
  sc.press(GUI_KEY_F1);

  // Icons in the order added, down the rightmost column: the picture's three
  // rows, then the title, pulled left to end in the last column.
  const struct {
    int row;
    const char* picture[3];
    const char* title;
  } icons[] = {
      {2, {"  c", " ? ", ".  "}, "About Pelorax"},
      {7, {"tcp", "/ip", "cfg"}, "TCP/IP conf"},
      {12, {"www", "() ", " ()"}, "Web browser"},
      {17, {"tel", "net", "---"}, "Telnet client"},
  };
  for (const auto& icon : icons) {
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(sc.shows(76, icon.row + r, icon.picture[r]));
    EXPECT_TRUE(sc.shows(80 - static_cast<int>(std::string(icon.title).size()), icon.row + 3, icon.title));
  }
}

TEST(Sysmenu, AboutDialogOpensFromTheMenuAndTheIconAndClosesByButtonOrLink) {
  Scenario sc;
  sc.press({GUI_KEY_F1, GUI_KEY_ENTER});  // "About"
  ASSERT_EQ(gui_dialog, &sysmenu_about);
  // 32 x 11, centred: interior from column 25, row 8.
  EXPECT_TRUE(sc.shows(30, 8, "The Pelorax Desktop OS"));
  EXPECT_TRUE(sc.shows(28, 11, "A modern, Internet-enabled"));
  EXPECT_TRUE(sc.shows(29, 14, "written by Orvalde"));
  EXPECT_TRUE(sc.shows(25, 16, SYSMENU_HOME_PAGE));
  EXPECT_STREQ(sysmenu_about_link.url, SYSMENU_HOME_PAGE);  // the link leads where it says
  EXPECT_LE(std::string(SYSMENU_HOME_PAGE).size(), 32u);
  EXPECT_TRUE(sc.shows(37, 18, "[Close]"));
  EXPECT_TRUE(sc.cursor_at(37, 18));  // Close has the focus

  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(sc.shows(25, 8, std::string(32, ' ')));

  sc.press(GUI_KEY_ENTER);  // the About icon has the desktop's focus
  ASSERT_EQ(gui_dialog, &sysmenu_about);

  // Another program's link reaches this process too and leaves the dialog open.
  static GuiWidget other_link;
  other_link.type = GUI_HYPERLINK;
  kern_post(gui_ev_link_activate, &other_link, KERN_BROADCAST);
  sc.settle();
  EXPECT_EQ(gui_dialog, &sysmenu_about);

  sc.press({GUI_KEY_UP, GUI_KEY_ENTER});  // the dialog's own link
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(sc.shows(25, 16, std::string(32, ' ')));
}

TEST(Sysmenu, NetconfAppliesValidAddressesAndKeepsTheFirstWord) {
  Scenario sc;
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // the TCP/IP icon
  ASSERT_EQ(gui_windows, &sysmenu_netconf);
  // At (4, 6): interior from column 5, row 8; the entries at column 16.
  EXPECT_TRUE(sc.shows(4, 7, "+[TCP/IP config]"));
  EXPECT_TRUE(sc.shows(5, 10, "IP address |"));
  EXPECT_TRUE(sc.shows(5, 12, "DNS server |"));
  EXPECT_TRUE(sc.shows(5, 17, "[Ok]"));

  sc.type("10.0.0.2 my pc");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
  sc.type("  10.0.0.9");  // spaces before the address are dropped like those after it
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_ENTER});  // Ok
  EXPECT_EQ(gui_windows, nullptr);
  EXPECT_EQ(net_hostaddr[0], 10);
  EXPECT_EQ(net_hostaddr[3], 2);
  ASSERT_NE(dns_conn, nullptr);
  EXPECT_EQ(dns_conn->remote_addr[3], 9);
  EXPECT_EQ(dns_conn->remote_port, net_htons(53));

  // Opened again, the entries show the settings in force, and typing goes on
  // right after the text.
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(16, 10, "|10.0.0.2        |"));
  EXPECT_TRUE(sc.shows(16, 12, "|10.0.0.9        |"));
  sc.type("x");
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(16, 10, "|10.0.0.2x       |"));
}

TEST(Sysmenu, NetconfRefusesWhatIsNotAnAddressAndSaysWhich) {
  Scenario sc;
  const std::uint8_t before[4] = {10, 0, 2, 15};
  std::copy(before, before + 4, net_hostaddr);
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // the TCP/IP icon
  EXPECT_TRUE(sc.shows(16, 10, "|10.0.2.15       |"));
  EXPECT_TRUE(sc.shows(16, 12, "|                |"));  // no DNS server yet

  // A bad DNS server: the window stays, says so, and the focus is on it; the
  // good address beside it is not applied either.
  sc.press(GUI_KEY_ENTER);
  sc.press({GUI_KEY_BACKSPACE, GUI_KEY_BACKSPACE});
  sc.type("7");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
  sc.type("garbage");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, &sysmenu_netconf);
  EXPECT_TRUE(sc.shows(5, 15, "The DNS server is not valid.  "));
  EXPECT_TRUE(sc.shows(16, 12, "|garbage         |"));  // kept, to be corrected
  EXPECT_EQ(sysmenu_netconf.focused, &sysmenu_netconf_dns);
  EXPECT_EQ(net_hostaddr[3], 15);
  EXPECT_EQ(dns_conn, nullptr);

  // Closed with its close mark and opened again: the settings in force.
  sysmenu_netconf.focused = &sysmenu_netconf.close_button;
  sc.press({GUI_KEY_ENTER, GUI_KEY_ENTER});  // the close mark, then the icon again
  ASSERT_EQ(gui_windows, &sysmenu_netconf);
  EXPECT_TRUE(sc.shows(16, 10, "|10.0.2.15       |"));
  EXPECT_TRUE(sc.shows(16, 12, "|                |"));
  EXPECT_TRUE(sc.shows(5, 15, std::string(30, ' ')));

  // A word after another word is not the address: refused too.
  sc.press({GUI_KEY_ENTER, GUI_KEY_HOME});
  sc.type("x ");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_TRUE(sc.shows(5, 15, "The IP address is not valid.  "));
  EXPECT_TRUE(sc.shows(16, 10, "|x 10.0.2.15     |"));
  sc.press({GUI_KEY_ENTER, GUI_KEY_HOME, GUI_KEY_DELETE, GUI_KEY_DELETE, GUI_KEY_END});

  // A bad own address is named, and corrected it is taken.
  sc.type("00");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_TRUE(sc.shows(5, 15, "The IP address is not valid.  "));
  EXPECT_EQ(sysmenu_netconf.focused, &sysmenu_netconf_ip);
  EXPECT_EQ(net_hostaddr[3], 15);
  sc.press({GUI_KEY_ENTER, GUI_KEY_BACKSPACE, GUI_KEY_BACKSPACE, GUI_KEY_ENTER, GUI_KEY_DOWN});
  sc.type("10.0.2.3");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, nullptr);
  EXPECT_EQ(net_hostaddr[3], 15);
  ASSERT_NE(dns_conn, nullptr);
  EXPECT_EQ(dns_conn->remote_addr[3], 3);
}

// The DOS environment the host fills before power-on, emptied again after.
class SysmenuStart : public testing::Test {
 protected:
  SysmenuStart() { pc_dos_env_clear(); }
  ~SysmenuStart() override { pc_dos_env_clear(); }
};

TEST_F(SysmenuStart, TakesItsAddressesFromTheEnvironment) {
  pc_dos_env_set(PC_ENV_IP, "10.0.2.15");
  pc_dos_env_set(PC_ENV_DNS, "10.0.2.3");
  Scenario sc;
  EXPECT_EQ(std::vector<int>(net_hostaddr, net_hostaddr + 4), (std::vector<int>{10, 0, 2, 15}));
  ASSERT_NE(dns_conn, nullptr);
  EXPECT_EQ(std::vector<int>(dns_conn->remote_addr, dns_conn->remote_addr + 4), (std::vector<int>{10, 0, 2, 3}));
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // the TCP/IP icon: the window shows them
  EXPECT_TRUE(sc.shows(16, 10, "|10.0.2.15       |"));
  EXPECT_TRUE(sc.shows(16, 12, "|10.0.2.3        |"));
}

TEST_F(SysmenuStart, IgnoresEnvironmentTextThatIsNoAddress) {
  pc_dos_env_set(PC_ENV_IP, "10.0.2.15.16.17.18");  // cut to the entry's 16 characters, still no address
  pc_dos_env_set(PC_ENV_DNS, "nameserver");
  Scenario sc;
  EXPECT_EQ(std::vector<int>(net_hostaddr, net_hostaddr + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(dns_conn, nullptr);
}

TEST(Sysmenu, AddressesAreFourNumbersUpTo255) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.2.15", true},   {"255.255.255.255", true}, {"0.0.0.0", true},   {"256.1.1.1", false},
      {"300.0.0.1", false},  {"1.2.3", false},          {"1.2.3.4.5", false}, {"1..2.3", false},
      {"1.2.3.", false},     {"0010.1.1.1", false},     {"a.b.c.d", false},   {"", false},
      {"1.2.3.4x", false},
  };
  for (const auto& c : cases) {
    std::uint8_t addr[4] = {};
    EXPECT_EQ(net_parse_addr(c.text, addr) == 1, c.valid) << c.text;
    if (!c.valid) continue;
    char back[16];
    sysmenu_format_addr(addr, back);
    EXPECT_STREQ(back, c.text);  // the window shows what it took
  }
}

TEST(Sysmenu, ProcessesWindowListsIdsAndNamesAndIsRefilled) {
  Scenario sc;
  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_ENTER});  // "Processes"
  ASSERT_EQ(gui_windows, &sysmenu_processes);
  // At (0, 1): interior from column 1, row 3; id i in row 4 + i.
  EXPECT_TRUE(sc.shows(0, 2, "+[Processes]"));
  EXPECT_TRUE(sc.shows(1, 4, "00 Nesk TCP/IP stack"));
  EXPECT_TRUE(sc.shows(1, 5, "01 Obrin Pelorax GUI"));
  EXPECT_TRUE(sc.shows(1, 6, "02 Pelorax          "));
  EXPECT_TRUE(sc.shows(1, 7, "03 Program handler  "));
  EXPECT_TRUE(sc.shows(1, 8, std::string(20, ' ')));
  EXPECT_TRUE(sc.shows(1, 12, "[Update]     [Close]"));
  EXPECT_TRUE(sc.cursor_at(1, 12));  // Update has the focus

  // The telnet client starts as id 4, its window in front; choosing
  // "Processes" again refills the window in place and brings it forward.
  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_NE(gui_windows, &sysmenu_processes);
  GuiWindow* const telnet_window = gui_windows;
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT, GUI_KEY_DOWN, GUI_KEY_ENTER});  // F1 reopens "Programs"
  ASSERT_EQ(gui_windows, &sysmenu_processes);
  EXPECT_EQ(sysmenu_processes.next, telnet_window);
  EXPECT_EQ(telnet_window->next, nullptr);
  const char* rows[] = {"00 Nesk TCP/IP stack", "01 Obrin Pelorax GUI", "02 Pelorax          ",
                        "03 Program handler  ", "04 Simple telnet    "};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(sc.shows(1, 4 + i, rows[i])) << i;

  // Update shows a process started since, its name cut to 17 characters.
  static Process late{nullptr, 0, "A process with a long name", nullptr, nullptr};
  kern_start(&late);
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(1, 9, "05 A process with a |"));

  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // Close
  EXPECT_EQ(gui_windows, telnet_window);
}

}  // namespace
