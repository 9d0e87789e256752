// Reading the text screen back from video memory: the cells of the active page
// as the display adapter sees them, and the BIOS's hardware cursor.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "capacities.h"
#include "pc/bios_data.h"
#include "pc/memory.h"

namespace cells {

constexpr int COLUMNS = CAP_SCREEN_COLUMNS;
constexpr int ROWS = CAP_SCREEN_ROWS;

inline std::uint16_t segment() {
  return pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO ? PC_VIDEO_SEGMENT_MONO
                                                                       : PC_VIDEO_SEGMENT_COLOUR;
}

inline std::uint16_t offset(int column, int row) {
  return static_cast<std::uint16_t>(pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET) + row * CAP_SCREEN_ROW_BYTES + column * 2);
}

inline std::uint8_t ch(int column, int row) { return pc_peekb(segment(), offset(column, row)); }

inline std::uint8_t attr(int column, int row) {
  return pc_peekb(segment(), static_cast<std::uint16_t>(offset(column, row) + 1));
}

// n characters of a row from `column`, as a string of their byte values.
inline std::string text(int row, int column = 0, int n = COLUMNS) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ch(column + i, row)));
  return s;
}

// n attributes of a row from `column`.
inline std::vector<int> attrs(int row, int column, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(attr(column + i, row));
  return v;
}

inline std::vector<int> same(int n, int value) { return std::vector<int>(static_cast<std::size_t>(n), value); }

inline std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// Fills every cell of the active page, so that a test sees which cells a
// drawing left alone.
inline void fill(char c = '.', std::uint8_t attribute = 0x07) {
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      pc_pokeb(segment(), offset(column, row), static_cast<std::uint8_t>(c));
      pc_pokeb(segment(), static_cast<std::uint16_t>(offset(column, row) + 1), attribute);
    }
  }
}

// Rows of the active page that still hold nothing but the fill.
inline bool row_untouched(int row, char c = '.', std::uint8_t attribute = 0x07) {
  return text(row) == repeat(COLUMNS, c) && attrs(row, 0, COLUMNS) == same(COLUMNS, attribute);
}

struct Cursor {
  int column, row;
  bool operator==(const Cursor&) const = default;
};

inline void PrintTo(const Cursor& c, std::ostream* os) { *os << "(" << c.column << ", " << c.row << ")"; }

// The hardware cursor of the active page as the BIOS keeps it: row << 8 | column.
inline Cursor cursor() {
  const int page = pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE);
  const std::uint16_t word = pc_peekw(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + 2 * page));
  return Cursor{word & 0xFF, word >> 8};
}

constexpr Cursor PARKED{0, 25};

// True when no byte of either text video area has been written.
inline bool video_memory_blank() {
  for (std::uint32_t i = 0; i < 0x8000; ++i) {
    if (pc_peekb(PC_VIDEO_SEGMENT_MONO, static_cast<std::uint16_t>(i)) != 0) return false;
    if (pc_peekb(PC_VIDEO_SEGMENT_COLOUR, static_cast<std::uint16_t>(i)) != 0) return false;
  }
  return true;
}

}  // namespace cells
