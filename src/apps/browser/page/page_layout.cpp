// The page area's text: words wrapped into the current line, lines committed
// and centred, the area scrolled, and what a new page, a new response and
// the end of one do to it.
//
// A committed line stays in the current row until something more is written:
// only then does the area scroll. So the area shows 17 lines, and a page that
// fills it exactly does not count as having more to show.
#include "apps/browser/page/page_parts.h"
#include "gui/gui.h"
#include "kernel/charset.h"
#include "kernel/text.h"

char page_area[PAGE_AREA_SIZE];
std::uint16_t page_line_count;
std::uint16_t page_skip_count;
std::uint8_t page_column;
std::uint8_t page_word_len;
std::uint8_t page_center_flags;
bool page_changed;
bool page_glued;
bool page_redraw_all;
const PageHost* page_host;
std::uint8_t page_row;

namespace {

char page_word[PAGE_WORD_CHARS + 1];
bool page_preformatted;
bool page_held;                // the current row shows the last committed line
bool page_full;                // a screen of new lines is shown and more came
std::uint16_t page_new_lines;  // lines shown since page_start
char page_scratch[PAGE_COLUMNS];
std::uint8_t page_scrolls;  // since the last page_show: the screen moves its rows as many times
std::uint8_t page_row_shown;  // the current line's row at the last page_show: rows from it on changed

// Where the layout stood when page_save was called.
struct PageSaved {
  char word[PAGE_WORD_CHARS + 1];
  std::uint8_t word_len, column, center_flags;
  bool preformatted, glued;
  std::uint16_t field_orders;
};
PageSaved page_saved;

void page_fill(char* to, char c, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) to[i] = c;
}

void page_copy(char* to, const char* from, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) to[i] = from[i];
}

void page_scroll() {
  if (page_scrolls < PAGE_ROWS) ++page_scrolls;
  page_copy(page_area, page_area + PAGE_COLUMNS, (PAGE_ROWS - 1) * PAGE_COLUMNS);
  page_fill(page_line(), ' ', PAGE_COLUMNS);
  page_widgets_scrolled();
}

// Half the line's trailing blanks go in front of it.
void page_center_line() {
  char* line = page_line();
  std::uint8_t blanks = 0;
  while (blanks < PAGE_COLUMNS && (line[PAGE_COLUMNS - 1 - blanks] == ' ' || line[PAGE_COLUMNS - 1 - blanks] == 0))
    ++blanks;
  const std::uint8_t widgets_end = page_line_widgets_end();
  if (blanks > PAGE_COLUMNS - widgets_end) blanks = static_cast<std::uint8_t>(PAGE_COLUMNS - widgets_end);
  const auto pad = static_cast<std::uint8_t>(blanks / 2);
  if (pad == 0) return;
  page_copy(page_scratch, line, PAGE_COLUMNS - pad);
  page_fill(line, ' ', pad);
  page_copy(line + pad, page_scratch, PAGE_COLUMNS - pad);
  page_widgets_shifted(pad);
}

// A space inside `pre` that follows no word still takes its cell.
void page_keep_space() {
  if (page_column >= PAGE_COLUMNS) {
    page_commit_line();
    page_column = 0;
  }
  ++page_column;
}

}  // namespace

std::uint8_t page_next_row() {
  return page_held && page_row < PAGE_ROWS - 1 ? static_cast<std::uint8_t>(page_row + 1) : page_row;
}

bool page_take_line() {
  if (page_full) return false;
  if (!page_held) return true;
  if (page_new_lines >= PAGE_ROWS) {
    page_full = true;
    return false;
  }
  page_held = false;
  if (page_row < PAGE_ROWS - 1)
    ++page_row;  // a page starts at the area's top: the rows below fill first
  else
    page_scroll();
  return true;
}

void page_commit_line() {
  page_glued = false;
  if (page_skip_count > 0) {
    --page_skip_count;  // neither shown nor counted
    return;
  }
  if (!page_take_line()) return;
  page_link_line_end();
  if (page_center_flags & PAGE_CENTER) page_center_line();
  cs_from_ascii(page_line(), PAGE_COLUMNS);
  ++page_line_count;
  ++page_new_lines;
  page_held = true;
  page_changed = true;
}

void page_word_end(char c) {
  if (page_word_len == 0) {
    if (c == '\n') {
      page_column = 0;
      page_commit_line();
    } else if (page_preformatted) {
      page_keep_space();
    } else if (page_glued) {
      ++page_column;  // the space after a word that ended at a tag
    }
    page_glued = false;
    return;
  }
  page_place_word(false);
  if (c == '\n') {
    page_column = 0;
    page_commit_line();
  }
}

void page_place_word(bool glued) {
  if (page_word_len == 0) return;
  if (page_column + page_word_len > PAGE_COLUMNS) {
    page_commit_line();
    page_column = 0;
  }
  if (page_skip_count == 0 && page_take_line()) {
    char* at = page_line() + page_column;
    page_copy(at, page_word, page_word_len);
    if (!glued && page_column + page_word_len < PAGE_COLUMNS) at[page_word_len] = ' ';
    page_changed = true;
    page_link_cells(page_column, static_cast<std::uint8_t>(page_column + page_word_len));
  }
  page_column = static_cast<std::uint8_t>(page_column + page_word_len + (glued ? 0 : 1));
  page_word_len = 0;
  page_glued = glued;
}

void page_put_char(char c) {
  if (c == 0 || page_full) return;
  if (c == ' ' || c == '\n') {
    page_word_end(c);
    return;
  }
  // A word longer than the line goes on in the next one: nothing of it is lost.
  if (page_word_len == PAGE_WORD_CHARS) page_place_word(true);
  page_word[page_word_len++] = c;
}

void page_set_center(std::uint8_t flags) {
  const auto bits = static_cast<std::uint8_t>(flags & ~PAGE_CENTER_OFF);
  if (flags & PAGE_CENTER_OFF)
    page_center_flags = static_cast<std::uint8_t>(page_center_flags & ~bits);
  else
    page_center_flags = static_cast<std::uint8_t>(page_center_flags | bits);
}

void page_set_preformatted(bool on) { page_preformatted = on; }

std::uint8_t page_text_column() { return static_cast<std::uint8_t>(page_column + page_word_len); }

void page_init(const PageHost* host) { page_host = host; }

namespace {

// The page area emptied; its forms and their kept fields are left to the caller.
void page_clear_area() {
  gui_window_clear(page_host->window);
  page_host->add_fixed_widgets();
  page_host->status_after_links();  // the links are gone, and the focus is off them
  page_widget_count = 0;
  page_item_count = 0;
  page_link_reset();
  page_arena_reset();
  // Spaces rather than zeros: the first line centres like every other.
  page_fill(page_area, ' ', PAGE_AREA_SIZE - 1);
  page_area[PAGE_AREA_SIZE - 1] = 0;
  page_held = false;
  page_row = page_row_shown = 0;
  page_changed = page_redraw_all = true;
}

}  // namespace

void page_clear() {
  page_clear_area();
  page_forget_forms();
}

void page_reset() {
  page_fill(page_area, 0, PAGE_AREA_SIZE);
  for (GuiWidget& widget : page_widgets) widget = GuiWidget{};
  for (PageItem& item : page_items) item = PageItem{};
  page_widget_count = 0;
  page_item_count = 0;
  page_arena_reset();
  page_line_count = page_skip_count = 0;
  page_column = page_word_len = page_center_flags = 0;
  page_word[0] = 0;
  page_preformatted = page_held = page_full = page_glued = false;
  page_link_reset();
  page_select_reset();
  page_new_lines = 0;
  page_changed = page_redraw_all = false;
  page_scrolls = 0;
  page_row = page_row_shown = 0;
  page_forget_forms();
}

void page_start() {
  page_word_len = 0;
  page_column = 0;
  page_glued = false;
  page_link_reset();
  page_select_reset();
  page_set_base(nullptr);
  page_skip_count = page_line_count;
  // The response is laid out from the document's start: its fields take the
  // numbers they had, and so find what is kept of them.
  page_set_field_orders(0);
  page_center_flags = 0;
  page_preformatted = false;
  page_new_lines = 0;
  page_full = false;
  if (!page_held) {
    page_fill(page_line(), ' ', PAGE_COLUMNS);
    page_drop_line_widgets();
    page_changed = true;
  }
}

void page_finish() {
  page_link_end();
  page_forms_end();  // a form left open ends with the page
  if (page_word_len > 0) page_word_end(' ');
  if (!page_held) cs_from_ascii(page_line(), PAGE_COLUMNS);
  page_changed = true;
  page_show();
}

// Only what changed is drawn: the rows that scrolled in and the current line,
// the rest moved up on the screen itself; the whole window when its widgets
// changed in other ways.
void page_show() {
  if (!page_changed) return;
  // Rows from the one the current line was in at the last show, moved up by
  // the scrolls since, down to the area's end.
  const std::uint8_t first = page_row_shown > page_scrolls ? static_cast<std::uint8_t>(page_row_shown - page_scrolls) : 0;
  if (page_redraw_all || page_scrolls >= PAGE_ROWS)
    gui_window_redraw(page_host->window);
  else
    gui_window_scroll(page_host->window, PAGE_TOP_ROW, PAGE_ROWS, page_scrolls,
                      static_cast<std::uint8_t>(PAGE_ROWS - first));
  page_changed = page_redraw_all = false;
  page_scrolls = 0;
  page_row_shown = page_row;
}

bool page_is_full() { return page_full; }

void page_save() {
  page_copy(page_saved.word, page_word, page_word_len);
  page_saved.word_len = page_word_len;
  page_saved.column = page_column;
  page_saved.center_flags = page_center_flags;
  page_saved.preformatted = page_preformatted;
  page_saved.glued = page_glued;
  page_saved.field_orders = page_field_orders_given();
  page_link_save();
  page_select_save();
  page_forms_save();
}

void page_restore(std::uint16_t lines_again) {
  page_copy(page_word, page_saved.word, page_saved.word_len);
  page_word_len = page_saved.word_len;
  page_column = page_saved.column;
  page_center_flags = page_saved.center_flags;
  page_preformatted = page_saved.preformatted;
  page_glued = page_saved.glued;
  page_set_field_orders(page_saved.field_orders);
  page_link_restore(lines_again);
  page_select_restore();
  page_forms_restore();
  page_full = false;
  page_new_lines = 0;
}

void page_mark(PageMark* mark) {
  page_copy(mark->word, page_word, page_word_len);
  mark->word_len = page_word_len;
  mark->column = page_column;
  mark->center_flags = page_center_flags;
  mark->preformatted = page_preformatted;
  mark->glued = page_glued;
  mark->field_orders = page_field_orders_given();
  mark->form_open = page_current_form();
  const char* link = page_open_link_address();
  mark->link_open = link != nullptr;
  mark->link_address[0] = 0;
  if (link != nullptr) text_copy(mark->link_address, link, PAGE_ADDRESS_SIZE);
  text_copy(mark->base, page_base_href(), PAGE_ADDRESS_SIZE);
}

void page_resume(const PageMark* mark, std::uint16_t first_line, std::uint16_t unseen, bool same_page) {
  if (same_page) {
    // The forms read so far and what the user typed into their fields stay:
    // the fields laid out again find their values by their order, and a form
    // begun above the mark is still the one its fields belong to.
    page_items_keep();
    page_clear_area();
  } else {
    page_clear();
  }
  page_start();
  page_select_reset();
  // The base first: the open link's address was resolved against it already.
  page_set_base(mark->base[0] != 0 ? mark->base : nullptr);
  if (mark->link_open) page_link_begin(mark->link_address);
  page_copy(page_word, mark->word, mark->word_len);
  page_word_len = mark->word_len;
  page_column = mark->column;
  page_center_flags = mark->center_flags;
  page_preformatted = mark->preformatted;
  page_glued = mark->glued;
  page_set_field_orders(mark->field_orders);
  page_set_form_open(same_page ? mark->form_open : 0);
  page_line_count = first_line;
  page_skip_count = unseen;
}
