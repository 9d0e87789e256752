// The TCP/IP configuration window: the machine's own address and the DNS
// server, typed as dotted quads and applied when the user presses Ok.
#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/net.h"

GuiWindow sysmenu_netconf;
char sysmenu_ip_text[SYSMENU_ENTRY_SIZE];
char sysmenu_dns_text[SYSMENU_ENTRY_SIZE];

GuiWidget sysmenu_netconf_ip;
GuiWidget sysmenu_netconf_dns;
GuiWidget sysmenu_netconf_ok;

namespace {

GuiWidget sysmenu_ip_caption;
GuiWidget sysmenu_dns_caption;

void sysmenu_add(GuiWidget* widget, std::uint8_t type, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                 const char* text) {
  sysmenu_place(widget, type, x, y, w, text);
  if (type == GUI_TEXTENTRY) widget->len = SYSMENU_ENTRY_LEN;
  gui_widget_add(&sysmenu_netconf, widget);
}

}  // namespace

void sysmenu_netconf_build() {
  gui_window_new(&sysmenu_netconf, 30, 10, "TCP/IP config");
  sysmenu_netconf.x = 4;
  sysmenu_netconf.y = 6;
  sysmenu_add(&sysmenu_ip_caption, GUI_LABEL, 0, 2, 10, "IP address");
  sysmenu_add(&sysmenu_netconf_ip, GUI_TEXTENTRY, 11, 2, 16, sysmenu_ip_text);
  sysmenu_add(&sysmenu_dns_caption, GUI_LABEL, 0, 4, 10, "DNS server");
  sysmenu_add(&sysmenu_netconf_dns, GUI_TEXTENTRY, 11, 4, 16, sysmenu_dns_text);
  sysmenu_add(&sysmenu_netconf_ok, GUI_BUTTON, 0, 9, 2, "Ok");
  sysmenu_netconf.focused = &sysmenu_netconf_ip;
}

void sysmenu_cut_at_space(GuiWidget* entry) {
  char* text = const_cast<char*>(entry->text);
  std::uint8_t end = 0;
  while (end < entry->len && text[end] != ' ' && text[end] != '\0') ++end;
  // Clearing the whole rest keeps the cut text from coming back, and the cursor
  // inside it keeps the next typed character visible.
  for (std::uint8_t i = end; i < entry->len; ++i) text[i] = '\0';
  if (entry->xpos > end) entry->xpos = end;
}

void sysmenu_apply_netconf() {
  std::uint8_t addr[4];
  sysmenu_cut_at_space(&sysmenu_netconf_ip);
  if (net_parse_addr(sysmenu_ip_text, addr))
    for (int i = 0; i < 4; ++i) net_hostaddr[i] = addr[i];
  sysmenu_cut_at_space(&sysmenu_netconf_dns);
  if (net_parse_addr(sysmenu_dns_text, addr)) dns_set_server(addr);
}
