// The kept pages: the body bytes of the page being read and of the one
// before, as they reach the parser (after the line's codings), with the
// parser's and the layout's state at screen boundaries, so that Page Up,
// Home and Back lay a screen out again without the line. Each page keeps its
// last OPT_BROWSER_KEPT_BYTES bytes; its snapshots reach back to its start,
// and a screen before the bytes kept is asked for with a Range from the
// nearest one.
#pragma once
#include <cstdint>

#include "apps/browser/browser.h"
#include "apps/browser/html/html_parts.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"

constexpr std::uint8_t BROWSER_KEPT_PAGES = OPT_BROWSER_KEPT_PAGES;
constexpr std::uint32_t BROWSER_KEPT_BYTES = OPT_BROWSER_KEPT_BYTES;
constexpr std::uint8_t BROWSER_SNAPSHOTS = OPT_BROWSER_SNAPSHOTS;
// Where the table is thinned among snapshots whose bytes are kept, a screen
// is laid out again from at most this many screens above it.
constexpr std::uint8_t BROWSER_KEPT_GAP = 4;

// Where reading stood before the body byte `at`: `line` document lines were
// laid out before it.
struct BrowserSnapshot {
  std::uint32_t at;
  std::uint16_t line;
  HtmlParser html;
  PageMark page;
};

// A new browser process: nothing kept.
void browser_store_reset();
// The body of `address` comes from its first byte: what was kept of it goes,
// and the older of the other pages makes room. `validator`: its ETag
// (`etag`) or Last-Modified date, empty when it has none.
void browser_store_begin(const char* address, const char* validator, bool etag);
// The page being read is not kept (a form's answer).
void browser_store_stop_keeping();
// The kept page of `address` becomes the one read; false when none is kept.
bool browser_store_find(const char* address);
// The page read is `address`, and it is kept.
bool browser_store_holds(const char* address);

// Reading: the layout's state before the body byte `at`, taken when a
// screen's worth of lines came since the last one.
void browser_store_mark(std::uint32_t at);
// Bytes at `at` were taken by the parser: kept when they follow the kept ones.
void browser_store_keep(std::uint32_t at, const char* bytes, std::uint16_t count);
// The body ended at `end`: when every byte up to it is kept, the page is whole.
void browser_store_complete(std::uint32_t end);

// The last snapshot a screen starting at document line `first` can be laid
// out from (its line is before `first`, or it starts a line); null when none.
const BrowserSnapshot* browser_store_nearest(std::uint16_t first);
// Kept bytes from `at` on, as one run of at most `most` in the store; 0 when
// `at` is not kept.
std::uint16_t browser_store_bytes(std::uint32_t at, std::uint16_t most, const char** bytes);
std::uint32_t browser_store_from();  // the first body byte kept
std::uint32_t browser_store_end();   // the body byte after the last one kept
bool browser_store_whole();         // the body's end is kept
const char* browser_store_validator(bool* etag);
// The screen the reader left the page at (its first document line).
void browser_store_set_screen(std::uint16_t line);
std::uint16_t browser_store_screen();
