// What the browser's benchmarks share: keys typed as a user types them into
// the machine's keyboard buffer, and the browser's status line and page area
// read back from video memory. The browser's window stands at the top left,
// its interior from column 1, row 2: the page area is rows 5 to 21, the
// status line row 23.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "capacities.h"
#include "gui/gui.h"
#include "pc/bios_data.h"
#include "pc/keyboard.h"
#include "pc/memory.h"

constexpr int BENCH_STATUS_ROW = 23;
constexpr int BENCH_AREA_ROW = 5;
constexpr int BENCH_AREA_ROWS = 17;
constexpr int BENCH_COLUMNS = 36;

// Characters of a screen row, trailing spaces cut, in a fixed buffer: a loop
// that polls the screen while instructions are counted allocates nothing, so
// it adds no C library work to the count.
struct BenchRowText {
  char text[BENCH_COLUMNS + 1];
  int length;
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
};

// Row `y` of the screen from column `x`, `n` characters (at most BENCH_COLUMNS).
inline BenchRowText bench_screen_row(int x, int y, int n) {
  const bool mono = pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO;
  const std::uint16_t segment = mono ? PC_VIDEO_SEGMENT_MONO : PC_VIDEO_SEGMENT_COLOUR;
  const std::uint16_t page = pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET);
  BenchRowText row{};
  if (n > BENCH_COLUMNS) n = BENCH_COLUMNS;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t c = pc_peekb(segment, static_cast<std::uint16_t>(page + y * CAP_SCREEN_ROW_BYTES + (x + i) * 2));
    row.text[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ';
    if (row.text[i] != ' ') row.length = i + 1;
  }
  return row;
}

// The status line: as a row (no allocation) or as a string.
inline BenchRowText bench_status_row() { return bench_screen_row(1, BENCH_STATUS_ROW, BENCH_COLUMNS); }
inline std::string bench_status() { return std::string(bench_status_row().view()); }

// The transfer has ended, whole or up to a screen of new lines, or failed.
inline bool bench_page_ended(std::string_view status) {
  return status == "Done." || status == "Down shows more." || status == "Stopped." ||
         status == "Connection reset by peer" || status == "Connection timed out" || status == "Host not found." ||
         status == "Not a text page." || status == "Address not understood." || status == "Out of memory error.";
}

// Keystrokes for the keyboard buffer: `key` as kbd_read delivers it.
inline bool bench_key(std::uint16_t key) { return pc_kbd_push(key); }
