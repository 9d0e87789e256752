// Reading a page: the HTTP client's reports laid out a screen at a time in
// one transfer. When the page area holds a screen of new lines, the piece of
// the body that would scroll them away waits, from the parser's and the
// layout's state at its first byte, and Down goes on from there: from the
// bytes kept while the connection holds, or, when the server has closed it
// meanwhile, from the rest asked for with a Range. The bytes taken are kept
// (browser_store.h): Page Up, Home, End and Back lay a screen out again from
// the nearest snapshot and the kept bytes, and past what is kept ask with a
// Range from that snapshot's byte, dropped where it reaches the kept bytes;
// a page without a validator is read again from its start, skipping what
// comes before the screen. The page asked for again only if it changed
// comes back, when it has not, at the screen the reader was on. A page
// that changed on the server before the rest was asked for comes whole and
// is read from its start, the status saying so until its first screen. A
// form's answer is never fetched again: what was shown of it stays.
#include "apps/browser/browser_parts.h"
#include "apps/browser/browser_store.h"
#include "apps/browser/html/html.h"
#include "apps/browser/http/url.h"
#include "kernel/text.h"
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
constexpr const char* BROWSER_TEXT_MORE = "Down shows more.";
constexpr const char* BROWSER_TEXT_AGAIN = "No validator: reading from the top.";
constexpr const char* BROWSER_TEXT_TOP = "Top of page.";
constexpr const char* BROWSER_TEXT_UNCHANGED_MORE = "Page unchanged. Down shows more.";
constexpr const char* BROWSER_TEXT_UNCHANGED_DONE = "Page unchanged. Done.";
// Kept bytes are laid out in pieces of this size, as if they came so.
constexpr std::uint16_t BROWSER_KEPT_PIECE = 256;
// End lays everything out unseen: the line count stands at its top, the skip
// count below it, so that their difference stays the document's line.
constexpr std::uint16_t BROWSER_UNSEEN = 0xFFFF;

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
  Kept,        // a screen laid out from the kept bytes is shown: Down goes on from browser_kept_at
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
  FromKept,     // a screen is laid out from the kept bytes
  Ended,        // no body, or not a text page, or ended early (stop, failure)
  Complete,     // the body's end
};

BrowserRead browser_read;
std::uint8_t browser_frame;  // the animation, not reset between pages
std::uint32_t browser_kept_at;  // with Kept: the body byte the next screen goes on from
bool browser_to_end;            // End: the page read on unseen to its end, then its last screen shown
bool browser_kept_only;         // the kept bytes end what is shown: nothing is asked for past them
bool browser_from_top;          // read again from the start for want of a validator
bool browser_behind;            // the transfer was asked for with a Range before the kept bytes
std::uint16_t browser_screen_first;  // the first document line of the screen being laid out
char browser_progress[BROWSER_STATUS_SIZE];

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
    case BrowserEvent::FromKept:
      return BrowserRead::Kept;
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
    browser_set_status(http_secure() && tls_busy_elsewhere() ? BROWSER_TEXT_TLS_BUSY : BROWSER_TEXT_NO_MEMORY);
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
  if (http_posted()) return browser_store_stop_keeping();  // a form's answer is never read again
  const HttpClient& h = http_client;
  const bool etag = h.etag[0] != '\0';
  browser_store_begin(browser_current_address(), etag ? h.etag : h.etag_unfit ? "" : h.modified, etag);
}

// `bytes` laid out; true when a screen of new lines is shown and these bytes
// would scroll it away: they wait, from the parser's and the layout's state
// before them, and the lines they brought are laid out unseen next time.
bool browser_lay_piece(const char* bytes, std::uint16_t count) {
  const std::uint16_t lines_before = page_line_count;
  const std::uint16_t skip_before = page_skip_count;
  html_save();
  page_save();
  html_parse(bytes, count);
  if (!page_is_full()) return false;
  const auto again = static_cast<std::uint16_t>(skip_before + (page_line_count - lines_before));
  html_restore();
  page_restore(again);
  page_skip_count = again;
  return true;
}

// End's count of what it read, on the status line.
void browser_show_progress(std::uint32_t at) {
  char digits[TEXT_DECIMAL_SIZE];
  text_decimal(at / 1024, 1, digits);
  std::uint16_t n = 0;
  const char* parts[] = {"Reading to the end: ", digits, " KB"};
  for (const char* part : parts)
    for (; *part != '\0' && n < sizeof browser_progress - 1; ++part) browser_progress[n++] = *part;
  browser_progress[n] = '\0';
  browser_set_status(browser_progress);
}

void browser_read_kept();
void browser_end_reached(bool stopped);

// A transfer End was reading on ended early: what it read is shown (its
// last screen, from the kept bytes), and the caller says why. False when End
// was not reading.
bool browser_end_broken() {
  if (!browser_to_end) return false;
  browser_from_top = false;
  browser_move(BrowserEvent::Ended);
  browser_end_reached(true);
  return true;
}

// The first line of the last screen of a page of `lines` lines whose last,
// partial line is shown below them.
std::uint16_t browser_last_screen(std::uint16_t lines) {
  return lines > PAGE_ROWS - 1 ? static_cast<std::uint16_t>(lines - (PAGE_ROWS - 1)) : 0;
}

// End has read the page to its end (or to where Stop ended it): its last
// screen is laid out again from the kept bytes.
void browser_end_reached(bool stopped) {
  const auto lines = static_cast<std::uint16_t>(BROWSER_UNSEEN - page_skip_count);
  browser_to_end = false;
  browser_kept_only = stopped;
  browser_show_screen(browser_last_screen(lines), true);
}

// The rest from body byte `at` is asked for, the parser and the layout
// standing where that byte goes on: with a Range and the page's validator as
// If-Range, or, without a validator, the page again from its start with what
// comes before the screen skipped.
void browser_ask_from(std::uint32_t at, std::uint16_t screen) {
  bool etag = false;
  const char* validator = browser_store_validator(&etag);
  if (at > 0 && validator[0] == '\0') {
    page_line_count = browser_to_end ? BROWSER_UNSEEN : screen;  // End reads it all unseen
    browser_move(BrowserEvent::PageUp);
    browser_open();
    browser_from_top = true;
    return browser_set_status(BROWSER_TEXT_AGAIN);
  }
  UrlParts parts;
  if (url_split(browser_current_address(), &parts) != URL_OK) return browser_set_status(BROWSER_TEXT_NO_MEMORY);
  char path[HTTP_PATH_SIZE] = "/";
  for (std::uint16_t i = 0; i < parts.path_len && i < HTTP_PATH_SIZE - 1; ++i) {
    path[i] = parts.path[i];
    path[i + 1] = '\0';
  }
  if (!http_get_range(parts.host, parts.port, parts.secure, path, at, validator, etag))
    return browser_set_status(parts.secure && tls_busy_elsewhere() ? BROWSER_TEXT_TLS_BUSY : BROWSER_TEXT_NO_MEMORY);
  browser_behind = at < browser_store_from();
  browser_move(BrowserEvent::AskRest);
  browser_set_status("Asking for the screen...");
}

// Lays the kept bytes out from browser_kept_at until a screen is shown or
// they run out; then what comes next is the paused transfer's, or asked for.
void browser_read_kept() {
  // A held transfer goes on from its first byte not taken: the kept bytes
  // are laid out up to there.
  const bool held = http_paused() && http_body_offset() >= browser_kept_at;
  for (;;) {
    const char* bytes = nullptr;
    std::uint16_t most = BROWSER_KEPT_PIECE;
    if (held && http_body_offset() - browser_kept_at < most)
      most = static_cast<std::uint16_t>(http_body_offset() - browser_kept_at);
    const std::uint16_t n = most == 0 ? 0 : browser_store_bytes(browser_kept_at, most, &bytes);
    if (n == 0) break;
    browser_store_mark(browser_kept_at);
    if (browser_lay_piece(bytes, n)) {
      browser_screen_first = page_line_count;  // Down's screen starts below this one
      browser_move(BrowserEvent::FromKept);
      return browser_redraw_status(BROWSER_TEXT_MORE);
    }
    browser_kept_at += n;
  }
  if (browser_kept_at == browser_store_end() && browser_store_whole()) {
    html_finish();
    browser_move(BrowserEvent::Complete);
    if (browser_to_end) return browser_end_reached(false);
    return browser_redraw_status("Done.");
  }
  if (browser_kept_only) {
    browser_kept_only = false;
    html_finish();
    browser_move(BrowserEvent::Ended);
    return browser_redraw_status(BROWSER_TEXT_STOPPED);
  }
  if (browser_to_end) browser_show_progress(browser_kept_at);
  if (http_paused() && http_body_offset() == browser_kept_at) {
    browser_move(BrowserEvent::Resume);  // the transfer held at the screen below goes on
    if (http_resume() == HTTP_RESUME_LOST) browser_ask_from(browser_kept_at, browser_screen_first);
    return;
  }
  browser_ask_from(browser_kept_at, browser_screen_first);
}

// The page asked for again has not changed: it is laid out again from the
// kept bytes at the screen the reader was on, and Down goes on from there.
void browser_unchanged() {
  browser_move(BrowserEvent::Ended);
  browser_from_top = false;
  browser_kept_only = false;
  browser_show_screen(browser_store_screen(), true);
  if (browser_read == BrowserRead::Kept) browser_redraw_status(BROWSER_TEXT_UNCHANGED_MORE);
  if (browser_read == BrowserRead::Done) browser_redraw_status(BROWSER_TEXT_UNCHANGED_DONE);
}

}  // namespace

void browser_read_reset() {
  browser_move(BrowserEvent::Ended);
  browser_frame = 0;
  browser_to_end = browser_kept_only = browser_from_top = browser_behind = false;
  browser_kept_at = 0;
  browser_screen_first = 0;
  browser_store_reset();
}

void browser_read_opening() {
  browser_behind = false;
  browser_move(BrowserEvent::Opening);
}

void browser_finish_page() {
  if (!browser_read_started()) return;
  browser_move(BrowserEvent::Ended);
  html_finish();
}

void browser_down() {
  browser_redirects = 0;
  if (browser_read == BrowserRead::Kept) return browser_read_kept();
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

std::uint16_t browser_screen_top() {
  return page_line_count > PAGE_ROWS ? static_cast<std::uint16_t>(page_line_count - PAGE_ROWS) : 0;
}

void browser_show_screen(std::uint16_t first, bool same_page) {
  browser_to_end = false;
  const BrowserSnapshot* snapshot =
      browser_store_holds(browser_current_address()) ? browser_store_nearest(first) : nullptr;
  if (snapshot == nullptr) {  // nothing kept of the page: read again from its start, skipping to the screen
    browser_kept_only = false;
    page_line_count = first;
    browser_move(BrowserEvent::PageUp);
    return browser_open();
  }
  html_parser = snapshot->html;
  page_resume(&snapshot->page, first, static_cast<std::uint16_t>(first - snapshot->line), same_page);
  browser_screen_first = first;
  browser_kept_at = snapshot->at;
  browser_move(BrowserEvent::FromKept);
  browser_read_kept();
}

namespace {

// A request is out and its answer not begun: the page shown is about to go,
// and the keys that move over it wait for it.
bool browser_asking() {
  switch (browser_read) {
    case BrowserRead::Opening:
    case BrowserRead::FromTop:
    case BrowserRead::Rest:
    case BrowserRead::NewPage:
    case BrowserRead::Below:
    case BrowserRead::Changed:
      return http_client.conn != nullptr || browser_resolving;
    default:
      return false;
  }
}

}  // namespace

void browser_up() {
  if (browser_asking()) return;
  // The screen before ends where this one starts.
  const std::uint16_t top = browser_screen_top();
  if (top == 0) return browser_set_status(BROWSER_TEXT_TOP);
  if (http_posted()) return browser_set_status(BROWSER_TEXT_NOT_AGAIN);
  browser_redirects = 0;
  browser_show_screen(top > PAGE_ROWS ? static_cast<std::uint16_t>(top - PAGE_ROWS) : 0, true);
}

void browser_home() {
  if (browser_asking()) return;
  if (browser_screen_top() == 0) return browser_set_status(BROWSER_TEXT_TOP);
  if (http_posted()) return browser_set_status(BROWSER_TEXT_NOT_AGAIN);
  browser_redirects = 0;
  browser_show_screen(0, true);
}

void browser_end() {
  if (browser_asking()) return;
  if (browser_read == BrowserRead::Done && !browser_store_holds(browser_current_address()))
    return browser_set_status("End of page.");
  if (http_posted() || !browser_store_holds(browser_current_address()))
    return browser_set_status(BROWSER_TEXT_NOT_AGAIN);
  const BrowserSnapshot* snapshot = browser_store_nearest(browser_screen_top());
  if (snapshot == nullptr) return;
  browser_redirects = 0;
  // Everything from the screen's snapshot on is laid out unseen; the last
  // screen is shown when the end is reached.
  html_parser = snapshot->html;
  page_resume(&snapshot->page, BROWSER_UNSEEN, static_cast<std::uint16_t>(BROWSER_UNSEEN - snapshot->line), true);
  browser_kept_at = snapshot->at;
  browser_to_end = true;
  browser_kept_only = false;
  browser_show_progress(browser_kept_at);
  browser_move(BrowserEvent::FromKept);
  browser_read_kept();
}

void browser_open_at(std::uint16_t screen) {
  if (browser_store_find(browser_current_address())) {
    http_cancel();  // whatever ran was another page's
    browser_resolving = false;
    browser_kept_only = false;
    browser_show_screen(screen, false);
    return;
  }
  page_line_count = screen;
  if (screen > 0) browser_move(BrowserEvent::PageUp);  // read from its start, skipping to the screen
  browser_open();
}

std::uint16_t browser_leave_page() {
  const std::uint16_t top = browser_screen_top();
  if (browser_store_holds(browser_current_address())) browser_store_set_screen(top);
  return top;
}

void browser_on_request_sent() {
  browser_move(BrowserEvent::RequestSent);
  browser_set_status(browser_from_top ? BROWSER_TEXT_AGAIN : "Request sent...");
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
  // The reader went up to a kept screen while the page still came: the
  // transfer waits below, where Down finds it.
  if (browser_read == BrowserRead::Kept) {
    if (bytes != nullptr) return count == 0 ? HTTP_DATA_TAKEN : HTTP_DATA_PAUSE;
    browser_store_complete(http_body_offset());
    return HTTP_DATA_END;
  }
  if (bytes == nullptr) {
    if (http_not_modified() && browser_store_holds(browser_current_address())) {
      browser_unchanged();
      return HTTP_DATA_END;
    }
    if (browser_read == BrowserRead::NewPage || browser_read == BrowserRead::Below ||
        browser_read == BrowserRead::Changed) {
      browser_move(BrowserEvent::Ended);  // no body came: the page shown stays
      browser_set_status("No content.");
      return HTTP_DATA_END;
    }
    const bool changed = browser_read_changed();
    browser_store_complete(http_body_offset());
    browser_finish_page();
    browser_move(BrowserEvent::Complete);
    browser_from_top = false;
    if (browser_to_end) {
      browser_end_reached(false);
      return HTTP_DATA_END;
    }
    browser_redraw_status(changed ? BROWSER_TEXT_CHANGED_DONE : "Done.");
    return HTTP_DATA_END;
  }
  if (count == 0) return HTTP_DATA_TAKEN;
  browser_begin_page();
  const std::uint32_t at = http_body_offset();
  browser_frame = static_cast<std::uint8_t>((browser_frame + 1) % 4);
  if (browser_to_end)
    browser_show_progress(at + count);
  else if (browser_from_top && page_skip_count > 0)
    browser_set_status(BROWSER_TEXT_AGAIN);
  else if (!browser_read_changed())
    browser_set_status(BROWSER_TEXT_FRAMES[browser_frame]);
  browser_store_mark(at);
  // Kept even when it waits: lines of it are on the screen.
  browser_store_keep(at, bytes, count);
  const std::uint32_t kept_from = browser_store_from();
  if (browser_behind && at + count > kept_from) {
    // A Range asked for before the kept bytes has reached them: they are
    // laid out from here on, and the line is asked again only past them.
    const auto head = static_cast<std::uint16_t>(at < kept_from ? kept_from - at : 0);
    if (head == 0 || !browser_lay_piece(bytes, head)) {
      browser_behind = false;
      browser_kept_at = head > 0 ? kept_from : at;
      browser_move(BrowserEvent::FromKept);
      browser_read_kept();
      return HTTP_DATA_END;
    }
  } else if (!browser_lay_piece(bytes, count)) {
    return HTTP_DATA_TAKEN;
  }
  const bool changed = browser_read_changed();
  browser_from_top = false;
  browser_screen_first = page_line_count;
  browser_move(BrowserEvent::Pause);
  browser_redraw_status(changed ? BROWSER_TEXT_CHANGED_MORE : BROWSER_TEXT_MORE);
  return HTTP_DATA_PAUSE;
}

void browser_on_cut_short() {
  if (browser_end_broken()) return browser_redraw_status(BROWSER_TEXT_CUT_SHORT);
  browser_finish_page();
  browser_redraw_status(BROWSER_TEXT_CUT_SHORT);
}

void browser_on_lost() {
  // The reader is on a kept screen: the rest is asked for when Down gets there.
  if (browser_read == BrowserRead::Kept) return;
  browser_ask_rest();
}

void browser_on_changed() {
  // As a new page: the parser from the start, the old page cleared at the
  // first byte of the new one, whose charset and type are taken next.
  browser_move(BrowserEvent::Changed);
  browser_behind = false;  // nothing kept is of this version
  page_line_count = 0;
  html_init();
  browser_set_status(BROWSER_TEXT_CHANGED);
}

void browser_on_waiting() { browser_set_status("Waiting for the server..."); }

void browser_on_stopped() {
  browser_from_top = false;
  if (browser_to_end) {
    // What End read is shown: its last screen, from the kept bytes alone.
    browser_move(BrowserEvent::Ended);
    return browser_end_reached(true);
  }
  browser_finish_page();
  browser_redraw_status(BROWSER_TEXT_STOPPED);
}

void browser_on_reset() {
  if (browser_read == BrowserRead::Kept) return;  // a held transfer below a kept screen: asked for again later
  if (browser_end_broken()) return browser_set_status("Connection reset by peer");
  browser_from_top = false;
  browser_finish_page();
  browser_set_status("Connection reset by peer");
}

// No page after a failed check or a broken record: the status says why.
void browser_on_insecure() {
  if (browser_end_broken()) return browser_set_status(browser_tls_failure_text());
  browser_finish_page();
  browser_set_status(browser_tls_failure_text());
}

void browser_on_timeout() {
  if (browser_read == BrowserRead::Kept) return;
  if (browser_end_broken()) return browser_set_status("Connection timed out");
  browser_from_top = false;
  browser_finish_page();
  browser_set_status("Connection timed out");
}

const HttpReader browser_http_reader = {
    browser_on_request_sent, browser_on_reset,   browser_on_timeout, browser_on_stopped,
    browser_on_headers,      browser_on_data,    browser_on_cut_short, browser_on_lost,
    browser_on_changed,      browser_on_waiting, browser_on_redirect, browser_on_insecure,
};
