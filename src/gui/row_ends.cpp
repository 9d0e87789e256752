// The record of how a text area's rows end: a line break, or a wrap that
// typing made. Two bits a row in the widget, kept with the rows as editing
// opens and closes them.
#include "gui/gui.h"

namespace {

std::uint32_t gui_row_bit(std::uint8_t row) { return row < GUI_WRAP_ROWS ? 1u << row : 0u; }

// The rows before `row`: their bits stay where they are.
std::uint32_t gui_rows_before(std::uint8_t row) { return row < GUI_WRAP_ROWS ? (1u << row) - 1u : 0xFFFFu; }

std::uint16_t gui_mask_open(std::uint16_t mask, std::uint8_t row) {
  const std::uint32_t before = mask & gui_rows_before(row);
  const std::uint32_t moved = (mask & ~gui_rows_before(row)) << 1;  // the last row's bit goes: it was free
  return static_cast<std::uint16_t>((before | moved) & 0xFFFFu);
}

std::uint16_t gui_mask_close(std::uint16_t mask, std::uint8_t row) {
  if (row >= GUI_WRAP_ROWS) return mask;
  const std::uint32_t before = mask & gui_rows_before(row);
  const std::uint32_t moved = (static_cast<std::uint32_t>(mask) >> (row + 1)) << row;
  return static_cast<std::uint16_t>(before | moved);
}

}  // namespace

std::uint8_t gui_row_end(const GuiWidget* entry, std::uint8_t row) {
  const std::uint32_t bit = gui_row_bit(row);
  // The last row ends the text, whatever a row moved down into it had.
  if (row + 1 >= entry->h || (entry->row_ends.wraps & bit) == 0) return GUI_ROW_BREAK;
  return (entry->row_ends.spaces & bit) != 0 ? GUI_ROW_WRAP_SPACE : GUI_ROW_WRAP;
}

void gui_row_end_set(GuiWidget* entry, std::uint8_t row, std::uint8_t end) {
  const std::uint32_t bit = gui_row_bit(row);
  std::uint32_t wraps = entry->row_ends.wraps & ~bit, spaces = entry->row_ends.spaces & ~bit;
  if (end != GUI_ROW_BREAK) wraps |= bit;
  if (end == GUI_ROW_WRAP_SPACE) spaces |= bit;
  entry->row_ends.wraps = static_cast<std::uint16_t>(wraps);
  entry->row_ends.spaces = static_cast<std::uint16_t>(spaces);
}

void gui_row_ends_open(GuiWidget* entry, std::uint8_t row) {
  entry->row_ends.wraps = gui_mask_open(entry->row_ends.wraps, row);
  entry->row_ends.spaces = gui_mask_open(entry->row_ends.spaces, row);
}

void gui_row_ends_close(GuiWidget* entry, std::uint8_t row) {
  entry->row_ends.wraps = gui_mask_close(entry->row_ends.wraps, row);
  entry->row_ends.spaces = gui_mask_close(entry->row_ends.spaces, row);
}
