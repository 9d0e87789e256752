// The parser and the layout on their own, behind the browser's window: a
// fresh page for every test, a document fed in chosen pieces, and what the
// reader sees read back as text lines and widgets.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/browser/browser.h"
#include "apps/browser/html/html.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"

struct ShownWidget {
  std::uint8_t type, x, y, w;
  std::string text;  // w cells of its text
  std::string url;   // a link's address
  bool operator==(const ShownWidget&) const = default;
};

// What the page shows: the page area and the widgets, for comparisons.
struct ShownPage {
  std::string area;
  std::vector<ShownWidget> widgets;
  bool operator==(const ShownPage&) const = default;
};

class PageTest : public testing::Test {
 public:
  PageTest() {
    gui_window_new(&browser_window, BROWSER_COLUMNS, BROWSER_ROWS, "WWW");
    // The window's side, but Enter on a select steps through its options:
    // the list the browser offers needs the whole desktop (the scenarios').
    static PageHost host = browser_page_host;
    host.choose_option = nullptr;
    host.read_form_on = nullptr;  // "Down shows the rest of the form."
    page_init(&host);
    fresh_page();
  }
  ~PageTest() override { gui_window_close(&browser_window); }

  // A new page at Go: line count 0, cleared, the request sent.
  static void fresh_page() {
    page_line_count = 0;
    page_clear();
    begin_response();
  }

  // A response begins on the page as it is (Down keeps the line count).
  static void begin_response() {
    page_start();
    html_init();
  }

  // The document in pieces of `piece` bytes (0: in one piece), then its end.
  static void feed(const std::string& html, std::size_t piece = 0, bool finish = true) {
    if (piece == 0) piece = html.size() + 1;
    for (std::size_t at = 0; at < html.size(); at += piece) {
      const std::string part = html.substr(at, piece);
      html_parse(part.data(), static_cast<std::uint16_t>(part.size()));
    }
    if (finish) html_finish();
  }

  // The page area's rows without trailing blanks, from the first row with
  // text to the last, joined by line feeds.
  static std::string text() {
    std::vector<std::string> rows;
    for (int r = 0; r < PAGE_ROWS; ++r) {
      std::string row(page_area + r * PAGE_COLUMNS, PAGE_COLUMNS);
      while (!row.empty() && (row.back() == ' ' || row.back() == 0)) row.pop_back();
      rows.push_back(row);
    }
    std::size_t first = 0, last = rows.size();
    while (first < last && rows[first].empty()) ++first;
    while (last > first && rows[last - 1].empty()) --last;
    std::string joined;
    for (std::size_t i = first; i < last; ++i) joined += (i > first ? "\n" : "") + rows[i];
    return joined;
  }

  static std::string shown(const std::string& html, std::size_t piece = 0) {
    fresh_page();
    feed(html, piece);
    return text();
  }

  static std::vector<ShownWidget> widgets() {
    std::vector<ShownWidget> list;
    for (std::uint16_t i = 0; i < page_widget_count; ++i) {
      const GuiWidget& w = page_widgets[i];
      ShownWidget s{w.type, w.x, w.y, w.w, {}, {}};
      for (std::uint8_t k = 0; k < w.w && w.text[k] != 0; ++k) s.text += w.text[k];
      if (w.type == GUI_HYPERLINK) s.url = w.url;
      list.push_back(s);
    }
    return list;
  }

  static ShownPage snapshot() { return {std::string(page_area, PAGE_AREA_SIZE), widgets()}; }
};
