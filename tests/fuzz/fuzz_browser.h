// What the browser's fuzz targets share: the system started once with the
// browser's window open, and the checks of the browser's records that hold
// after any input.
#pragma once
#include <cstddef>
#include <cstring>

#include "apps/browser/browser.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "kernel/kernel.h"
#include "pc/board.h"
#include "startup.h"

inline void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

// The real start-up on a test machine, and the browser as the launcher
// starts it.
inline void fuzz_start_browser() {
  static bool started;
  if (started) return;
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  startup();
  kern_begin();
  browser_start();
  kern_pass();
  started = true;
}

// Code that runs for the browser (its event handler opens pages) runs with
// the browser as the current process.
inline void fuzz_act_as_browser() {
  for (ProcessId id = 0; id < 16; ++id) {
    const Process* p = kern_find_process(id);
    if (p != nullptr && std::strcmp(p->name, "Web browser") == 0) kern_current = id;
  }
}

inline bool fuzz_inside(const void* p, const void* from, std::size_t n) {
  const auto* b = static_cast<const char*>(p);
  const auto* f = static_cast<const char*>(from);
  return b >= f && b < f + n;
}

inline bool fuzz_terminated(const char* text, std::size_t size) { return std::memchr(text, 0, size) != nullptr; }

// Every page widget on the page area's rows and inside its columns, its text
// inside the page area (a link's) or the arena (a form widget's), a link's
// address a terminated string in the arena, a form widget's item with its
// value inside the arena; the status line's text fits the line; the client's
// strings are terminated.
inline void fuzz_check_records() {
  fuzz_check(page_widget_count <= PAGE_WIDGETS);
  fuzz_check(page_item_count <= PAGE_FIELDS);
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    const GuiWidget& w = page_widgets[i];
    fuzz_check(w.type == GUI_HYPERLINK || w.type == GUI_BUTTON || w.type == GUI_TEXTENTRY);
    fuzz_check(w.y >= PAGE_TOP_ROW && w.y <= PAGE_LINE_ROW);
    fuzz_check(w.x + w.w <= PAGE_COLUMNS);
    fuzz_check(w.text != nullptr);
    if (w.type == GUI_HYPERLINK) {
      fuzz_check(fuzz_inside(w.text, page_area, PAGE_AREA_SIZE));
      fuzz_check(fuzz_inside(w.url, page_arena, PAGE_ARENA_SIZE));
      const auto room = static_cast<std::size_t>(page_arena + PAGE_ARENA_SIZE - w.url);
      fuzz_check(fuzz_terminated(w.url, room));
    } else {
      const PageItem* item = page_item_of(&w);
      fuzz_check(item != nullptr && item->value_at + item->value_size + item->name_size <= PAGE_ARENA_SIZE);
      fuzz_check(item->name_size > 0 && fuzz_terminated(page_input_name(item), item->name_size));
      const char* value = page_value(item);
      fuzz_check(w.text >= value && w.text + w.w <= value + item->value_size);
      fuzz_check(w.y + (w.h > 0 ? w.h - 1 : 0) <= PAGE_LINE_ROW);
      if (w.type == GUI_TEXTENTRY) fuzz_check(w.h * w.len < item->value_size);
    }
  }
  fuzz_check(std::strlen(browser_status()) <= PAGE_COLUMNS);
  fuzz_check(fuzz_terminated(http_client.host, sizeof http_client.host));
  fuzz_check(fuzz_terminated(http_client.path, sizeof http_client.path));
  fuzz_check(fuzz_terminated(http_client.content_type, sizeof http_client.content_type));
  fuzz_check(fuzz_terminated(http_client.charset, sizeof http_client.charset));
  fuzz_check(fuzz_terminated(http_client.location, sizeof http_client.location));
  fuzz_check(fuzz_terminated(http_client.etag, sizeof http_client.etag));
  fuzz_check(fuzz_terminated(http_client.modified, sizeof http_client.modified));
  fuzz_check(fuzz_terminated(http_client.validator, sizeof http_client.validator));
  // What goes out as If-Range is one header line.
  for (const char* p = http_client.validator; *p != '\0'; ++p) fuzz_check(static_cast<unsigned char>(*p) >= 0x20);
}
