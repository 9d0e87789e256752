// Booting again in the same process: after a session that started the telnet
// client, opened a connection, asked for a name and left a menu open, a second
// boot is the system a first boot gives.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "harness/scenario.h"
#include "kernel/kernel.h"
#include "net/dns/dns.h"
#include "net/net.h"

namespace {

// What one boot is made of, one item a line, so that a difference shows as
// the lines that differ.
std::string system_state(const Scenario& sc) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  for (const Process* p = kern_processes(); p; p = p->next) line("process " + std::to_string(p->id) + " " + p->name);
  const Listener* listeners = kern_listener_table();
  for (int i = 0; i < KERN_LISTENERS; ++i)
    if (listeners[i].event != 0)
      line("listener " + std::to_string(i) + ": event " + std::to_string(listeners[i].event) + " for " +
           std::to_string(listeners[i].process));
  for (const KernTimer* t = kern_active_timers(); t; t = t->next)
    line("timer " + std::to_string(t->delta) + " ticks, event " + std::to_string(t->event) + " for " +
         std::to_string(t->owner));
  line("queued " + std::to_string(kern_queue_count()) + ", current " + std::to_string(kern_current));
  line("events " + std::to_string(dns_ev_found) + " " + std::to_string(gui_ev_key) + ".." +
       std::to_string(gui_ev_reserved));
  for (const GuiWindow* w = gui_windows; w; w = w->next) line(std::string("window ") + (w->title ? w->title : ""));
  line(gui_dialog ? "a dialog" : "no dialog");
  for (const GuiMenu* m = gui_menus.menus; m; m = m->next)
    line(std::string("menu ") + m->title + ", " + std::to_string(m->nitems) + " items");
  line(gui_menus.open ? std::string("open menu ") + gui_menus.open->title : "no open menu");
  for (const GuiWidget* icon = gui_desktop_window.active; icon; icon = icon->next) line(std::string("icon ") + icon->title);
  line("mode " + std::to_string(gui_mode_get()) + ", saver count " + std::to_string(gui_idle_count));
  for (int i = 0; i < NET_CONNS; ++i) line("connection " + std::to_string(i) + " state " + std::to_string(net_conns[i].tcp_state));
  line("resolver: " + std::to_string(dns_seq) + " queries, " + (dns_conn ? "a server" : "no server"));
  for (const DnsEntry& e : dns_entries) line(std::string("name \"") + e.hostname + "\" " + std::to_string(e.status));
  return out + sc.screen();
}

void open_telnet(Scenario& sc) { sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER}); }

// From the telnet window's Host entry: host and port typed, then Connect.
void connect(Scenario& sc, const char* host, const char* port) {
  sc.type(host);
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
  sc.type(port);
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_ENTER});
}

TEST(Reboot, ASecondBootIsTheFirstBootsSystem) {
  std::string booted, telnet_opened;
  {
    Scenario sc;
    booted = system_state(sc);
    open_telnet(sc);
    telnet_opened = system_state(sc);
    connect(sc, "10.0.0.1", "23");
    dns_query("somewhere");
    sc.advance(40);
    sc.press(GUI_KEY_F1);
    ASSERT_NE(system_state(sc), booted);
  }
  Scenario sc;
  EXPECT_EQ(system_state(sc), booted);
  open_telnet(sc);
  EXPECT_EQ(system_state(sc), telnet_opened) << "the telnet client starts afresh";
  ASSERT_NE(kern_find_process(4), nullptr);
  EXPECT_STREQ(kern_find_process(4)->name, "Simple telnet");
}

}  // namespace
