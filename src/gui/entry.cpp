// Text entry editing: the key handler that the toolkit's idle handler calls
// with each key for the entry being edited. A one-line entry refuses what it
// cannot hold; a multi-line entry (a text area) moves text between its rows
// and never pushes any out of the last one.
#include "gui/gui.h"
#include "gui/text.h"

namespace {

char* gui_row(GuiWidget* entry, std::uint8_t row) { return const_cast<char*>(entry->text) + row * entry->len; }

// The cursor line of an entry. An entry's text is its program's writable buffer.
char* gui_cursor_line(GuiWidget* entry) { return gui_row(entry, entry->ypos); }

void gui_end_editing(GuiWidget* entry) { entry->state = GUI_TEXTENTRY_NORMAL; }

// What fills a line's free cells: NUL in a one-line entry; in a multi-line
// entry the padding its program keeps (spaces), unless the row ends at a NUL.
char gui_filler(const GuiWidget* entry, const char* line) {
  if (entry->h == 1) return '\0';
  return gui_text_length(line, entry->len) < entry->len ? '\0' : ' ';
}

// Just after the line's text: its first NUL, or, on a line that fills its
// cells (programs may pad lines with spaces), just after its last non-space.
std::uint8_t gui_line_end(const GuiWidget* entry, const char* line) {
  auto end = static_cast<std::uint8_t>(gui_text_length(line, entry->len));
  if (end == entry->len)
    while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

void gui_fill(char* cells, std::uint8_t from, std::uint8_t to, char filler) {
  for (std::uint8_t i = from; i < to; ++i) cells[i] = filler;
}

// Cells from `from` to the line's end move one place left; the last cell
// becomes free.
void gui_pull_left(GuiWidget* entry, char* line, std::uint8_t from) {
  const char filler = gui_filler(entry, line);
  for (std::uint8_t i = from; i < entry->len; ++i) line[i - 1] = line[i];
  line[entry->len - 1] = filler;
}

void gui_insert_at_cursor(GuiWidget* entry, char* line, std::uint16_t key) {
  // Cells from the cursor move one place right; the last cell is free.
  for (std::uint8_t i = static_cast<std::uint8_t>(entry->len - 1); i > entry->xpos; --i) line[i] = line[i - 1];
  line[entry->xpos] = static_cast<char>(key & 0xFF);
  ++entry->xpos;
}

// Keys with a character code of their own; function and cursor keys, Tab,
// Escape and the other control codes are not characters.
bool gui_is_character(std::uint16_t key) { return key >= GUI_KEY_SPACE && key <= 0xFF; }

// --- The rows of a multi-line entry: text moves between them, never out of
// the last one. ---

bool gui_last_row_free(GuiWidget* entry) {
  return gui_line_end(entry, gui_row(entry, static_cast<std::uint8_t>(entry->h - 1))) == 0;
}

// A free row below `row`, the rows under it moved down one; the last row,
// which must be free, is the one that goes.
char* gui_open_row_below(GuiWidget* entry, std::uint8_t row) {
  const char filler = gui_filler(entry, gui_row(entry, static_cast<std::uint8_t>(entry->h - 1)));
  for (auto r = static_cast<std::uint8_t>(entry->h - 1); r > row + 1; --r) {
    char* to = gui_row(entry, r);
    const char* from = gui_row(entry, static_cast<std::uint8_t>(r - 1));
    for (std::uint8_t i = 0; i < entry->len; ++i) to[i] = from[i];
  }
  char* opened = gui_row(entry, static_cast<std::uint8_t>(row + 1));
  gui_fill(opened, 0, entry->len, filler);
  gui_row_ends_open(entry, static_cast<std::uint8_t>(row + 1));
  return opened;
}

// Row `row` removed, the rows under it moved up one, a free row at the end.
void gui_close_row(GuiWidget* entry, std::uint8_t row) {
  const char filler = gui_filler(entry, gui_row(entry, row));
  for (std::uint8_t r = row; r + 1 < entry->h; ++r) {
    char* to = gui_row(entry, r);
    const char* from = gui_row(entry, static_cast<std::uint8_t>(r + 1));
    for (std::uint8_t i = 0; i < entry->len; ++i) to[i] = from[i];
  }
  gui_fill(gui_row(entry, static_cast<std::uint8_t>(entry->h - 1)), 0, entry->len, filler);
  gui_row_ends_close(entry, row);
}

// Enter: the cursor row split at the cursor, its rest on a new row below,
// which ends as the row did; the row itself ends in a line break now.
void gui_split_row(GuiWidget* entry) {
  if (entry->ypos + 1 >= entry->h || !gui_last_row_free(entry)) return;  // nowhere for the rest
  char* line = gui_cursor_line(entry);
  const std::uint8_t end = gui_line_end(entry, line);
  const std::uint8_t row_end = gui_row_end(entry, entry->ypos);
  char* below = gui_open_row_below(entry, entry->ypos);
  gui_row_end_set(entry, static_cast<std::uint8_t>(entry->ypos + 1), row_end);
  gui_row_end_set(entry, entry->ypos, GUI_ROW_BREAK);
  const char filler = gui_filler(entry, line);
  for (std::uint8_t i = entry->xpos; i < end; ++i) below[i - entry->xpos] = line[i];
  if (entry->xpos < entry->len) gui_fill(line, entry->xpos, entry->len, filler);
  ++entry->ypos;
  entry->xpos = 0;
}

// Row `row + 1` appended to row `row` when the two fit in one, ending as the
// lower one did; the cursor at the seam. False when they do not fit: nothing
// changes.
bool gui_join_rows(GuiWidget* entry, std::uint8_t row) {
  char* upper = gui_row(entry, row);
  const char* lower = gui_row(entry, static_cast<std::uint8_t>(row + 1));
  const std::uint8_t upper_end = gui_line_end(entry, upper);
  const std::uint8_t lower_end = gui_line_end(entry, lower);
  if (upper_end + lower_end > entry->len) return false;
  for (std::uint8_t i = 0; i < lower_end; ++i) upper[upper_end + i] = lower[i];
  gui_row_end_set(entry, row, gui_row_end(entry, static_cast<std::uint8_t>(row + 1)));
  gui_close_row(entry, static_cast<std::uint8_t>(row + 1));
  entry->ypos = row;
  entry->xpos = upper_end;
  return true;
}

// A character typed into a full row: the row's last word (or, in a word as
// long as the row, its last character) goes to a new row below, and the
// cursor with it when it was in that word. The new row ends as the row did,
// and the row goes on in it: the record says whether a space stood between
// (the space itself is in neither row). Refused when the last row is in use:
// no text is pushed out.
void gui_wrap_insert(GuiWidget* entry, std::uint16_t key) {
  const std::uint8_t len = entry->len;
  if (entry->ypos + 1 >= entry->h || !gui_last_row_free(entry)) return;
  char* line = gui_cursor_line(entry);
  char joined[256];
  for (std::uint8_t i = 0, j = 0; i <= len; ++i) joined[i] = i == entry->xpos ? static_cast<char>(key & 0xFF) : line[j++];
  std::uint8_t keep = len, moved_from = len;  // no space: the last character moves
  for (std::uint8_t i = len; i > 0; --i) {
    if (joined[i] == ' ') {
      keep = i;
      moved_from = static_cast<std::uint8_t>(i + 1);
      break;
    }
  }
  const char filler = gui_filler(entry, line);
  const std::uint8_t row_end = gui_row_end(entry, entry->ypos);
  char* below = gui_open_row_below(entry, entry->ypos);
  gui_row_end_set(entry, static_cast<std::uint8_t>(entry->ypos + 1), row_end);
  gui_row_end_set(entry, entry->ypos, moved_from > keep ? GUI_ROW_WRAP_SPACE : GUI_ROW_WRAP);
  for (std::uint16_t i = moved_from; i <= len; ++i) below[i - moved_from] = joined[i];
  for (std::uint8_t i = 0; i < len; ++i) line[i] = i < keep ? joined[i] : filler;
  const auto cursor = static_cast<std::uint8_t>(entry->xpos + 1);
  if (cursor > keep && cursor >= moved_from) {
    ++entry->ypos;
    entry->xpos = static_cast<std::uint8_t>(cursor - moved_from);
  } else {
    entry->xpos = cursor;
  }
}

void gui_type(GuiWidget* entry, char* line, std::uint16_t key) {
  if (entry->xpos > entry->len) return;
  // Up and Down keep the column: on a row that ends at a NUL before it, the
  // character goes just after the text, where it is seen and sent.
  const auto text_len = static_cast<std::uint8_t>(gui_text_length(line, entry->len));
  if (entry->xpos > text_len) entry->xpos = text_len;
  if (entry->h == 1) {
    // A full line takes nothing more: the character is refused where it
    // would be seen, rather than a character at the end pushed out unseen.
    if (text_len < entry->len) gui_insert_at_cursor(entry, line, key);
  } else if (entry->xpos < entry->len && line[entry->len - 1] == gui_filler(entry, line)) {
    gui_insert_at_cursor(entry, line, key);
  } else {
    gui_wrap_insert(entry, key);
  }
}

void gui_clear_line(GuiWidget* entry, char* line) {
  gui_fill(line, 0, entry->len, gui_filler(entry, line));
  entry->xpos = 0;
}

// The view of the cursor line follows the cursor: it moves only when the
// cursor would leave it, and never shows more free cells after the text
// than the one the cursor can take there, so that the end of a long text
// is in view as soon as the cursor nears it.
void gui_follow_cursor(GuiWidget* entry) {
  const int w = entry->w, len = entry->len, xpos = entry->xpos;
  if (len <= w) {
    entry->scroll = 0;
    return;
  }
  int scroll = entry->scroll;
  if (xpos < scroll) scroll = xpos;
  if (xpos > scroll + w - 1) scroll = xpos - w + 1;
  const int text_end = gui_line_end(entry, gui_cursor_line(entry));
  if (scroll > text_end + 1 - w) scroll = text_end + 1 - w;
  if (scroll > len - w) scroll = len - w;  // just after a full line the cursor rests on the end mark
  entry->scroll = static_cast<std::uint8_t>(scroll < 0 ? 0 : scroll);
}

}  // namespace

bool gui_textentry_starts(std::uint16_t key) {
  return gui_is_character(key) || key == GUI_KEY_BACKSPACE || key == GUI_KEY_DELETE || key == GUI_KEY_HOME ||
         key == GUI_KEY_END || key == GUI_KEY_CLEAR;
}

bool gui_entry_leave_key(std::uint16_t key, GuiWidget* entry) {
  const bool last_row = entry->ypos + 1 >= entry->h;
  bool up = false;
  if (key == GUI_KEY_UP && entry->ypos == 0) {
    up = true;
  } else if (!(key == GUI_KEY_TAB || (key == GUI_KEY_DOWN && last_row))) {
    return false;
  }
  gui_end_editing(entry);
  GuiWindow* window = gui_current_window();
  if (window->focused == entry) gui_focus_move(up ? GUI_DIR_UP : GUI_DIR_DOWN);
  return true;
}

// A line holds `len` characters; the cursor goes from column 0 to column `len`,
// just after a full line's last character. In a multi-line entry, Enter,
// Backspace, Delete and typing move text between the rows.
void gui_textentry_key(std::uint16_t key, GuiWidget* entry) {
  if (entry->len == 0 || entry->h == 0 || entry->text == nullptr) return;
  if (entry->keys != nullptr && entry->keys(key, entry)) return;
  char* line = gui_cursor_line(entry);
  const bool multi = entry->h > 1;

  switch (key) {
    case GUI_KEY_LEFT:
      if (entry->xpos > 0) {
        --entry->xpos;
      } else if (multi && entry->ypos > 0) {  // from a row's start to the end of the one above
        --entry->ypos;
        entry->xpos = gui_line_end(entry, gui_cursor_line(entry));
      }
      break;
    case GUI_KEY_RIGHT:
      if (!multi) {
        if (entry->xpos < entry->len && line[entry->xpos] != 0) ++entry->xpos;
      } else if (entry->xpos < gui_line_end(entry, line)) {
        ++entry->xpos;
      } else if (entry->ypos + 1 < entry->h) {  // from the end of a row's text to the start of the next
        ++entry->ypos;
        entry->xpos = 0;
      }
      break;
    case GUI_KEY_UP:
      if (!multi) {
        entry->xpos = 0;
      } else if (entry->ypos > 0) {
        --entry->ypos;
      } else {
        gui_end_editing(entry);
      }
      break;
    case GUI_KEY_DOWN:
      if (!multi) {
        entry->xpos = static_cast<std::uint8_t>(gui_text_length(line, entry->len));
      } else if (entry->ypos < entry->h - 1) {
        ++entry->ypos;
      } else {
        gui_end_editing(entry);
      }
      break;
    case GUI_KEY_HOME:
      entry->xpos = 0;
      break;
    case GUI_KEY_END:
      entry->xpos = gui_line_end(entry, line);
      break;
    case GUI_KEY_ENTER:
      if (multi && entry->ypos < entry->h - 1)
        gui_split_row(entry);
      else
        gui_end_editing(entry);
      break;
    case GUI_KEY_ESCAPE:
      gui_end_editing(entry);
      break;
    case GUI_KEY_CLEAR:
      gui_clear_line(entry, line);
      break;
    case GUI_KEY_BACKSPACE:
      if (entry->xpos > 0) {
        gui_pull_left(entry, line, entry->xpos);
        --entry->xpos;
      } else if (multi && entry->ypos > 0) {
        gui_join_rows(entry, static_cast<std::uint8_t>(entry->ypos - 1));
      }
      break;
    case GUI_KEY_DELETE:
      if (multi && entry->xpos >= gui_line_end(entry, line) && entry->ypos + 1 < entry->h) {
        const std::uint8_t column = gui_line_end(entry, line);
        if (gui_join_rows(entry, entry->ypos)) entry->xpos = column;
      } else if (entry->xpos < entry->len && line[entry->xpos] != 0) {
        gui_pull_left(entry, line, static_cast<std::uint8_t>(entry->xpos + 1));
      }
      break;
    default:
      if (gui_is_character(key)) gui_type(entry, line, key);
      break;
  }
  gui_follow_cursor(entry);
}

