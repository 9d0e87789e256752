// The TCP/IP configuration window: the machine's own address and the DNS
// server, typed as dotted quads and applied when the user presses Ok. It opens
// showing the settings in force; a text that is not an address is refused
// with a message, and nothing changes until it is corrected.
#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "gui/text.h"
#include "kernel/environment.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "pc/dos_settings.h"

GuiWindow sysmenu_netconf;
char sysmenu_ip_text[SYSMENU_ENTRY_SIZE];
char sysmenu_dns_text[SYSMENU_ENTRY_SIZE];

GuiWidget sysmenu_netconf_ip;
GuiWidget sysmenu_netconf_dns;
GuiWidget sysmenu_netconf_ok;
GuiWidget sysmenu_netconf_message;

namespace {

constexpr std::uint8_t SYSMENU_ADDR_BYTES = 4;

GuiWidget sysmenu_ip_caption;
GuiWidget sysmenu_dns_caption;

void sysmenu_add(GuiWidget* widget, std::uint8_t type, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                 const char* text) {
  sysmenu_place(widget, type, x, y, w, text);
  if (type == GUI_TEXTENTRY) widget->len = SYSMENU_ENTRY_LEN;
  gui_widget_add(&sysmenu_netconf, widget);
}

bool sysmenu_unset(const std::uint8_t* addr) {
  return addr[0] == 0 && addr[1] == 0 && addr[2] == 0 && addr[3] == 0;
}

// The entry shows the address, or nothing when it is unset; editing starts
// over at its end.
void sysmenu_show_addr(GuiWidget* entry, char* text, const std::uint8_t* addr) {
  for (std::uint8_t i = 0; i < SYSMENU_ENTRY_SIZE; ++i) text[i] = '\0';
  if (addr != nullptr && !sysmenu_unset(addr)) sysmenu_format_addr(addr, text);
  entry->state = GUI_TEXTENTRY_NORMAL;
  entry->xpos = static_cast<std::uint8_t>(gui_text_length(text, SYSMENU_ENTRY_LEN));
}

// An entry of spaces or nothing leaves its setting as it is; otherwise its
// first word, spaces before and after it dropped, must be an address. The
// entry is not changed here: a refused text stays for the user to correct.
bool sysmenu_read_entry(const GuiWidget* entry, std::uint8_t* addr, bool* given) {
  char word[SYSMENU_ENTRY_SIZE];
  *given = text_first_word(entry->text, entry->len, word, sizeof word);
  return !*given || net_parse_addr(word, addr);
}

void sysmenu_refuse(GuiWidget* entry, const char* message) {
  sysmenu_netconf_message.text = message;
  sysmenu_netconf.focused = entry;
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
  sysmenu_add(&sysmenu_netconf_message, GUI_LABEL, 0, 7, 30, "");
  sysmenu_netconf.focused = &sysmenu_netconf_ip;
}

void sysmenu_netconf_from_environment() {
  // A text longer than the entry is cut to SYSMENU_ENTRY_LEN characters, one
  // more than any address has: a cut text is never taken for an address.
  char text[SYSMENU_ENTRY_SIZE];
  std::uint8_t addr[SYSMENU_ADDR_BYTES];
  if (kern_getenv(PC_ENV_IP, text, sizeof text) && net_parse_addr(text, addr))
    for (std::uint8_t i = 0; i < SYSMENU_ADDR_BYTES; ++i) net_hostaddr[i] = addr[i];
  if (kern_getenv(PC_ENV_DNS, text, sizeof text) && net_parse_addr(text, addr)) dns_set_server(addr);
}

void sysmenu_open_netconf() {
  // A window already open keeps what the user is typing into it.
  if (!sysmenu_window_listed(&sysmenu_netconf)) {
    sysmenu_show_addr(&sysmenu_netconf_ip, sysmenu_ip_text, net_hostaddr);
    sysmenu_show_addr(&sysmenu_netconf_dns, sysmenu_dns_text, dns_conn ? dns_conn->remote_addr : nullptr);
    sysmenu_netconf_message.text = "";
    sysmenu_netconf.focused = &sysmenu_netconf_ip;
  }
  gui_window_open(&sysmenu_netconf);
}

bool sysmenu_apply_netconf() {
  std::uint8_t ip[SYSMENU_ADDR_BYTES];
  std::uint8_t dns[SYSMENU_ADDR_BYTES];
  bool ip_given = false;
  bool dns_given = false;
  if (!sysmenu_read_entry(&sysmenu_netconf_ip, ip, &ip_given)) {
    sysmenu_refuse(&sysmenu_netconf_ip, "The IP address is not valid.");
    return false;
  }
  if (!sysmenu_read_entry(&sysmenu_netconf_dns, dns, &dns_given)) {
    sysmenu_refuse(&sysmenu_netconf_dns, "The DNS server is not valid.");
    return false;
  }
  gui_entry_cut_at_space(&sysmenu_netconf_ip);
  gui_entry_cut_at_space(&sysmenu_netconf_dns);
  if (ip_given)
    for (std::uint8_t i = 0; i < SYSMENU_ADDR_BYTES; ++i) net_hostaddr[i] = ip[i];
  if (dns_given) dns_set_server(dns);
  sysmenu_netconf_message.text = "";
  return true;
}

void sysmenu_format_addr(const std::uint8_t* addr, char* text) {
  std::uint8_t n = 0;
  for (std::uint8_t part = 0; part < SYSMENU_ADDR_BYTES; ++part) {
    n = static_cast<std::uint8_t>(n + text_decimal(addr[part], 1, text + n));
    if (part + 1 < SYSMENU_ADDR_BYTES) text[n++] = '.';
  }
  text[n] = '\0';
}
