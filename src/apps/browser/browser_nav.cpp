// The browser's navigation: the current address and the ring of earlier
// ones, opening an address (name lookup included), links and redirects
// resolved against the page, and the HTTP client's reports on a transfer.
#include "apps/browser/browser_parts.h"
#include "apps/browser/browser_store.h"
#include "apps/browser/html/html.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "apps/browser/http/url.h"
#include "gui/gui.h"
#include "gui/text.h"
#include "kernel/charset.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/tls/tls.h"

namespace {

constexpr const char* BROWSER_TEXT_TOO_LONG = "Address too long.";
constexpr const char* BROWSER_TEXT_NOT_UNDERSTOOD = "Address not understood.";

char browser_address[BROWSER_ADDRESS_SIZE];  // ASCII; normalised by url_resolve
char browser_history[BROWSER_HISTORY][BROWSER_ADDRESS_SIZE];
std::uint8_t browser_history_index;
std::uint16_t browser_history_screen[BROWSER_HISTORY];  // the screen each page was left at
char browser_host[URL_HOST_SIZE];   // the host whose lookup the browser waits for
const char* browser_post_body;  // the form body the address being opened is sent with; null: a GET
bool browser_if_changed;        // the address being opened is the kept page's: asked for only if it changed
char browser_link_status[BROWSER_STATUS_SIZE];
char browser_entry_shown[BROWSER_ADDRESS_SIZE];  // what the browser last wrote into the entry

// The status for an address that cannot be opened; false when it can.
bool browser_refused(std::uint8_t result) {
  if (result == URL_OK) return false;
  if (result == URL_NOT_HTTP) browser_set_status("Only http(s):// pages can be opened.");
  if (result == URL_TOO_LONG) browser_set_status(BROWSER_TEXT_TOO_LONG);
  if (result == URL_BAD) browser_set_status(BROWSER_TEXT_NOT_UNDERSTOOD);
  return true;
}

void browser_open_kept();

// A new current address, found from `ref` on the current page; `push` keeps
// the page being left for Back. A link the user chose shows its address in
// the entry; a redirect leaves alone what the user has typed there since.
// `body`: a form's, sent with a POST.
void browser_go_to(const char* ref, bool push, bool chosen, const char* body = nullptr) {
  browser_post_body = nullptr;
  char target[BROWSER_ADDRESS_SIZE];
  if (browser_refused(url_resolve(browser_address, ref, target, sizeof target))) return;
  browser_post_body = body;
  browser_if_changed = false;
  if (push) browser_history_push();
  text_copy(browser_address, target, BROWSER_ADDRESS_SIZE);
  page_line_count = 0;
  browser_show_address(chosen);
  browser_open_kept();
}

// The current address opened: a kept page (never a form's answer) at the
// screen the reader left it at, without the line.
void browser_open_kept() {
  if (browser_post_body == nullptr && browser_store_find(browser_address))
    return browser_open_at(browser_store_screen());
  browser_open();
}

// The user typed into the entry since the browser last wrote it, or is typing.
bool browser_entry_edited() {
  if (browser_address_entry.state == GUI_TEXTENTRY_EDIT) return true;
  for (std::uint8_t i = 0; i < BROWSER_ADDRESS_SIZE; ++i)
    if (browser_entry_text[i] != browser_entry_shown[i]) return true;
  return false;
}

}  // namespace

bool browser_resolving;
std::uint8_t browser_redirects;

const char* browser_current_address() { return browser_address; }

const char* browser_tls_failure_text() {
  static char text[TLS_TEXT_SIZE];  // the status line shows it from here
  tls_last_failure_text(text, sizeof text);
  return text;
}

void browser_nav_reset() {
  browser_address[0] = '\0';
  for (auto& slot : browser_history) slot[0] = '\0';
  for (auto& screen : browser_history_screen) screen = 0;
  browser_history_index = 0;
  browser_host[0] = '\0';
  browser_resolving = false;
  browser_redirects = 0;
  browser_link_status[0] = '\0';
  for (char& c : browser_entry_shown) c = '\0';
  browser_read_reset();
  browser_post_body = nullptr;
  browser_if_changed = false;
}

void browser_history_push() {
  if (browser_address[0] == '\0') return;  // before the first page there is nothing to go back to
  text_copy(browser_history[browser_history_index], browser_address, BROWSER_ADDRESS_SIZE);
  browser_history_screen[browser_history_index] = browser_leave_page();
  browser_history_index = static_cast<std::uint8_t>((browser_history_index + 1) % BROWSER_HISTORY);
}

void browser_show_address(bool chosen) {
  if (!chosen && browser_entry_edited()) return;  // what the user typed stays
  std::uint8_t n = 0;
  for (; browser_address[n] != '\0'; ++n) browser_entry_text[n] = browser_address[n];
  for (std::uint8_t i = n; i < BROWSER_ADDRESS_SIZE; ++i) browser_entry_text[i] = '\0';
  cs_from_ascii(browser_entry_text, BROWSER_ADDRESS_LEN);
  browser_address_entry.xpos = n;  // editing goes on at the address's end
  browser_address_entry.state = GUI_TEXTENTRY_NORMAL;
  for (std::uint8_t i = 0; i < BROWSER_ADDRESS_SIZE; ++i) browser_entry_shown[i] = browser_entry_text[i];
  gui_widget_redraw(&browser_address_entry);
}

void browser_set_address(const char* host, std::uint16_t port, bool secure, const char* path) {
  char typed[BROWSER_ADDRESS_SIZE + URL_HOST_SIZE + 8];
  std::uint16_t n = 0;
  const auto put = [&](const char* text) {
    while (*text != '\0' && n < sizeof typed - 1) typed[n++] = *text++;
  };
  put(secure ? "https://" : "http://");
  put(host);
  if (port != (secure ? URL_HTTPS_PORT : URL_DEFAULT_PORT)) {
    char digits[TEXT_DECIMAL_SIZE];
    text_decimal(port, 1, digits);
    put(":");
    put(digits);
  }
  put(path);
  typed[n] = '\0';
  char address[BROWSER_ADDRESS_SIZE];
  if (url_resolve(nullptr, typed, address, sizeof address) == URL_OK)
    text_copy(browser_address, address, BROWSER_ADDRESS_SIZE);
  browser_visited_add(browser_address);
  browser_show_address(false);
}

void browser_open_address(const char* address) {
  browser_redirects = 0;
  browser_go_to(address, true, true);
}

void browser_open() {
  UrlParts parts;
  if (browser_address[0] == '\0' || browser_address[1] == '\0') return;  // nothing to open
  if (browser_refused(url_split(browser_address, &parts))) return;
  http_cancel();  // one transfer at a time: whatever ran ends here
  browser_read_opening();
  browser_resolving = false;
  std::uint8_t parsed[4];
  if (!net_parse_addr(parts.host, parsed) && dns_lookup(parts.host) == nullptr) {
    text_copy(browser_host, parts.host, sizeof browser_host);
    browser_resolving = true;
    dns_query(parts.host);
    browser_set_status("Resolving host...");
    return;
  }
  char path[HTTP_PATH_SIZE] = "/";
  for (std::uint16_t i = 0; i < parts.path_len && i < HTTP_PATH_SIZE - 1; ++i) {
    path[i] = parts.path[i];
    path[i + 1] = '\0';
  }
  if (path[0] != '/') return browser_set_status(BROWSER_TEXT_NOT_UNDERSTOOD);  // "http://h?q" has been given "/"
  const char* body = browser_post_body;
  browser_post_body = nullptr;  // Down and Back fetch the result again with a GET
  bool etag = false;
  const char* validator = "";
  if (browser_if_changed && browser_store_holds(browser_address)) validator = browser_store_validator(&etag);
  browser_if_changed = false;
  std::uint8_t opened = 0;
  if (body != nullptr)
    opened = http_post(parts.host, parts.port, parts.secure, path, body);
  else if (validator[0] != '\0')
    opened = http_get_if_changed(parts.host, parts.port, parts.secure, path, validator, etag);
  else
    opened = http_get(parts.host, parts.port, parts.secure, path);
  if (!opened && parts.secure && tls_busy_elsewhere()) {
    browser_set_status(BROWSER_TEXT_TLS_BUSY);
  } else if (!opened && parts.secure && tls_failure() != TLS_FAIL_NONE) {
    browser_set_status(browser_tls_failure_text());
  } else {
    browser_set_status(opened ? "Connecting..." : BROWSER_TEXT_NO_MEMORY);
  }
  gui_window_redraw(&browser_window);
}

void browser_follow_link(const char* link) {
  browser_redirects = 0;
  browser_go_to(link, false, true);
}

void browser_submit(const char* target, const char* body) {
  browser_redirects = 0;
  browser_go_to(target, true, true, body);  // the form's page stays in the Back ring
}

void browser_go() {
  char typed[BROWSER_ADDRESS_SIZE];
  for (std::uint8_t i = 0; i < BROWSER_ADDRESS_SIZE; ++i) typed[i] = browser_entry_text[i];
  typed[BROWSER_ADDRESS_LEN] = '\0';
  cs_to_ascii(typed, BROWSER_ADDRESS_LEN);
  std::uint16_t n = text_length(typed);
  while (n > 0 && typed[n - 1] == ' ') typed[--n] = '\0';
  if (n <= 1) return;
  char target[BROWSER_ADDRESS_SIZE];
  if (browser_refused(url_from_typed(typed, target, sizeof target))) return;
  browser_redirects = 0;
  browser_post_body = nullptr;
  // The address shown again is the user's reload: a kept page with a
  // validator is asked for only if it changed, and comes back at the screen
  // left (browser_on_data). It is no new page for Back.
  browser_if_changed = text_same(target, browser_address) && browser_store_holds(target);
  if (browser_if_changed)
    browser_leave_page();
  else
    browser_history_push();
  page_line_count = 0;
  text_copy(browser_address, target, BROWSER_ADDRESS_SIZE);
  browser_show_address(true);
  browser_open();  // typed: read afresh, a screen of it
}

void browser_back() {
  const auto earlier = static_cast<std::uint8_t>((browser_history_index + BROWSER_HISTORY - 1) % BROWSER_HISTORY);
  if (browser_history[earlier][0] == '\0') return;  // no earlier page: the current one stays
  browser_leave_page();  // coming forward again finds the screen left
  browser_history_index = earlier;
  page_line_count = 0;
  browser_redirects = 0;
  browser_post_body = nullptr;
  browser_if_changed = false;
  text_copy(browser_address, browser_history[earlier], BROWSER_ADDRESS_SIZE);
  browser_show_address(true);
  browser_open_at(browser_history_screen[earlier]);  // the screen the reader left
}

void browser_stop() {
  if (browser_resolving) {
    browser_resolving = false;
    browser_set_status(BROWSER_TEXT_STOPPED);
    return;
  }
  http_stop();
}

void browser_activate_link(const GuiWidget* link) {
  if (link == nullptr || link->url == nullptr) return;
  browser_redirects = 0;
  browser_go_to(link->url, true, true);
  browser_focus(&browser_stop_button);
}

void browser_select_link(const GuiWidget* link) {
  if (link == nullptr) return browser_status_after_links();
  if (link->url == nullptr) return;
  std::uint8_t n = 0;
  for (; n < BROWSER_STATUS_SIZE - 1 && link->url[n] != '\0'; ++n) browser_link_status[n] = link->url[n];
  browser_link_status[n] = '\0';
  cs_from_ascii(browser_link_status, n);
  browser_show_status(browser_link_status);
}

void browser_on_found(const char* name) {
  if (!browser_resolving || name == nullptr || !text_same(name, browser_host)) return;  // another program's
  browser_resolving = false;
  if (dns_lookup(browser_host) != nullptr)
    browser_open();
  else
    browser_set_status("Host not found.");
}

void browser_on_redirect(const char* location) {
  browser_finish_page();
  if (location == nullptr) return browser_set_status(BROWSER_TEXT_TOO_LONG);
  if (++browser_redirects > BROWSER_MAX_REDIRECTS) return browser_set_status("Too many redirects.");
  browser_go_to(location, false, false);
}
