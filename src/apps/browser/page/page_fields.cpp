// The form widgets a page places, and what Enter does on each: buttons,
// text entries and password entries, text areas, checkboxes, radio buttons
// and selects. Each keeps its value in the arena (see PageItem).
#include "apps/browser/page/page_parts.h"
#include "kernel/text.h"
#include "gui/gui.h"
#include "gui/text.h"

namespace {

constexpr std::uint16_t PAGE_SELECT_BYTES = 256;
constexpr const char* PAGE_CHECK_DEFAULT = "on";

// The select being read: its name and options ("value", NUL, "text", NUL).
char page_select_name[PAGE_INPUT_NAME_SIZE];
char page_select_options[PAGE_SELECT_BYTES];
std::uint16_t page_select_used;
std::uint8_t page_select_count;
std::uint8_t page_select_chosen;
std::uint8_t page_select_width;
bool page_select_open;

// The select being collected where reading last paused (page_select_save).
struct PageSelectSaved {
  char name[PAGE_INPUT_NAME_SIZE];
  char options[PAGE_SELECT_BYTES];
  std::uint16_t used;
  std::uint8_t count, chosen, width;
  bool open;
};
PageSelectSaved page_select_saved;

std::uint16_t page_size_of(const char* text) { return text_length(text); }

void page_put_text(char* at, const char* text) {
  std::uint16_t i = 0;
  for (; text[i] != 0; ++i) at[i] = text[i];
  at[i] = 0;
}

// The item's form and its place among the page's fields.
void page_field_made(PageItem* item, std::uint8_t kind, std::uint16_t order) {
  item->kind = kind;
  item->order = order;
  item->form = page_current_form();
}

// A select's option `k`: its value, and its text after it.
const char* page_option(const PageItem* item, std::uint8_t k) {
  const char* at = page_value(item) + page_select_shown_size(item);
  for (std::uint8_t i = 0; i < k; ++i) {
    at += page_size_of(at) + 1;
    at += page_size_of(at) + 1;
  }
  return at;
}

// The shown text of a select: the chosen option's, padded to the widget's width.
void page_show_option(PageItem* item) {
  const std::uint16_t width = page_select_shown_size(item) - 1;
  const char* option = page_option(item, item->state);
  const char* text = option + page_size_of(option) + 1;
  char* shown = page_value(item);
  std::uint16_t i = 0;
  for (; i < width && text[i] != 0; ++i) shown[i] = text[i];
  for (; i < width; ++i) shown[i] = ' ';
  shown[width] = 0;
}

void page_show_check(PageItem* item) {
  char* mark = page_value(item);
  mark[0] = item->state ? (item->kind == PAGE_ITEM_RADIO ? '*' : 'x') : ' ';
  mark[1] = 0;
}

void page_redraw_item(const PageItem* item) {
  if (GuiWidget* widget = page_widget_of(item)) gui_widget_redraw(widget);
}

// A radio button is chosen: the others of its group are not, on this screen or any other.
void page_choose_radio(PageItem* chosen) {
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    PageItem& other = page_items[i];
    if (&other == chosen || other.kind != PAGE_ITEM_RADIO || other.form != chosen->form || !other.state) continue;
    if (!text_same(page_input_name(&other), page_input_name(chosen))) continue;
    other.state = 0;
    page_show_check(&other);
    page_redraw_item(&other);
  }
  page_fields_uncheck(chosen->form, page_input_name(chosen), chosen->order);
  chosen->state = 1;
  page_field_update(chosen->order, 1, nullptr);
  page_show_check(chosen);
}

// The focus goes to the form's next field on the screen after `entry`, or
// on to the next widget when the screen shows none.
void page_focus_next_field(const PageItem* entry) {
  GuiWindow* window = page_host->window;
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    const PageItem& next = page_items[i];
    if (next.form != entry->form || next.order <= entry->order) continue;
    GuiWidget* widget = page_widget_of(&next);
    if (widget == nullptr) continue;
    if (window->focused != nullptr) gui_queue_widget(window->focused);
    window->focused = widget;
    gui_queue_widget(widget);
    return;
  }
  if (gui_current_window() == window) gui_focus_move(GUI_DIR_DOWN);
}

// Enter in a one-line text entry: in a form with text entries after it the
// focus moves to the next field (a user name's Enter goes on to the
// password); in its last one the form is sent, with its first button.
void page_entry_enter(PageItem* entry) {
  std::uint16_t n = 0;
  const PageFieldView* fields = page_fields_of_form(entry->form, &n);
  for (std::uint16_t i = 0; i < n; ++i)
    if (fields[i].kind == PAGE_ITEM_ENTRY && fields[i].order > entry->order) return page_focus_next_field(entry);
  page_submit_from_entry(entry);
}

// Text the user typed into a text area, kept with CRLF line breaks, put back
// into its rows with LF ones.
char page_textarea_fill[PAGE_SENT_VALUE_SIZE];

const char* page_textarea_unsent(const char* sent) {
  std::uint16_t n = 0;
  for (const char* c = sent; *c != 0 && n + 1 < PAGE_SENT_VALUE_SIZE; ++c)
    if (*c != '\r') page_textarea_fill[n++] = *c;
  page_textarea_fill[n] = 0;
  return page_textarea_fill;
}

// A text area's text as it would be sent when no widget has shown it yet.
const char* page_textarea_sent(const char* text) {
  std::uint16_t n = 0;
  for (const char* c = text; *c != 0 && n + 2 < PAGE_SENT_VALUE_SIZE; ++c) {
    if (*c == '\n') page_textarea_fill[n++] = '\r';
    page_textarea_fill[n++] = *c;
  }
  page_textarea_fill[n] = 0;
  return page_textarea_fill;
}

// How much of a label goes in one button: all of it when it fits, else up
// to its last space that does, else as much as fits.
std::uint8_t page_label_piece(const char* label) {
  const std::uint16_t n = page_size_of(label);
  if (n <= PAGE_FORM_CHARS) return static_cast<std::uint8_t>(n);
  std::uint8_t cut = PAGE_FORM_CHARS;
  while (cut > 0 && label[cut] != ' ') --cut;
  return cut > 0 ? cut : PAGE_FORM_CHARS;
}

// A button: its label shown, over as many lines as it needs (one widget a
// line, one item), its value sent. The item is made with the first line
// that is shown: when Down or Page Up skips the lines before, the label's
// first lines may be among them, and the rest still shows.
PageItem* page_add_button(const char* label, const char* input_name, const char* value, std::uint8_t kind) {
  if (label == nullptr || label[0] == 0) label = value;
  const std::uint16_t order = page_next_field_order();
  page_field_keep(order, kind, 0, input_name, value, static_cast<std::uint16_t>(page_size_of(value) + 1));
  const std::uint16_t label_size = page_size_of(label);
  const auto value_size = static_cast<std::uint16_t>(label_size + 1 + page_size_of(value) + 1);
  PageItem* item = nullptr;
  for (std::uint16_t at = 0; at == 0 || at < label_size;) {
    if (at > 0) {
      while (label[at] == ' ') ++at;
      if (at == label_size) break;
    }
    const std::uint8_t n = page_label_piece(label + at);
    PageItem* made = page_add_form_widget(GUI_BUTTON, n, input_name, item == nullptr ? value_size : 0, item, at);
    if (made != nullptr && item == nullptr) {
      page_field_made(made, kind, order);
      page_put_text(page_value(made), label);
      page_put_text(page_value(made) + label_size + 1, value);
    }
    if (made != nullptr) {
      item = made;
    } else if (item != nullptr || page_is_full()) {
      break;  // no room for this line: the lines after it would belong to nothing
    }
    if (n == 0) break;  // an empty label takes one line
    at = static_cast<std::uint16_t>(at + n);
  }
  return item;
}

}  // namespace

std::uint16_t page_select_shown_size(const PageItem* item) {
  return static_cast<std::uint16_t>(text_length(page_value(item)) + 1);
}

const char* page_sent_value(const PageItem* item) {
  switch (item->kind) {
    case PAGE_ITEM_SUBMIT:
    case PAGE_ITEM_CHECKBOX:
    case PAGE_ITEM_RADIO:
      return page_value(item) + page_select_shown_size(item);  // after the label, or the mark
    case PAGE_ITEM_SELECT:
      return item->options > 0 ? page_option(item, item->state) : nullptr;
    default:
      return page_value(item);
  }
}

void page_add_submit(const char* label, const char* input_name, const char* value) {
  page_add_button(label, input_name, value, PAGE_ITEM_SUBMIT);
}

void page_add_image_button(const char* label, const char* input_name) {
  page_add_button(label, input_name, "", PAGE_ITEM_IMAGE);
}

void page_add_text_entry(const char* value, std::uint8_t size, const char* input_name, bool password) {
  const std::uint16_t order = page_next_field_order();
  page_field_keep(order, PAGE_ITEM_ENTRY, 0, input_name, value, PAGE_VALUE_SIZE);
  PageItem* item = page_add_form_widget(GUI_TEXTENTRY, size, input_name, PAGE_VALUE_SIZE);
  if (item == nullptr) return;
  page_field_made(item, PAGE_ITEM_ENTRY, order);
  const char* kept = page_field_value(order);  // what was typed before it scrolled away
  text_copy(page_value(item), kept != nullptr ? kept : value, PAGE_VALUE_SIZE);
  GuiWidget* widget = page_widget_of(item);
  widget->keys = gui_entry_leave_key;  // Up, Down and Tab leave it
  widget->h = 1;
  widget->len = PAGE_FORM_CHARS;
  // A pre-filled entry is edited at its end.
  widget->xpos = static_cast<std::uint8_t>(text_length(page_value(item), PAGE_FORM_CHARS));
  if (password) widget->mask = PAGE_PASSWORD_MASK;
}

void page_add_textarea(const char* text, std::uint8_t rows, std::uint8_t columns, const char* input_name) {
  const std::uint16_t order = page_next_field_order();
  const bool known = page_field_known(order);
  page_field_keep(order, PAGE_ITEM_TEXTAREA, 0, input_name, page_textarea_sent(text), PAGE_SENT_VALUE_SIZE);
  if (known) text = page_textarea_unsent(page_field_value(order));
  if (rows < 1) rows = 1;
  if (rows > PAGE_TEXTAREA_ROWS) rows = PAGE_TEXTAREA_ROWS;
  if (columns < 1 || columns > PAGE_FORM_CHARS) columns = PAGE_FORM_CHARS;
  // The rows above the current line are blank lines of their own.
  if (page_word_len > 0 || page_column > 0) page_word_end('\n');
  for (std::uint8_t i = 1; i < rows; ++i) page_word_end('\n');
  // A screen laid out again may begin inside the text area: its first rows
  // went unseen above the area's top. It is left out, as a text area whose
  // top scrolled away is; its field keeps its value.
  if (page_next_row() < rows - 1) return;
  const auto size = static_cast<std::uint16_t>(rows * columns + 1);
  PageItem* item = page_add_form_widget(GUI_TEXTENTRY, columns, input_name, size);
  if (item == nullptr) return;
  page_field_made(item, PAGE_ITEM_TEXTAREA, order);
  GuiWidget* widget = page_widget_of(item);
  char* cells = page_value(item);
  for (std::uint16_t i = 0; i < size; ++i) cells[i] = 0;
  std::uint8_t row = 0, column = 0;
  for (const char* c = text; *c != 0 && row < rows; ++c) {
    if (*c == '\n' || column == columns) {
      // A line longer than a row goes on in the next: it is sent as one line,
      // with the space it was cut after (which the sender trims off the row).
      if (*c != '\n') {
        const bool after_space = cells[row * columns + columns - 1] == ' ';
        gui_row_end_set(widget, row, after_space ? GUI_ROW_WRAP_SPACE : GUI_ROW_WRAP);
      }
      ++row, column = 0;
      if (*c == '\n') continue;
      if (row == rows) break;
    }
    cells[row * columns + column++] = *c;
  }
  widget->y = static_cast<std::uint8_t>(widget->y - (rows - 1));
  widget->h = rows;
  widget->len = columns;
  widget->keys = gui_entry_leave_key;  // Up, Down and Tab leave it
  page_field_update(order, 0, page_textarea_text(item));  // as its rows send it
}

void page_add_check(const char* value, const char* input_name, bool checked, bool radio) {
  const std::uint16_t order = page_next_field_order();
  if (value == nullptr || value[0] == 0) value = PAGE_CHECK_DEFAULT;
  const bool known = page_field_known(order);
  const std::uint8_t kind = radio ? PAGE_ITEM_RADIO : PAGE_ITEM_CHECKBOX;
  // A button past a full screen is not kept (it comes again when reading
  // goes on), and unchecks nothing until it is.
  if (!known && page_field_keep(order, kind, checked ? 1 : 0, input_name, value,
                                 static_cast<std::uint16_t>(page_size_of(value) + 1)) &&
      page_field_known(order) && radio && checked) {
    // The last button of a group marked checked is the chosen one, shown or not.
    char name[PAGE_INPUT_NAME_SIZE];
    text_copy(name, input_name != nullptr ? input_name : "", PAGE_INPUT_NAME_SIZE);
    page_fields_uncheck(page_current_form(), name, order);
  }
  if (page_field_known(order)) checked = page_field_state(order) != 0;
  PageItem* item = page_add_form_widget(GUI_BUTTON, 1, input_name, static_cast<std::uint16_t>(2 + page_size_of(value) + 1));
  if (item == nullptr) return;
  page_field_made(item, kind, order);
  page_put_text(page_value(item) + 2, value);
  if (radio) page_widget_of(item)->mask = GUI_BUTTON_ROUND;
  if (radio && checked && !known)
    page_choose_radio(item);
  else
    item->state = checked ? 1 : 0;
  page_show_check(item);
}

void page_select_reset() { page_select_open = false; }

void page_select_save() {
  PageSelectSaved& s = page_select_saved;
  s.open = page_select_open;
  if (!s.open) return;  // nothing else means anything then
  for (std::uint8_t i = 0; i < PAGE_INPUT_NAME_SIZE; ++i) s.name[i] = page_select_name[i];
  for (std::uint16_t i = 0; i < page_select_used; ++i) s.options[i] = page_select_options[i];
  s.used = page_select_used;
  s.count = page_select_count;
  s.chosen = page_select_chosen;
  s.width = page_select_width;
}

void page_select_restore() {
  const PageSelectSaved& s = page_select_saved;
  page_select_open = s.open;
  if (!s.open) return;
  for (std::uint8_t i = 0; i < PAGE_INPUT_NAME_SIZE; ++i) page_select_name[i] = s.name[i];
  for (std::uint16_t i = 0; i < s.used; ++i) page_select_options[i] = s.options[i];
  page_select_used = s.used;
  page_select_count = s.count;
  page_select_chosen = s.chosen;
  page_select_width = s.width;
}

void page_select_begin(const char* input_name) {
  text_copy(page_select_name, input_name, PAGE_INPUT_NAME_SIZE);
  page_select_used = 0;
  page_select_count = page_select_chosen = page_select_width = 0;
  page_select_open = true;
}

void page_select_option(const char* value, const char* text, bool selected) {
  if (!page_select_open || page_select_count == PAGE_OPTIONS) return;
  const std::uint16_t value_size = page_size_of(value), text_size = page_size_of(text);
  if (page_select_used + value_size + text_size + 2 > PAGE_SELECT_BYTES) return;
  page_put_text(page_select_options + page_select_used, value);
  page_select_used = static_cast<std::uint16_t>(page_select_used + value_size + 1);
  page_put_text(page_select_options + page_select_used, text);
  page_select_used = static_cast<std::uint16_t>(page_select_used + text_size + 1);
  if (selected) page_select_chosen = page_select_count;
  const auto width = static_cast<std::uint8_t>(text_size < PAGE_FORM_CHARS ? text_size : PAGE_FORM_CHARS);
  if (width > page_select_width) page_select_width = width;
  ++page_select_count;
}

void page_select_end() {
  if (!page_select_open) return;
  page_select_open = false;
  const std::uint16_t order = page_next_field_order();
  if (page_select_count == 0) return;
  // Its value's room: the longest option value.
  std::uint16_t longest = 0;
  for (std::uint16_t at = 0; at < page_select_used;) {
    const std::uint16_t n = page_size_of(page_select_options + at);
    if (n > longest) longest = n;
    at = static_cast<std::uint16_t>(at + n + 1);
    at = static_cast<std::uint16_t>(at + page_size_of(page_select_options + at) + 1);
  }
  const char* chosen_value = page_select_options;
  for (std::uint8_t k = 0; k < page_select_chosen; ++k) {
    chosen_value += page_size_of(chosen_value) + 1;
    chosen_value += page_size_of(chosen_value) + 1;
  }
  page_field_keep(order, PAGE_ITEM_SELECT, page_select_chosen, page_select_name, chosen_value,
                  static_cast<std::uint16_t>(longest + 1));
  const std::uint8_t width = page_select_width > 0 ? page_select_width : 1;
  PageItem* item =
      page_add_form_widget(GUI_BUTTON, width, page_select_name, static_cast<std::uint16_t>(width + 1 + page_select_used));
  if (item == nullptr) return;
  page_field_made(item, PAGE_ITEM_SELECT, order);
  item->options = page_select_count;
  item->state = page_field_known(order) ? page_field_state(order) : page_select_chosen;
  if (item->state >= item->options) item->state = 0;
  char* value = page_value(item);
  for (std::uint8_t i = 0; i < width; ++i) value[i] = ' ';  // the shown text's size is the width
  value[width] = 0;
  for (std::uint16_t i = 0; i < page_select_used; ++i) value[width + 1 + i] = page_select_options[i];
  page_show_option(item);
}

const char* page_option_text(const PageItem* item, std::uint8_t k) {
  if (item->kind != PAGE_ITEM_SELECT || k >= item->options) return "";
  const char* option = page_option(item, k);
  return option + page_size_of(option) + 1;
}

void page_select_choose(PageItem* item, std::uint8_t k) {
  if (item->kind != PAGE_ITEM_SELECT || k >= item->options) return;
  item->state = k;
  page_show_option(item);
  page_field_update(item->order, k, page_sent_value(item));
  page_redraw_item(item);
}

PageItem* page_item_at(std::uint16_t order) {
  for (std::uint8_t i = 0; i < page_item_count; ++i)
    if (page_items[i].order == order) return &page_items[i];
  return nullptr;
}

void page_items_keep() {
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    const PageItem* item = &page_items[i];
    switch (item->kind) {
      case PAGE_ITEM_ENTRY:
      case PAGE_ITEM_SELECT:
        page_field_update(item->order, item->state, page_sent_value(item));
        break;
      case PAGE_ITEM_TEXTAREA:
        if (page_widget_of(item) != nullptr) page_field_update(item->order, 0, page_textarea_text(item));
        break;
      case PAGE_ITEM_CHECKBOX:
      case PAGE_ITEM_RADIO:
        page_field_update(item->order, item->state, nullptr);
        break;
      default:
        break;
    }
  }
}

void page_activate(PageItem* item) {
  if (item == nullptr) return;
  switch (item->kind) {
    case PAGE_ITEM_CHECKBOX:
      item->state = item->state ? 0 : 1;
      page_field_update(item->order, item->state, nullptr);
      page_show_check(item);
      break;
    case PAGE_ITEM_RADIO:
      page_choose_radio(item);
      break;
    case PAGE_ITEM_SELECT:
      if (page_host->choose_option != nullptr) return page_host->choose_option(item);  // a list to choose from
      page_select_choose(item, static_cast<std::uint8_t>((item->state + 1) % item->options));
      return;
    case PAGE_ITEM_ENTRY:
      page_entry_enter(item);
      return;
    case PAGE_ITEM_SUBMIT:
    case PAGE_ITEM_IMAGE:
      page_submit_form(item);
      return;
    default:
      return;
  }
  page_redraw_item(item);
}
