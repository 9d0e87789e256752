// Reading a page: the HTTP client's reports laid out a screen at a time in
// one transfer. When the page area holds a screen of new lines, the piece of
// the body that would scroll them away waits, from the parser's and the
// layout's state at its first byte, and Down goes on from there: from the
// bytes kept while the connection holds, or, when the server has closed it
// meanwhile, from the rest asked for with a Range. Page Up reads the page
// again from its start, skipping what comes before the screen above. A page
// that changed on the server before the rest was asked for comes whole and
// is read from its start, the status saying so until its first screen. A
// form's answer is never fetched again: what was shown of it stays.
#include "apps/browser/browser_parts.h"
#include "apps/browser/html/html.h"
#include "apps/browser/http/http_parts.h"
#include "net/tls/tls.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"

namespace {

constexpr const char* BROWSER_TEXT_FRAMES[] = {"Receiving web page ...", "Receiving web page. ..",
                                               "Receiving web page.. .", "Receiving web page... "};
constexpr const char* BROWSER_TEXT_CHANGED = "The page changed; reading it again.";
constexpr const char* BROWSER_TEXT_CHANGED_MORE = "The page changed. Down shows more.";
constexpr const char* BROWSER_TEXT_CHANGED_DONE = "The page changed. Done.";
constexpr const char* BROWSER_TEXT_CUT_SHORT = "Page cut short.";
constexpr const char* BROWSER_TEXT_NOT_AGAIN = "The form is not sent again.";

// Where the reading of the page stands. From the request's going out to the
// body's end or the reader's pause a response's layout is under way
// (browser_read_started), and html_finish is owed when it ends otherwise.
enum class BrowserRead : std::uint8_t {
  Idle,        // nothing under way: before the first page, after a stop or a failure
  Opening,     // a transfer is being opened
  FromTop,     // Page Up's transfer is being opened: the page is read again from its start, skipping
  Rest,        // the rest of a paused page is asked for: the parser and the layout stand where it paused
  NewPage,     // the request is out; the old page stays until the body's first byte
  Below,       // the request is out for Down after a stop: new lines go below the ones shown
  Changed,     // another version came for the rest: read from its top as a new page, the status says so
  Reading,     // body bytes are laid out
  ReadingChanged,  // the same for a changed page, up to its first screen
  Held,        // a screen of new lines is shown: the rest waits for Down
  Done,        // read to its end: Down has nothing more to show
};

// What moves the reading on.
enum class BrowserEvent : std::uint8_t {
  Opening,      // browser_open starts a transfer
  PageUp,       // Page Up: the page again from its start
  AskRest,      // the rest of a paused page is asked for
  RequestSent,  // the request went out
  Changed,      // another version came for the rest
  Body,         // body bytes arrived
  Pause,        // the page area has a screen of new lines
  Resume,       // Down hands on what waits
  Ended,        // no body, or not a text page, or ended early (stop, failure)
  Complete,     // the body's end
};

BrowserRead browser_read;
std::uint8_t browser_frame;  // the animation, not reset between pages

bool browser_read_started() {
  switch (browser_read) {
    case BrowserRead::Rest:
    case BrowserRead::NewPage:
    case BrowserRead::Below:
    case BrowserRead::Changed:
    case BrowserRead::Reading:
    case BrowserRead::ReadingChanged:
      return true;
    default:
      return false;
  }
}

// The one place where the reading moves: the phase `at` goes to after
// `event`. Where a request's answer goes depends on the page as it stands.
BrowserRead browser_read_next(BrowserRead at, BrowserEvent event) {
  switch (event) {
    case BrowserEvent::Opening:
      return at == BrowserRead::FromTop ? at : BrowserRead::Opening;  // Page Up's open is still Page Up's
    case BrowserEvent::PageUp:
      return BrowserRead::FromTop;
    case BrowserEvent::AskRest:
      return BrowserRead::Rest;
    case BrowserEvent::RequestSent:
      if (at == BrowserRead::Rest) return at;
      return page_line_count == 0 || at == BrowserRead::FromTop ? BrowserRead::NewPage : BrowserRead::Below;
    case BrowserEvent::Changed:
      return BrowserRead::Changed;
    case BrowserEvent::Body:
      return at == BrowserRead::Changed || at == BrowserRead::ReadingChanged ? BrowserRead::ReadingChanged
                                                                              : BrowserRead::Reading;
    case BrowserEvent::Pause:
      return BrowserRead::Held;
    case BrowserEvent::Resume:
      return BrowserRead::Reading;
    case BrowserEvent::Ended:
      return BrowserRead::Idle;
    case BrowserEvent::Complete:
      return BrowserRead::Done;
  }
  return at;
}

void browser_move(BrowserEvent event) { browser_read = browser_read_next(browser_read, event); }

bool browser_read_changed() {
  return browser_read == BrowserRead::Changed || browser_read == BrowserRead::ReadingChanged;
}

void browser_redraw_status(const char* text) {
  browser_set_status(text);
  gui_window_redraw(&browser_window);
}

// The connection was lost while the reader paused: the rest is asked for
// from the body byte reached, and the layout carries on where it stands. A
// form's answer cannot be asked for again: what was shown of it stays.
void browser_ask_rest() {
  if (http_posted()) {
    browser_finish_page();
    return browser_redraw_status(BROWSER_TEXT_CUT_SHORT);
  }
  if (!http_get_from(http_host(), http_port(), http_secure(), http_path(), http_body_offset())) {
    browser_set_status(BROWSER_TEXT_NO_MEMORY);
    return;
  }
  browser_move(BrowserEvent::AskRest);
  browser_set_status("Asking for the rest of the page...");
}

// The first body byte of a new page: the old page goes.
void browser_begin_page() {
  const bool clear = browser_read == BrowserRead::NewPage || browser_read == BrowserRead::Changed;
  browser_move(BrowserEvent::Body);
  if (!clear) return;
  page_clear();
  page_start();
  if (http_body_kind() == HTTP_BODY_PLAIN) page_set_preformatted(true);
}

}  // namespace

void browser_read_reset() {
  browser_move(BrowserEvent::Ended);
  browser_frame = 0;
}

void browser_read_opening() {
  browser_move(BrowserEvent::Opening);
}

void browser_finish_page() {
  if (!browser_read_started()) return;
  browser_move(BrowserEvent::Ended);
  html_finish();
}

void browser_down() {
  browser_redirects = 0;
  if (http_paused()) {
    browser_move(BrowserEvent::Resume);  // the paused page's layout goes on
    if (http_resume() == HTTP_RESUME_LOST) browser_ask_rest();
    return;
  }
  if (browser_read == BrowserRead::Done) return browser_set_status("End of page.");
  if (http_client.conn != nullptr || browser_resolving) return;  // more is on its way
  if (http_posted()) return browser_set_status(BROWSER_TEXT_NOT_AGAIN);
  browser_open();  // after a stop or a failure: read again, what is shown skipped
}

void browser_up() {
  // The lines above the screen; the screen before ends where this one starts.
  const std::uint16_t above = page_line_count > PAGE_ROWS ? page_line_count - PAGE_ROWS : 0;
  if (above == 0) return browser_set_status("Top of page.");
  if (http_posted()) return browser_set_status(BROWSER_TEXT_NOT_AGAIN);
  browser_redirects = 0;
  page_line_count = above > PAGE_ROWS ? above - PAGE_ROWS : 0;
  browser_move(BrowserEvent::PageUp);
  browser_open();
}

void browser_on_request_sent() {
  browser_move(BrowserEvent::RequestSent);
  browser_set_status("Request sent...");
  if (browser_read == BrowserRead::Rest) return;  // the parser and the layout stand where the page paused
  if (browser_read == BrowserRead::Below) page_start();  // Down again: below the lines shown
  browser_set_address(http_host(), http_port(), http_secure(), http_path());
  html_init();
}

std::uint8_t browser_on_headers() {
  browser_redirects = 0;  // a response that is not a redirect ends the row
  const std::uint8_t kind = http_body_kind();
  if (kind == HTTP_BODY_OTHER) {
    browser_move(BrowserEvent::Ended);
    browser_set_status("Not a text page.");
    return 0;
  }
  if (browser_read == BrowserRead::Rest) {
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
    if (browser_read == BrowserRead::NewPage || browser_read == BrowserRead::Below ||
        browser_read == BrowserRead::Changed) {
      browser_move(BrowserEvent::Ended);  // no body came: the page shown stays
      browser_set_status("No content.");
      return HTTP_DATA_END;
    }
    const bool changed = browser_read_changed();
    browser_finish_page();
    browser_move(BrowserEvent::Complete);
    browser_redraw_status(changed ? BROWSER_TEXT_CHANGED_DONE : "Done.");
    return HTTP_DATA_END;
  }
  if (count == 0) return HTTP_DATA_TAKEN;
  browser_begin_page();
  browser_frame = static_cast<std::uint8_t>((browser_frame + 1) % 4);
  if (!browser_read_changed()) browser_set_status(BROWSER_TEXT_FRAMES[browser_frame]);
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
  const bool changed = browser_read_changed();
  browser_move(BrowserEvent::Pause);
  browser_redraw_status(changed ? BROWSER_TEXT_CHANGED_MORE : "Down shows more.");
  return HTTP_DATA_PAUSE;
}

void browser_on_cut_short() {
  browser_finish_page();
  browser_redraw_status(BROWSER_TEXT_CUT_SHORT);
}

void browser_on_lost() { browser_ask_rest(); }

void browser_on_changed() {
  // As a new page: the parser from the start, the old page cleared at the
  // first byte of the new one, whose charset and type are taken next.
  browser_move(BrowserEvent::Changed);
  page_line_count = 0;
  html_init();
  browser_set_status(BROWSER_TEXT_CHANGED);
}

void browser_on_waiting() { browser_set_status("Waiting for the server..."); }

void browser_on_stopped() {
  browser_finish_page();
  browser_redraw_status(BROWSER_TEXT_STOPPED);
}

void browser_on_reset() {
  browser_finish_page();
  browser_set_status("Connection reset by peer");
}

// No page after a failed check or a broken record: the status says why.
void browser_on_insecure() {
  browser_finish_page();
  browser_set_status(browser_tls_failure_text());
}

void browser_on_timeout() {
  browser_finish_page();
  browser_set_status("Connection timed out");
}

const HttpReader browser_http_reader = {
    browser_on_request_sent, browser_on_reset,   browser_on_timeout, browser_on_stopped,
    browser_on_headers,      browser_on_data,    browser_on_cut_short, browser_on_lost,
    browser_on_changed,      browser_on_waiting, browser_on_redirect, browser_on_insecure,
};
