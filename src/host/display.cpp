/*
 * Copies the visible text page out of the PC's memory and reduces it to the cells that differ from
 * the copy before. Capturing touches only the caller's screen; comparing overwrites the shared
 * shadow while it lists, so a list that is not drawn is lost unless the shadow is invalidated.
 */
#include "host/display.h"

#include "pc/bios_data.h"
#include "pc/memory.h"

namespace {

HostScreen host_shadow;
// Starts false, so the first comparison lists all 2000 cells.
bool host_shadow_valid;

}  // namespace

void host_display_capture(HostScreen* screen) {
  const bool mono = pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO;
  const std::uint16_t segment = mono ? PC_VIDEO_SEGMENT_MONO : PC_VIDEO_SEGMENT_COLOUR;
  const std::uint16_t page_start = pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET);
  // Read straight from memory: this runs at every halt. Offsets wrap inside the
  // video segment, as the adapter's address does.
  const std::uint8_t* memory = pc_memory_view();
  const std::uint32_t base = std::uint32_t{segment} << 4;
  // The inner mask wraps at 64 KB, so offset 0x10000 reads the segment's first byte again. The
  // outer one works only while the memory size is a power of two.
  auto byte_at = [&](std::uint32_t offset) { return memory[(base + (offset & 0xFFFF)) & (PC_MEMORY_SIZE - 1)]; };
  std::uint32_t offset = page_start;
  for (int row = 0; row < HOST_ROWS; ++row) {
    for (int column = 0; column < HOST_COLUMNS; ++column, offset += 2)
      screen->cells[row][column] = HostCell{byte_at(offset), byte_at(offset + 1)};
  }
  const auto page = static_cast<std::uint16_t>(pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE) & 7);
  // One word per page, row in the high byte: 0x0C28 is row 12, column 40.
  const std::uint16_t position = pc_peekw(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + 2 * page));
  const auto row = static_cast<std::uint8_t>(position >> 8);
  const auto column = static_cast<std::uint8_t>(position & 0xFF);
  // Hidden cursors all get the same zeros, so moving a parked cursor counts as no change.
  if (row < HOST_ROWS && column < HOST_COLUMNS)
    screen->cursor = HostCursor{true, row, column};
  else
    screen->cursor = HostCursor{false, 0, 0};
}

void host_display_changes(const HostScreen& screen, HostScreenChanges* changes) {
  changes->count = 0;
  for (int row = 0; row < HOST_ROWS; ++row) {
    for (int column = 0; column < HOST_COLUMNS; ++column) {
      const HostCell cell = screen.cells[row][column];
      if (host_shadow_valid && host_shadow.cells[row][column] == cell) continue;
      host_shadow.cells[row][column] = cell;
      changes->cells[changes->count++] =
          HostCellChange{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), cell};
    }
  }
  changes->cursor_changed = !host_shadow_valid || !(host_shadow.cursor == screen.cursor);
  host_shadow.cursor = screen.cursor;
  // Set last, because the cell loop and the cursor test both need the old value.
  host_shadow_valid = true;
}

void host_display_invalidate() { host_shadow_valid = false; }
