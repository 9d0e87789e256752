// The browser's window as the scenario tests read it off the screen. Its
// interior starts at column 1, row 2: the address entry is on row 3, the page
// area rows 5 to 21, the status line row 23.
#pragma once
#include <string>

#include "apps/browser/browser.h"
#include "apps/browser/page/page.h"
#include "harness/scenario.h"

constexpr int kLeft = 1;
constexpr int kEntryRow = 3;
constexpr int kPageRow = 5;
constexpr int kStatusRow = 23;

inline std::string padded(const std::string& text, std::size_t width = BROWSER_COLUMNS) {
  return text + std::string(width - text.size(), ' ');
}

// The page area's rows as text, trailing blanks dropped, joined by line
// feeds, without the blank rows before the first line and after the last.
inline std::string browser_view_page(const Scenario& sc) {
  std::string all;
  for (int row = 0; row < PAGE_ROWS; ++row) {
    std::string line = sc.text(kLeft, kPageRow + row, PAGE_COLUMNS);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    all += line + "\n";
  }
  while (!all.empty() && all.front() == '\n') all.erase(0, 1);
  while (all.size() > 1 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n') all.pop_back();
  return all;
}
