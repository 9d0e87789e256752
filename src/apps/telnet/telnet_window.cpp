// The telnet client's process and window: starting it, the buttons, opening
// the connection and waiting for the resolver.
#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"
#include "gui/text.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/net.h"

GuiWindow telnet_window;
char telnet_host[TELNET_HOST_SIZE];
char telnet_port[TELNET_PORT_SIZE];
char telnet_line[TELNET_LINE_SIZE];

GuiWidget telnet_line_entry;
GuiWidget telnet_status;

namespace {

constexpr std::uint8_t TELNET_WINDOW_ROWS = 20;
constexpr std::uint16_t TELNET_PORT_DEFAULT = 23;  // the telnet port, for an empty port text

Process telnet_process{nullptr, 0, "Simple telnet", nullptr, telnet_event_handler};

GuiWidget telnet_host_caption, telnet_port_caption, telnet_host_entry, telnet_port_entry;
GuiWidget telnet_connect_button, telnet_disconnect_button, telnet_send_button;
GuiWidget telnet_upper_rule, telnet_text_area, telnet_lower_rule;

// The window's widgets in the order they are added, with their places. The
// order is the focus's: a user goes down from Connect to the line and Send,
// and Disconnect comes last, so that Down and Enter after Connect never close
// the connection just made.
const GuiPlace telnet_places[] = {
    {&telnet_host_caption, GUI_LABEL, 1, 0, 4, 1, 0, "Host"},
    {&telnet_port_caption, GUI_LABEL, 31, 0, 4, 1, 0, "Port"},
    {&telnet_host_entry, GUI_TEXTENTRY, 0, 1, 24, 1, TELNET_HOST_SIZE - 1, telnet_host},
    {&telnet_port_entry, GUI_TEXTENTRY, 30, 1, 5, 1, TELNET_PORT_SIZE - 1, telnet_port},
    {&telnet_connect_button, GUI_BUTTON, 2, 3, 7, 0, 0, "Connect"},
    {&telnet_line_entry, GUI_TEXTENTRY, 0, 5, 30, 1, TELNET_LINE_SIZE - 1, telnet_line},
    {&telnet_send_button, GUI_BUTTON, 32, 5, 4, 0, 0, "Send"},
    {&telnet_disconnect_button, GUI_BUTTON, 25, 3, 10, 0, 0, "Disconnect"},
    {&telnet_upper_rule, GUI_SEPARATOR, 0, 7, TELNET_COLUMNS, 0, 0, nullptr},
    {&telnet_text_area, GUI_LABEL, 0, 8, TELNET_COLUMNS, TELNET_ROWS, 0, telnet_text},
    {&telnet_lower_rule, GUI_SEPARATOR, 0, 18, TELNET_COLUMNS, 0, 0, nullptr},
    {&telnet_status, GUI_LABEL, 0, 19, TELNET_COLUMNS, 1, 0, ""},  // later the last status text
};

void telnet_add_widgets() {
  gui_widgets_place(&telnet_window, telnet_places, sizeof telnet_places / sizeof telnet_places[0]);
}

// The port's digits up to the first space or the end, 23 when there are none;
// false for anything that is not a port number (a non-digit, 0, or a value
// above 65535).
bool telnet_read_port(std::uint16_t* port) {
  std::uint16_t len = 0;
  while (telnet_port[len] != '\0' && telnet_port[len] != ' ') ++len;
  if (len == 0) {
    *port = TELNET_PORT_DEFAULT;
    return true;
  }
  return text_parse_port(telnet_port, len, port);
}

// Before a new attempt: a query asked before is forgotten, and a close under
// way is given up (its connection's next report aborts it), with whatever
// was still queued for it.
void telnet_leave_earlier() {
  if (telnet_state.phase == TELNET_CLOSING) {
    telnet_state.conn = nullptr;
    if (telnet_send_drop(&telnet_state)) telnet_show_status("Line not sent");
  }
  telnet_state.phase = TELNET_IDLE;
}

// One connection at a time: it is opened only while none is open or being
// opened.
void telnet_connect() {
  if (telnet_state.phase == TELNET_CONNECTING || telnet_state.phase == TELNET_OPEN) {
    telnet_show_status("Disconnect first");
    return;
  }
  gui_entry_cut_at_space(&telnet_host_entry);
  if (telnet_host[0] == '\0') {
    telnet_show_status("Host not found");  // the resolver's table would give 0.0.0.0
    return;
  }
  std::uint8_t parsed[4];
  const std::uint8_t* addr = parsed;
  if (!net_parse_addr(telnet_host, parsed)) {
    addr = dns_lookup(telnet_host);
    if (addr == nullptr) {
      telnet_leave_earlier();
      telnet_state.phase = TELNET_RESOLVING;
      dns_query(telnet_host);  // may fail at once, and the answer then is already posted
      telnet_show_status("Resolving host...");
      return;
    }
  }
  std::uint16_t port = 0;
  if (!telnet_read_port(&port)) {
    telnet_show_status("Port number error");
    return;
  }
  NetConn* conn = net_connect(addr, port);
  if (conn == nullptr) {
    telnet_show_status("Out of memory error");
    return;
  }
  telnet_leave_earlier();
  net_own_conn(conn, telnet_net_handler, &telnet_state);
  telnet_state.request = 0;
  telnet_state.conn = conn;
  telnet_state.phase = TELNET_CONNECTING;
  telnet_show_status("Connecting...");
}

void telnet_on_found(const char* name) {
  if (telnet_state.phase != TELNET_RESOLVING || !text_same(name, telnet_host)) return;
  telnet_state.phase = TELNET_IDLE;
  if (dns_lookup(telnet_host) != nullptr)
    telnet_connect();
  else
    telnet_show_status("Host not found");
}

// A connection being opened, or a name being resolved, is given up at once:
// the connection's next report is answered with an abort.
void telnet_disconnect() {
  switch (telnet_state.phase) {
    case TELNET_IDLE: telnet_show_status("Not connected"); break;
    case TELNET_RESOLVING:
    case TELNET_CONNECTING:
      telnet_state.conn = nullptr;
      telnet_state.phase = TELNET_IDLE;
      telnet_show_status("Connection closed");
      if (telnet_send_drop(&telnet_state)) telnet_show_status("Line not sent");
      break;
    case TELNET_OPEN:
    case TELNET_CLOSING:
      telnet_request_close(&telnet_state);
      telnet_state.phase = TELNET_CLOSING;
      telnet_show_status("Closing...");
      break;
  }
}

// A line goes only to the connection it is typed for: one open or being
// opened.
void telnet_send() {
  if (telnet_state.phase != TELNET_CONNECTING && telnet_state.phase != TELNET_OPEN) {
    telnet_show_status("Not connected");
  } else if (telnet_send_line() != 0) {
    telnet_set_status("Could not send");  // not printed into the text
  }
}

// Everything the client keeps, as it is before the first start.
void telnet_reset() {
  for (char& c : telnet_host) c = '\0';
  for (char& c : telnet_port) c = '\0';
  for (char& c : telnet_line) c = '\0';
  telnet_print_reset();
  telnet_send_reset();
  telnet_options_reset();
  telnet_screen_reset();
}

}  // namespace

void telnet_start() {
  // Not started in this run of the system (the kernel's process list is the
  // one record of that): start from nothing.
  if (!kern_started(&telnet_process)) {
    telnet_reset();
    kern_start(&telnet_process);  // the window and the listeners are the new process's
    gui_window_new(&telnet_window, TELNET_COLUMNS, TELNET_WINDOW_ROWS, "Simple telnet");
    telnet_window.x = 0;
    telnet_window.y = 1;
    telnet_add_widgets();
    telnet_window.focused = &telnet_host_entry;
    kern_listen(gui_ev_button);
    kern_listen(dns_ev_found);
  }
  gui_window_open(&telnet_window);
}

void telnet_event_handler(EventNumber event, EventData data) {
  if (event == gui_ev_button) {
    // Enter that ends the editing of the line sends it, as Send does.
    if (data == &telnet_send_button || data == &telnet_line_entry) {
      telnet_send();
    } else if (data == &telnet_disconnect_button) {
      telnet_disconnect();
    } else if (data == &telnet_connect_button) {
      telnet_connect();
      gui_window_redraw(&telnet_window);
    }
  } else if (event == dns_ev_found) {
    telnet_on_found(static_cast<const char*>(data));
  }
}
