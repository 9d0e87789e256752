// Reading a page: the HTTP client's reports laid out a screen at a time in
// one transfer. When the page area holds a screen of new lines, the piece of
// the body that would scroll them away waits, from the parser's and the
// layout's state at its first byte, and Down goes on from there: from the
// bytes kept while the connection holds, or, when the server has closed it
// meanwhile, from the rest asked for with a Range. Page Up reads the page
// again from its start, skipping what comes before the screen above. A page
// that changed on the server before the rest was asked for comes whole and
// is read from its start, the status saying so until its first screen.
#include "apps/browser/browser_parts.h"
#include "apps/browser/html/html.h"
#include "apps/browser/http/http_parts.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"

namespace {

constexpr const char* BROWSER_TEXT_FRAMES[] = {"Receiving web page ...", "Receiving web page. ..",
                                               "Receiving web page.. .", "Receiving web page... "};
constexpr const char* BROWSER_TEXT_CHANGED = "The page changed; reading it again.";
constexpr const char* BROWSER_TEXT_CHANGED_MORE = "The page changed. Down shows more.";
constexpr const char* BROWSER_TEXT_CHANGED_DONE = "The page changed. Done.";

bool browser_page_started;   // a response's layout began and has not been finished
bool browser_clear_pending;  // a new page: the old one stays until the body's first byte
bool browser_body_seen;      // the response in hand has brought body bytes
bool browser_continuing;     // the request asks for the rest of a paused page
bool browser_page_done;      // read to its end: Down has nothing more to show
bool browser_from_top;       // Page Up: read again from the start, skipping
bool browser_changed;        // a changed page is read anew: its first screen says so
std::uint8_t browser_frame;  // the animation, not reset between pages

// The connection was lost while the reader paused: the rest is asked for
// from the body byte reached, and the layout carries on where it stands.
void browser_ask_rest() {
  if (!http_get_from(http_host(), http_port(), http_path(), http_body_offset())) {
    browser_set_status(BROWSER_TEXT_NO_MEMORY);
    return;
  }
  browser_continuing = true;
  browser_set_status("Asking for the rest of the page...");
}

// The first body byte of a new page: the old page goes.
void browser_begin_page() {
  browser_body_seen = true;
  if (!browser_clear_pending) return;
  browser_clear_pending = false;
  page_clear();
  page_start();
  if (http_body_kind() == HTTP_BODY_PLAIN) page_set_preformatted(true);
}

}  // namespace

void browser_read_reset() {
  browser_page_started = browser_clear_pending = browser_body_seen = false;
  browser_continuing = browser_page_done = browser_from_top = browser_changed = false;
  browser_frame = 0;
}

void browser_read_opening() {
  browser_continuing = false;
  browser_page_done = false;
  browser_changed = false;
}

void browser_finish_page() {
  if (!browser_page_started) return;
  browser_page_started = false;
  html_finish();
}

void browser_down() {
  browser_redirects = 0;
  if (http_client.paused) {
    browser_page_started = true;  // the paused page's layout goes on
    if (http_resume() == HTTP_RESUME_LOST) browser_ask_rest();
    return;
  }
  if (browser_page_done) return browser_set_status("End of page.");
  if (http_client.conn != nullptr || browser_resolving) return;  // more is on its way
  browser_open();  // after a stop or a failure: read again, what is shown skipped
}

void browser_up() {
  // The lines above the screen; the screen before ends where this one starts.
  const std::uint16_t above = page_line_count > PAGE_ROWS ? page_line_count - PAGE_ROWS : 0;
  if (above == 0) return browser_set_status("Top of page.");
  browser_redirects = 0;
  page_line_count = above > PAGE_ROWS ? above - PAGE_ROWS : 0;
  browser_from_top = true;
  browser_open();
}

void browser_on_request_sent() {
  browser_body_seen = false;
  browser_page_started = true;
  if (browser_continuing) {
    browser_set_status("Request sent...");
    return;  // the parser and the layout stand where the page paused
  }
  browser_clear_pending = page_line_count == 0 || browser_from_top;
  browser_from_top = false;
  if (!browser_clear_pending) page_start();  // Down again: below the lines shown
  browser_set_status("Request sent...");
  browser_set_address(http_host(), http_port(), http_path());
  html_init();
}

std::uint8_t browser_on_headers() {
  browser_redirects = 0;  // a response that is not a redirect ends the row
  const std::uint8_t kind = http_body_kind();
  if (kind == HTTP_BODY_OTHER) {
    browser_page_started = false;
    browser_set_status("Not a text page.");
    return 0;
  }
  if (browser_continuing) {
    // The whole page again: what was read is skipped first, which takes time.
    if (http_client.status_code != HTTP_PARTIAL && http_client.range_from > 0) browser_set_status("Skipping what was read...");
    return 1;
  }
  html_set_charset(http_charset());
  if (kind == HTTP_BODY_PLAIN) html_set_plain_text();
  return 1;
}

std::uint8_t browser_on_data(const char* bytes, std::uint16_t count) {
  if (bytes == nullptr) {
    if (!browser_body_seen && !browser_continuing) {
      browser_page_started = false;  // the page shown stays
      browser_set_status("No content.");
      return HTTP_DATA_END;
    }
    browser_finish_page();
    browser_page_done = true;
    browser_set_status(browser_changed ? BROWSER_TEXT_CHANGED_DONE : "Done.");
    browser_changed = false;
    gui_window_redraw(&browser_window);
    return HTTP_DATA_END;
  }
  if (count == 0) return HTTP_DATA_TAKEN;
  if (!browser_body_seen) browser_begin_page();
  browser_frame = static_cast<std::uint8_t>((browser_frame + 1) % 4);
  if (!browser_changed) browser_set_status(BROWSER_TEXT_FRAMES[browser_frame]);
  const std::uint16_t lines_before = page_line_count;
  const std::uint16_t skip_before = page_skip_count;
  html_save();
  page_save();
  html_parse(bytes, count);
  if (!page_is_full()) return HTTP_DATA_TAKEN;
  // A screen of new lines is shown and these bytes would scroll it away:
  // they wait, and the lines they brought are laid out unseen next time.
  const auto again = static_cast<std::uint16_t>(skip_before + (page_line_count - lines_before));
  html_restore();
  page_restore(again);
  page_skip_count = again;
  browser_page_started = false;
  browser_set_status(browser_changed ? BROWSER_TEXT_CHANGED_MORE : "Down shows more.");
  browser_changed = false;
  gui_window_redraw(&browser_window);
  return HTTP_DATA_PAUSE;
}

void browser_on_cut_short() {
  browser_finish_page();
  browser_set_status("Page cut short.");
  gui_window_redraw(&browser_window);
}

void browser_on_lost() { browser_ask_rest(); }

void browser_on_changed() {
  // As a new page: the parser from the start, the old page cleared at the
  // first byte of the new one, whose charset and type are taken next.
  browser_continuing = false;
  browser_changed = true;
  page_line_count = 0;
  browser_clear_pending = true;
  html_init();
  browser_set_status(BROWSER_TEXT_CHANGED);
}

void browser_on_waiting() { browser_set_status("Waiting for the server..."); }

void browser_on_stopped() {
  browser_finish_page();
  browser_set_status(BROWSER_TEXT_STOPPED);
  gui_window_redraw(&browser_window);
}

void browser_on_reset() {
  browser_finish_page();
  browser_set_status("Connection reset by peer");
}

void browser_on_timeout() {
  browser_finish_page();
  browser_set_status("Connection timed out");
}
