// The kept pages: a ring of body bytes and a table of snapshots each.
#include "apps/browser/browser_store.h"

#include "kernel/text.h"

namespace {

struct BrowserKept {
  char address[BROWSER_ADDRESS_SIZE];  // empty: nothing kept here
  std::uint32_t from, end;             // the body bytes kept: [from, end)
  bool whole;                          // `end` is the body's end
  char validator[HTTP_VALIDATOR_SIZE];
  bool etag;
  std::uint16_t screen;
  std::uint16_t spacing;  // document lines between snapshots, doubled when the table fills
  std::uint8_t snapshot_count;
  std::uint32_t used;  // how lately it was read: the lowest goes first
  BrowserSnapshot snapshots[BROWSER_SNAPSHOTS];
  char bytes[BROWSER_KEPT_BYTES];  // body byte n at n % BROWSER_KEPT_BYTES
};

BrowserKept browser_kept[BROWSER_KEPT_PAGES];
BrowserKept* browser_reading;  // the page being read, null when it is not kept
std::uint32_t browser_uses;

void browser_use(BrowserKept* page) {
  browser_reading = page;
  page->used = ++browser_uses;
}

std::uint16_t browser_doc_line() { return static_cast<std::uint16_t>(page_line_count - page_skip_count); }

// The table is full, and a snapshot whose bytes are still kept goes first:
// a screen there is laid out again from the kept bytes without the line.
// The newest one goes whose neighbours stay within BROWSER_KEPT_GAP screens
// of each other, so that the snapshots soonest to lose their bytes (the
// oldest kept) stay one a screen, as the ones before them, and a screen
// near the end is laid out from at most that far above. The first kept one
// stays (the screens after it would need the line) and the last. False when
// none can go.
bool browser_drop_kept(BrowserKept* page) {
  std::uint8_t first = 0;
  while (first < page->snapshot_count && page->snapshots[first].at < page->from) ++first;
  const auto most = static_cast<std::uint32_t>(page->spacing) * BROWSER_KEPT_GAP;
  for (std::uint8_t i = static_cast<std::uint8_t>(page->snapshot_count - 2); i > first && i < page->snapshot_count; --i) {
    if (static_cast<std::uint32_t>(page->snapshots[i + 1].line - page->snapshots[i - 1].line) > most) continue;
    for (std::uint8_t j = i; j + 1 < page->snapshot_count; ++j) page->snapshots[j] = page->snapshots[j + 1];
    --page->snapshot_count;
    return true;
  }
  return false;
}

// Every other snapshot goes (the first stays): a long page keeps its
// screens' places further apart.
void browser_thin(BrowserKept* page) {
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < page->snapshot_count; i += 2) page->snapshots[kept++] = page->snapshots[i];
  page->snapshot_count = kept;
  page->spacing = static_cast<std::uint16_t>(page->spacing * 2);
}

}  // namespace

void browser_store_reset() {
  for (BrowserKept& page : browser_kept) {
    page.address[0] = '\0';
    page.snapshot_count = 0;
    page.used = 0;
  }
  browser_reading = nullptr;
  browser_uses = 0;
}

void browser_store_begin(const char* address, const char* validator, bool etag) {
  BrowserKept* page = &browser_kept[0];
  for (BrowserKept& kept : browser_kept) {
    if (text_same(kept.address, address)) {
      page = &kept;
      break;
    }
    if (kept.used < page->used) page = &kept;
  }
  text_copy(page->address, address, BROWSER_ADDRESS_SIZE);
  page->from = page->end = 0;
  page->whole = false;
  text_copy(page->validator, validator, HTTP_VALIDATOR_SIZE);
  page->etag = etag;
  page->screen = 0;
  page->spacing = PAGE_ROWS;
  page->snapshot_count = 0;
  browser_use(page);
}

void browser_store_stop_keeping() { browser_reading = nullptr; }

bool browser_store_find(const char* address) {
  for (BrowserKept& page : browser_kept)
    if (page.address[0] != '\0' && text_same(page.address, address) && page.snapshot_count > 0) {
      browser_use(&page);
      return true;
    }
  return false;
}

bool browser_store_holds(const char* address) {
  return browser_reading != nullptr && text_same(browser_reading->address, address);
}

void browser_store_mark(std::uint32_t at) {
  BrowserKept* page = browser_reading;
  if (page == nullptr) return;
  const std::uint16_t line = browser_doc_line();
  if (page->snapshot_count > 0) {
    const BrowserSnapshot& last = page->snapshots[page->snapshot_count - 1];
    // In document order only: a screen read again finds its snapshots there.
    if (at <= last.at || line < last.line + page->spacing) return;
  } else if (at != 0) {
    return;  // the page's start is where every screen can be laid out from
  }
  if (page->snapshot_count == BROWSER_SNAPSHOTS && !browser_drop_kept(page)) {
    browser_thin(page);
    if (line < page->snapshots[page->snapshot_count - 1].line + page->spacing) return;
  }
  BrowserSnapshot& snapshot = page->snapshots[page->snapshot_count++];
  snapshot.at = at;
  snapshot.line = line;
  snapshot.html = html_parser;
  page_mark(&snapshot.page);
}

void browser_store_keep(std::uint32_t at, const char* bytes, std::uint16_t count) {
  BrowserKept* page = browser_reading;
  if (page == nullptr || count == 0) return;
  if (at > page->end) page->from = page->end = at;  // a gap: only what follows it is kept
  if (at + count <= page->end) return;              // kept already
  const auto skip = static_cast<std::uint16_t>(page->end - at);
  for (std::uint16_t i = skip; i < count; ++i) page->bytes[(at + i) % BROWSER_KEPT_BYTES] = bytes[i];
  page->end = at + count;
  if (page->end - page->from > BROWSER_KEPT_BYTES) page->from = page->end - BROWSER_KEPT_BYTES;
}

void browser_store_complete(std::uint32_t end) {
  if (browser_reading != nullptr && browser_reading->end == end) browser_reading->whole = true;
}

const BrowserSnapshot* browser_store_nearest(std::uint16_t first) {
  const BrowserKept* page = browser_reading;
  if (page == nullptr) return nullptr;
  const BrowserSnapshot* best = nullptr;
  for (std::uint8_t i = 0; i < page->snapshot_count; ++i) {
    const BrowserSnapshot& s = page->snapshots[i];
    // A snapshot inside a line begun before it would show that line cut.
    const bool fits = s.line < first || (s.line == first && s.page.column == 0);
    if (fits) best = &s;
  }
  return best;
}

std::uint16_t browser_store_bytes(std::uint32_t at, std::uint16_t most, const char** bytes) {
  const BrowserKept* page = browser_reading;
  if (page == nullptr || at < page->from || at >= page->end) return 0;
  const std::uint32_t index = at % BROWSER_KEPT_BYTES;
  std::uint32_t n = page->end - at;
  if (n > BROWSER_KEPT_BYTES - index) n = BROWSER_KEPT_BYTES - index;
  if (n > most) n = most;
  *bytes = page->bytes + index;
  return static_cast<std::uint16_t>(n);
}

std::uint32_t browser_store_from() { return browser_reading != nullptr ? browser_reading->from : 0; }
std::uint32_t browser_store_end() { return browser_reading != nullptr ? browser_reading->end : 0; }
bool browser_store_whole() { return browser_reading != nullptr && browser_reading->whole; }

const char* browser_store_validator(bool* etag) {
  if (browser_reading == nullptr) return "";
  *etag = browser_reading->etag;
  return browser_reading->validator;
}

void browser_store_set_screen(std::uint16_t line) {
  if (browser_reading != nullptr) browser_reading->screen = line;
}

std::uint16_t browser_store_screen() { return browser_reading != nullptr ? browser_reading->screen : 0; }
