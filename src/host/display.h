// The display adapter: what the PC's text screen shows, read from video memory
// and the BIOS data area, and what changed since it was last drawn.
#pragma once
#include <cstdint>

#include "capacities.h"

constexpr int HOST_COLUMNS = CAP_SCREEN_COLUMNS;
constexpr int HOST_ROWS = CAP_SCREEN_ROWS;
constexpr int HOST_CELLS = HOST_COLUMNS * HOST_ROWS;

struct HostCell {
  std::uint8_t character;
  std::uint8_t attribute;
  bool operator==(const HostCell&) const = default;
};

struct HostCursor {
  bool visible;  // the BIOS parks the cursor on row 25 or below to hide it
  std::uint8_t row;
  std::uint8_t column;
  bool operator==(const HostCursor&) const = default;
};

struct HostScreen {
  HostCell cells[HOST_ROWS][HOST_COLUMNS];
  HostCursor cursor;
};

// The active page of the adapter that the BIOS data area names (0xB000 when the
// CRT controller sits at 0x3B4, else 0xB800), from the page's start offset,
// and the cursor of the active page.
void host_display_capture(HostScreen* screen);

struct HostCellChange {
  std::uint8_t row;
  std::uint8_t column;
  HostCell cell;
};

struct HostScreenChanges {
  int count;
  HostCellChange cells[HOST_CELLS];
  bool cursor_changed;
};

// Compares `screen` with the shadow of what was last drawn, lists the cells and
// the cursor that differ, and takes `screen` as the new shadow.
void host_display_changes(const HostScreen& screen, HostScreenChanges* changes);

// Forgets the shadow: the next comparison reports every cell and the cursor
// (after the terminal was cleared or resized).
void host_display_invalidate();
