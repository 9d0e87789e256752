// Links, buttons and text entries over the page text: placing them in the
// current line, moving them with the text, and keeping the window's widget
// list in step with the slots.
//
// A link's text is its cells in the page area and moves with them; a button
// or an entry shows its item's value, so nothing the toolkit edits lies in
// the page area.
#include "apps/browser/browser.h"
#include "apps/browser/page_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"

namespace {

void page_point_at_item(std::uint8_t slot) {
  GuiWidget& widget = page_widgets[slot];
  if (widget.type == GUI_HYPERLINK)
    widget.url = page_items[slot].address;
  else
    widget.text = page_items[slot].field.value;
}

// The cells of a widget in the current line: the text, with a blank on each
// side for the brackets of a form widget and a space after it.
void page_write_cells(const char* text, std::uint8_t n, std::uint8_t indent) {
  char* at = page_line() + page_column;
  const std::uint8_t shown = page_length(text, n);
  for (std::uint8_t i = 0; i < indent; ++i) at[i] = ' ';
  for (std::uint8_t i = 0; i < n; ++i) at[indent + i] = i < shown ? text[i] : ' ';
  const auto end = static_cast<std::uint8_t>(page_column + 2 * indent + n);
  if (indent) at[indent + n] = ' ';
  if (end < PAGE_COLUMNS) page_line()[end] = ' ';
}

// The next slot as a widget of `type` in the current line; null when all are taken.
PageItem* page_new_widget(const char* text, std::uint8_t n, std::uint8_t type) {
  if (page_widget_count == PAGE_WIDGETS) return nullptr;
  const std::uint8_t slot = page_widget_count++;
  GuiWidget& widget = page_widgets[slot];
  widget = GuiWidget{};
  widget.type = type;
  widget.x = static_cast<std::uint8_t>(page_column);
  widget.y = PAGE_LINE_ROW;
  widget.w = n;
  PageItem& item = page_items[slot];
  if (type == GUI_HYPERLINK) {
    widget.text = page_line() + page_column;
    item.address[0] = 0;
  } else {
    item.field = PageField{};
    text_copy(item.field.value, text, PAGE_VALUE_SIZE);
    if (type == GUI_TEXTENTRY) {
      widget.h = 1;
      widget.len = PAGE_FORM_CHARS;
    }
  }
  page_point_at_item(slot);
  gui_widget_add(&browser_window, &widget);
  return &item;
}

// Places a widget of n cells (plus 2 × indent for brackets) at the column,
// after the word still pending, on a new line when it does not fit.
PageItem* page_add_widget(const char* text, std::uint8_t n, std::uint8_t type, std::uint8_t indent) {
  if (page_is_full() || n + indent == 0) return nullptr;
  if (page_word_len > 0) page_word_end(' ');
  const auto limit = static_cast<std::uint8_t>(PAGE_COLUMNS - (2 * indent + 1));
  if (n > limit) n = limit;
  if (page_column > 0 && page_column + n > limit) page_word_end('\n');
  PageItem* item = nullptr;
  if (page_skip_count == 0 && page_take_line()) {
    page_write_cells(text, n, indent);
    page_changed = true;
    item = page_new_widget(text, n, type);
  }
  page_column = static_cast<std::uint8_t>(page_column + 2 * indent + n + 1);
  if (page_column >= PAGE_COLUMNS) {
    page_commit_line();
    page_column = 0;
  }
  return item;
}

void page_fill_field(PageItem* item, std::uint8_t kind, const char* input_name, const char* form_name,
                     const char* action) {
  const std::uint16_t order = page_next_field_order();
  if (item == nullptr) return;
  PageField& field = item->field;
  field.order = order;
  field.kind = kind;
  text_copy(field.input_name, input_name, PAGE_INPUT_NAME_SIZE);
  text_copy(field.form.name, form_name, PAGE_FORM_NAME_SIZE);
  text_copy(field.form.action, action, PAGE_ACTION_SIZE);
}

std::uint8_t page_slot_of(const GuiWidget* widget) {
  for (std::uint8_t i = 0; i < page_widget_count; ++i)
    if (widget == &page_widgets[i]) return i;
  return PAGE_WIDGETS;
}

}  // namespace

void page_add_link(const char* text, const char* address) {
  PageItem* item = page_add_widget(text, page_length(text, PAGE_COLUMNS), GUI_HYPERLINK, 0);
  if (item && page_length(address, PAGE_ADDRESS_SIZE) < PAGE_ADDRESS_SIZE)
    text_copy(item->address, address, PAGE_ADDRESS_SIZE);
}

void page_add_submit(const char* label, const char* input_name, const char* form_name, const char* action) {
  PageItem* item = page_add_widget(label, page_length(label, PAGE_COLUMNS), GUI_BUTTON, 1);
  page_fill_field(item, PAGE_ITEM_SUBMIT, input_name, form_name, action);
}

void page_add_text_entry(const char* value, std::uint8_t size, const char* input_name, const char* form_name,
                         const char* action) {
  PageItem* item = page_add_widget(value, size, GUI_TEXTENTRY, 1);
  page_fill_field(item, PAGE_ITEM_ENTRY, input_name, form_name, action);
}

PageItem* page_item_of(const GuiWidget* widget) {
  const std::uint8_t slot = page_slot_of(widget);
  return slot < PAGE_WIDGETS ? &page_items[slot] : nullptr;
}

void page_rebuild_window(GuiWidget* focus) {
  const char* status = browser_status();
  const std::uint8_t count = page_widget_count;
  gui_window_clear(&browser_window);
  browser_add_fixed_widgets();
  page_widget_count = count;
  for (std::uint8_t i = 0; i < count; ++i) gui_widget_add(&browser_window, &page_widgets[i]);
  if (focus) browser_window.focused = focus;
  browser_set_status(status);
}

void page_widgets_scrolled() {
  std::uint8_t gone = 0;
  while (gone < page_widget_count && page_widgets[gone].y == PAGE_TOP_ROW) ++gone;
  for (std::uint8_t i = gone; i < page_widget_count; ++i) {
    GuiWidget& widget = page_widgets[i];
    --widget.y;
    if (widget.type == GUI_HYPERLINK) widget.text -= PAGE_COLUMNS;
  }
  if (gone == 0) return;
  GuiWidget* focus = browser_window.focused;
  const std::uint8_t focused_slot = page_slot_of(focus);
  if (focused_slot < PAGE_WIDGETS) focus = focused_slot < gone ? nullptr : &page_widgets[focused_slot - gone];
  const auto count = static_cast<std::uint8_t>(page_widget_count - gone);
  for (std::uint8_t i = 0; i < count; ++i) {
    page_widgets[i] = page_widgets[i + gone];
    page_items[i] = page_items[i + gone];
    page_point_at_item(i);
  }
  page_widget_count = count;
  page_rebuild_window(focus);
}

std::uint8_t page_line_widgets_end() {
  std::uint8_t end = 0;
  for (std::uint8_t i = page_widget_count; i > 0 && page_widgets[i - 1].y == PAGE_LINE_ROW; --i) {
    const GuiWidget& widget = page_widgets[i - 1];
    const auto right = static_cast<std::uint8_t>(widget.x + widget.w + (widget.type == GUI_HYPERLINK ? 0 : 2));
    if (right > end) end = right;
  }
  return end;
}

void page_widgets_shifted(std::uint8_t pad) {
  for (std::uint8_t i = page_widget_count; i > 0 && page_widgets[i - 1].y == PAGE_LINE_ROW; --i) {
    GuiWidget& widget = page_widgets[i - 1];
    widget.x = static_cast<std::uint8_t>(widget.x + pad);
    if (widget.type == GUI_HYPERLINK) widget.text += pad;
  }
}

void page_drop_line_widgets() {
  std::uint8_t count = page_widget_count;
  while (count > 0 && page_widgets[count - 1].y == PAGE_LINE_ROW) --count;
  if (count == page_widget_count) return;
  GuiWidget* focus = browser_window.focused;
  if (page_slot_of(focus) >= count && page_slot_of(focus) < PAGE_WIDGETS) focus = nullptr;
  page_widget_count = count;
  page_rebuild_window(focus);
}
