// The message text: the whole of it in the client's own store, paragraphs
// ended by '\n', laid out in rows of the text area's width afresh after every
// key, so that an edit re-flows its paragraph and never leaves ragged rows.
// The text area shows nine of those rows; the client edits it itself.
#include "apps/email/mail_parts.h"
#include "gui/gui.h"

char mail_body[MAIL_BODY_SIZE];
std::uint16_t mail_body_len;
char mail_view[MAIL_VIEW_SIZE + 1];

namespace {

std::uint16_t mail_cursor;  // offset in the store, 0 to mail_body_len
std::uint16_t mail_top;     // the row shown first

constexpr char MAIL_BREAK = '\n';

bool mail_row_is_cut(const MailRow& row) { return !row.last && row.next == row.start + row.length; }

// Where the cursor may rest at a row's end: just after its text, unless the
// row is a word cut at the row's width, whose end is the next row's start.
std::uint16_t mail_row_end(const MailRow& row) {
  const auto end = static_cast<std::uint16_t>(row.start + row.length);
  return mail_row_is_cut(row) && row.length > 0 ? static_cast<std::uint16_t>(end - 1) : end;
}

bool mail_row_holds(const MailRow& row, std::uint16_t at) { return at >= row.start && (at < row.next || row.last); }

// The row of `at`, its index in *index.
MailRow mail_row_of(std::uint16_t at, std::uint16_t* index) {
  MailRow row = mail_body_row(0);
  std::uint16_t i = 0;
  while (!mail_row_holds(row, at)) {
    row = mail_body_row(row.next);
    ++i;
  }
  *index = i;
  return row;
}

// Row number `wanted`, or the last row when the text has fewer.
MailRow mail_row_number(std::uint16_t wanted) {
  MailRow row = mail_body_row(0);
  for (std::uint16_t i = 0; i < wanted && !row.last; ++i) row = mail_body_row(row.next);
  return row;
}

std::uint16_t mail_at_column(const MailRow& row, std::uint16_t column) {
  const auto at = static_cast<std::uint16_t>(row.start + column);
  const std::uint16_t end = mail_row_end(row);
  return at < end ? at : end;
}

// The rows in view, and the entry's cursor on the cursor's row.
void mail_show(GuiWidget* entry) {
  std::uint16_t index = 0;
  const MailRow cursor_row = mail_row_of(mail_cursor, &index);
  if (index < mail_top) mail_top = index;
  if (index >= mail_top + MAIL_TEXT_ROWS) mail_top = static_cast<std::uint16_t>(index - MAIL_TEXT_ROWS + 1);
  MailRow row = mail_row_number(mail_top);
  for (std::uint8_t r = 0; r < MAIL_TEXT_ROWS; ++r) {
    char* cells = mail_view + r * MAIL_TEXT_COLUMNS;
    const bool shown = r == 0 || row.start != 0;  // row.start 0 past the first: no row here
    for (std::uint8_t i = 0; i < MAIL_TEXT_COLUMNS; ++i)
      cells[i] = shown && i < row.length ? mail_body[row.start + i] : ' ';
    row = row.last ? MailRow{0, 0, 0, true} : mail_body_row(row.next);
  }
  mail_view[MAIL_VIEW_SIZE] = '\0';
  entry->ypos = static_cast<std::uint8_t>(index - mail_top);
  entry->xpos = static_cast<std::uint8_t>(mail_cursor - cursor_row.start);
  entry->scroll = 0;
}

bool mail_insert(char c) {
  if (mail_body_len >= MAIL_BODY_SIZE) {
    mail_set_status("Message full");  // the key is refused where the user sees it
    return false;
  }
  for (std::uint16_t i = mail_body_len; i > mail_cursor; --i) mail_body[i] = mail_body[i - 1];
  mail_body[mail_cursor++] = c;
  ++mail_body_len;
  return true;
}

void mail_remove(std::uint16_t at) {
  if (at >= mail_body_len) return;
  for (std::uint16_t i = at; i + 1 < mail_body_len; ++i) mail_body[i] = mail_body[i + 1];
  --mail_body_len;
}

void mail_end_editing(GuiWidget* entry) { entry->state = GUI_TEXTENTRY_NORMAL; }

// Up and Down by `rows`, keeping the column; past the first or the last row
// the editing ends, as in any text area.
void mail_move_rows(GuiWidget* entry, int rows, bool ends) {
  std::uint16_t index = 0;
  const MailRow row = mail_row_of(mail_cursor, &index);
  const auto column = static_cast<std::uint16_t>(mail_cursor - row.start);
  if ((rows < 0 && index == 0) || (rows > 0 && row.last)) {
    if (ends)
      mail_end_editing(entry);  // the cursor stays for the next time
    else
      mail_cursor = rows < 0 ? 0 : mail_body_len;
    return;
  }
  const int wanted = static_cast<int>(index) + rows;
  const MailRow to = mail_row_number(static_cast<std::uint16_t>(wanted < 0 ? 0 : wanted));
  mail_cursor = mail_at_column(to, column);
}

}  // namespace

MailRow mail_body_row(std::uint16_t start) {
  const std::uint16_t len = mail_body_len;
  std::uint16_t i = start;
  while (i < len && i - start < MAIL_TEXT_COLUMNS && mail_body[i] != MAIL_BREAK) ++i;
  const auto length = static_cast<std::uint16_t>(i - start);
  if (i < len && mail_body[i] == MAIL_BREAK) return {start, length, static_cast<std::uint16_t>(i + 1), false};
  if (i >= len) return {start, length, len, true};
  // A full row with more after it: it ends at its last space, which the
  // wrap takes; a word as long as the row is cut.
  for (std::uint16_t j = i; j > start; --j)
    if (mail_body[j] == ' ') return {start, static_cast<std::uint16_t>(j - start), static_cast<std::uint16_t>(j + 1), false};
  return {start, MAIL_TEXT_COLUMNS, static_cast<std::uint16_t>(start + MAIL_TEXT_COLUMNS), false};
}

void mail_editor_clear(GuiWidget* entry) {
  mail_body_len = 0;
  mail_cursor = 0;
  mail_top = 0;
  mail_show(entry);
}

namespace {

// A key that changes the text. While a message goes out its body is written
// from the store segment by segment: the store stays as it was sent.
bool mail_edits(std::uint16_t key) {
  return key == GUI_KEY_ENTER || key == GUI_KEY_BACKSPACE || key == GUI_KEY_DELETE || key == GUI_KEY_CLEAR ||
         (key >= GUI_KEY_SPACE && key <= 0xFF);
}

}  // namespace

bool mail_editor_key(std::uint16_t key, GuiWidget* entry) {
  if (mail_cursor > mail_body_len) mail_cursor = mail_body_len;
  if (mail_edits(key) && mail_sending()) {
    mail_set_status("Still sending...");
    return true;
  }
  switch (key) {
    case GUI_KEY_LEFT:
      if (mail_cursor > 0) --mail_cursor;
      break;
    case GUI_KEY_RIGHT:
      if (mail_cursor < mail_body_len) ++mail_cursor;
      break;
    case GUI_KEY_UP: mail_move_rows(entry, -1, true); break;
    case GUI_KEY_DOWN: mail_move_rows(entry, 1, true); break;
    case GUI_KEY_PAGE_UP: mail_move_rows(entry, -MAIL_TEXT_ROWS, false); break;
    case GUI_KEY_PAGE_DOWN: mail_move_rows(entry, MAIL_TEXT_ROWS, false); break;
    case GUI_KEY_HOME: {
      std::uint16_t index = 0;
      mail_cursor = mail_row_of(mail_cursor, &index).start;
      break;
    }
    case GUI_KEY_END: {
      std::uint16_t index = 0;
      mail_cursor = mail_row_end(mail_row_of(mail_cursor, &index));
      break;
    }
    case GUI_KEY_ENTER: mail_insert(MAIL_BREAK); break;
    case GUI_KEY_BACKSPACE:
      if (mail_cursor > 0) mail_remove(--mail_cursor);
      break;
    case GUI_KEY_DELETE: mail_remove(mail_cursor); break;
    case GUI_KEY_CLEAR: {  // the cursor's row emptied
      std::uint16_t index = 0;
      const MailRow row = mail_row_of(mail_cursor, &index);
      for (std::uint16_t n = 0; n < row.length; ++n) mail_remove(row.start);
      mail_cursor = row.start;
      break;
    }
    case GUI_KEY_ESCAPE: mail_end_editing(entry); break;
    case GUI_KEY_TAB:
      mail_end_editing(entry);
      gui_focus_move(GUI_DIR_DOWN);
      break;
    default:
      if (key >= GUI_KEY_SPACE && key <= 0xFF) mail_insert(static_cast<char>(key & 0xFF));
      break;
  }
  mail_show(entry);
  return true;
}

bool mail_field_key(std::uint16_t key, GuiWidget* entry) {
  if (key != GUI_KEY_TAB) return false;
  entry->state = GUI_TEXTENTRY_NORMAL;
  gui_focus_move(GUI_DIR_DOWN);
  return true;
}
