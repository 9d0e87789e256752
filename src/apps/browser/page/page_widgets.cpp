// Links, buttons, entries and the other form widgets over the page text:
// placing them in the current line, moving them with the text, and keeping
// the window's widget list in step with the slots.
//
// A link's text is its cells in the page area and moves with them; its
// address lies in the arena. A form widget shows its item's value, which lies
// in the arena too, so nothing the toolkit edits lies in the page area.
#include "apps/browser/page/page_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"

GuiWidget page_widgets[PAGE_WIDGETS];
std::uint16_t page_widget_count;
PageItem page_items[PAGE_FIELDS];
std::uint8_t page_item_count;

namespace {

constexpr std::uint8_t PAGE_NO_CELL = 0xFF;

// The open link: its address in the arena (null: none open, or no room for
// it) and the cells it took in the current line.
bool page_link_open;
char* page_link_address;
bool page_link_shown;  // a widget of it uses the address: the bytes are kept
std::uint8_t page_link_from = PAGE_NO_CELL;
std::uint8_t page_link_to;
std::uint16_t page_link_begins;  // links begun: tells whether the open one is still the same
bool page_numbering;            // "[12]" before each link
std::uint16_t page_link_number;  // links of the document begun so far

// The open link where reading last paused (page_link_save).
struct PageLinkSaved {
  bool open, shown;
  char* address;
  std::uint8_t from, to;
  std::uint16_t begins, number;
};
PageLinkSaved page_link_saved;

// The next slot, filled in as a widget of `type` at `x` in the current line;
// null when every slot is taken.
GuiWidget* page_new_slot(std::uint8_t type, std::uint8_t x, std::uint8_t w) {
  if (page_widget_count == PAGE_WIDGETS) return nullptr;
  const std::uint16_t slot = page_widget_count++;
  GuiWidget& widget = page_widgets[slot];
  widget = GuiWidget{};
  widget.type = type;
  widget.x = x;
  widget.y = page_line_y();
  widget.w = w;
  return &widget;
}

// The link's cells in the current line become a widget.
void page_link_widget() {
  if (page_link_from == PAGE_NO_CELL) return;
  const std::uint8_t from = page_link_from;
  page_link_from = PAGE_NO_CELL;
  if (page_link_address == nullptr) return;  // no room for its address: the text stays, as plain text
  GuiWidget* widget = page_new_slot(GUI_HYPERLINK, from, static_cast<std::uint8_t>(page_link_to - from));
  if (widget == nullptr) return;
  widget->text = page_line() + from;
  widget->url = page_link_address;
  page_link_shown = true;
  gui_widget_add(page_host->window, widget);
}

// The cells of a form widget in the current line: the text, with a blank on
// each side for its brackets and a space after it.
void page_write_cells(std::uint8_t n) {
  char* at = page_line() + page_column;
  for (std::uint8_t i = 0; i < n + 2; ++i) at[i] = ' ';
  const auto end = static_cast<std::uint8_t>(page_column + 2 + n);
  if (end < PAGE_COLUMNS) page_line()[end] = ' ';
}

}  // namespace

void page_link_begin(const char* address) {
  if (page_is_full()) return;  // a full page takes nothing more: reading pauses before this
  page_link_end();
  page_place_word(true);  // "(<a>x</a>)": the word before the link keeps to it
  ++page_link_number;
  if (page_numbering) {  // "[12]" just before the link's text, not part of it
    char digits[TEXT_DECIMAL_SIZE];
    text_decimal(page_link_number, 1, digits);
    page_put_char('[');
    for (const char* d = digits; *d != 0; ++d) page_put_char(*d);
    page_put_char(']');
    page_place_word(true);
  }
  page_link_open = true;
  page_link_shown = false;
  page_link_from = PAGE_NO_CELL;
  page_link_address = page_arena_put_address(address);
  ++page_link_begins;
}

void page_link_save() {
  page_link_saved = {page_link_open, page_link_shown, page_link_address, page_link_from, page_link_to,
                     page_link_begins, page_link_number};
}

void page_link_restore(std::uint16_t lines_again) {
  const PageLinkSaved& s = page_link_saved;
  const bool same = s.open && page_link_open && page_link_begins == s.begins;
  // The open link's address may have moved with the arena since: the live
  // pointer is right while it is the same link; a link closed since keeps
  // its saved pointer only when no line (and so no scroll) came between.
  char* address = same ? page_link_address : (lines_again == 0 ? s.address : nullptr);
  const bool shown = s.shown || (same && page_link_shown);
  page_link_open = s.open;
  page_link_number = s.number;
  page_link_address = s.open ? address : nullptr;
  page_link_to = s.to;
  // Cells in a line that is laid out again unseen are not the link's any more:
  // that line became its widget when it was shown.
  page_link_from = lines_again == 0 ? s.from : PAGE_NO_CELL;
  page_link_shown = shown || (lines_again > 0 && s.from != PAGE_NO_CELL);
}

void page_link_end() {
  if (!page_link_open || page_is_full()) return;
  page_place_word(true);  // "<a>x</a>,": no space comes between the link and what follows it
  page_link_widget();
  page_link_open = false;
  if (page_link_address != nullptr && !page_link_shown) page_arena_take_back(page_link_address);
  page_link_address = nullptr;
}

void page_link_cells(std::uint8_t from, std::uint8_t to) {
  if (!page_link_open) return;
  if (page_link_from == PAGE_NO_CELL) page_link_from = from;
  page_link_to = to;
}

void page_link_line_end() { page_link_widget(); }

void page_link_reset() {
  page_link_number = 0;  // the document is laid out from its start
  page_link_open = page_link_shown = false;
  page_link_address = nullptr;
  page_link_from = PAGE_NO_CELL;
}

void page_add_link(const char* text, const char* address) {
  page_link_begin(address);
  for (const char* c = text; *c != 0; ++c) page_put_char(*c);
  page_link_end();
}

char* page_open_link_address() { return page_link_address; }
void page_move_open_link(char* moved) { page_link_address = moved; }

PageItem* page_add_form_widget(std::uint8_t type, std::uint8_t n, const char* input_name, std::uint16_t value_size,
                               const PageItem* more_of, std::uint16_t text_at) {
  // An item moves when the widgets before it scroll away: it is found again by its place.
  const std::uint16_t more_order = more_of != nullptr ? more_of->order : 0;
  if (page_is_full()) return nullptr;
  if (page_widget_count == 0) page_item_count = 0;  // the window was built afresh
  if (page_word_len > 0) page_word_end(' ');
  constexpr auto limit = static_cast<std::uint8_t>(PAGE_COLUMNS - 3);
  if (n > limit) n = limit;
  if (page_column > 0 && page_column + n > limit) page_word_end('\n');
  PageItem* item = nullptr;
  if (page_skip_count == 0 && page_take_line()) {
    page_write_cells(n);
    page_changed = true;
    const bool fresh = more_of == nullptr;
    PageItem* earlier = nullptr;
    for (std::uint8_t i = 0; !fresh && i < page_item_count; ++i)
      if (page_items[i].order == more_order) earlier = &page_items[i];
    // A fresh item's bytes: its value, then its input name.
    const auto name_size = static_cast<std::uint8_t>(text_length(input_name, PAGE_INPUT_NAME_SIZE - 1) + 1);
    const auto bytes = static_cast<std::uint16_t>(value_size + name_size);
    char* value = fresh ? (page_item_count < PAGE_FIELDS ? page_arena_take(bytes) : nullptr)
                        : (earlier != nullptr ? page_value(earlier) : nullptr);
    GuiWidget* widget = value != nullptr ? page_new_slot(type, page_column, n) : nullptr;
    if (widget != nullptr && fresh) {
      item = &page_items[page_item_count++];
      *item = PageItem{};
      item->value_at = static_cast<std::uint16_t>(value - page_arena);
      item->value_size = value_size;
      item->name_size = name_size;
      text_copy(value + value_size, input_name, name_size);
    } else if (widget != nullptr) {
      item = earlier;
    } else if (value != nullptr && fresh) {
      page_arena_take_back(value);
    }
    if (widget != nullptr) {
      widget->text = value + text_at;  // inside the item's value: that tells the widget's item
      gui_widget_add(page_host->window, widget);
    }
  }
  page_column = static_cast<std::uint8_t>(page_column + 2 + n + 1);
  if (page_column >= PAGE_COLUMNS) {
    page_commit_line();
    page_column = 0;
  }
  return item;
}

namespace {

// A form widget shows a part of its item's value, whose bytes no other item has.
bool page_shows(const GuiWidget& widget, const PageItem& item) {
  const char* value = page_value(&item);
  return widget.type != GUI_HYPERLINK && widget.text >= value && widget.text < value + item.value_size;
}

}  // namespace

GuiWidget* page_widget_of(const PageItem* item) {
  for (std::uint16_t i = 0; i < page_widget_count; ++i)
    if (page_shows(page_widgets[i], *item)) return &page_widgets[i];
  return nullptr;
}

PageItem* page_item_of(const GuiWidget* widget) {
  if (widget < page_widgets || widget >= page_widgets + page_widget_count) return nullptr;
  for (std::uint8_t i = 0; i < page_item_count; ++i)
    if (page_shows(*widget, page_items[i])) return &page_items[i];
  return nullptr;
}

void page_rebuild_window(GuiWidget* focus) {
  GuiWindow* window = page_host->window;
  const char* status = page_host->status();
  const std::uint16_t count = page_widget_count;
  gui_window_clear(window);
  page_host->add_fixed_widgets();
  page_widget_count = count;
  for (std::uint16_t i = 0; i < count; ++i) gui_widget_add(window, &page_widgets[i]);
  if (focus) window->focused = focus;
  // A focused link's address stays; a link that left with the rows it was on
  // takes its address along.
  const GuiWidget* focused = window->focused;
  if (focused != nullptr && focused->type == GUI_HYPERLINK)
    page_host->show_status(status);
  else
    page_host->status_after_links();
}

// Slots from `gone` on move down to 0, with their items and the arena bytes
// they use; the focus stays on its widget, or leaves the page when that went.
void page_drop_slots(std::uint16_t gone, std::uint16_t keep_end) {
  page_items_keep();  // what the user made of the fields that go stays with the form
  GuiWidget* focus = page_host->window->focused;
  if (focus >= page_widgets && focus < page_widgets + page_widget_count) {
    const auto slot = static_cast<std::uint16_t>(focus - page_widgets);
    focus = slot < gone || slot >= keep_end ? nullptr : &page_widgets[slot - gone];
    if (focus == nullptr) page_redraw_all = true;  // the focus goes elsewhere: it shows there
  }
  // The items the kept slots use move down to 0 with them (one item may have
  // widgets on several lines: it stays while one of them does).
  // Items are in slot order too. A widget keeps pointing into its item's
  // value, which stays where it is until the arena is compacted below.
  std::uint8_t first_item = 0, items_kept = 0;
  for (std::uint16_t i = gone; i < keep_end; ++i) {
    const PageItem* item = page_item_of(&page_widgets[i]);
    if (item == nullptr) continue;
    const auto index = static_cast<std::uint8_t>(item - page_items);
    if (items_kept == 0) first_item = index;
    items_kept = static_cast<std::uint8_t>(index - first_item + 1);
  }
  const auto count = static_cast<std::uint16_t>(keep_end - gone);
  for (std::uint16_t i = 0; i < count; ++i) page_widgets[i] = page_widgets[i + gone];
  for (std::uint8_t i = 0; i < items_kept; ++i) page_items[i] = page_items[i + first_item];
  page_item_count = items_kept;
  page_widget_count = count;
  page_arena_compact();
  page_rebuild_window(focus);
}

void page_widgets_scrolled() {
  std::uint16_t gone = 0;
  while (gone < page_widget_count && page_widgets[gone].y == PAGE_TOP_ROW) ++gone;
  for (std::uint16_t i = gone; i < page_widget_count; ++i) {
    GuiWidget& widget = page_widgets[i];
    --widget.y;
    if (widget.type == GUI_HYPERLINK) widget.text -= PAGE_COLUMNS;
  }
  if (gone > 0) page_drop_slots(gone, page_widget_count);
}

std::uint8_t page_line_widgets_end() {
  std::uint8_t end = 0;
  for (std::uint16_t i = page_widget_count; i > 0 && page_widgets[i - 1].y == page_line_y(); --i) {
    const GuiWidget& widget = page_widgets[i - 1];
    const auto right = static_cast<std::uint8_t>(widget.x + widget.w + (widget.type == GUI_HYPERLINK ? 0 : 2));
    if (right > end) end = right;
  }
  return end;
}

void page_widgets_shifted(std::uint8_t pad) {
  for (std::uint16_t i = page_widget_count; i > 0 && page_widgets[i - 1].y == page_line_y(); --i) {
    GuiWidget& widget = page_widgets[i - 1];
    widget.x = static_cast<std::uint8_t>(widget.x + pad);
    if (widget.type == GUI_HYPERLINK) widget.text += pad;
  }
}

void page_drop_line_widgets() {
  std::uint16_t count = page_widget_count;
  while (count > 0 && page_widgets[count - 1].y == page_line_y()) --count;
  if (count == page_widget_count) return;
  page_drop_slots(0, count);
}

void page_set_link_numbers(bool on) { page_numbering = on; }
bool page_link_numbers() { return page_numbering; }

GuiWidget* page_numbered_link(std::uint16_t number) {
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    GuiWidget& link = page_widgets[i];
    if (link.type != GUI_HYPERLINK || link.url == nullptr || link.x < 3) continue;
    // Its number stands in the cells just before it: "[12]".
    const char* row = page_area + (link.y - PAGE_TOP_ROW) * PAGE_COLUMNS;
    std::int16_t at = static_cast<std::int16_t>(link.x - 1);
    if (row[at] != ']') continue;
    std::uint16_t shown = 0, scale = 1;
    for (--at; at >= 0 && row[at] >= '0' && row[at] <= '9'; --at) {
      shown = static_cast<std::uint16_t>(shown + (row[at] - '0') * scale);
      scale = static_cast<std::uint16_t>(scale * 10);
    }
    if (at >= 0 && row[at] == '[' && scale > 1 && shown == number) return &link;
  }
  return nullptr;
}

namespace {

bool page_is_mark(const GuiWidget& widget) { return widget.type == GUI_HYPERLINK && widget.url == nullptr; }

}  // namespace

void page_unmark() {
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    if (!page_is_mark(page_widgets[i])) continue;
    GuiWidget* focus = page_host->window->focused;
    if (focus == &page_widgets[i]) focus = nullptr;
    else if (focus > &page_widgets[i] && focus < page_widgets + page_widget_count) --focus;
    for (std::uint16_t k = i; k + 1 < page_widget_count; ++k) page_widgets[k] = page_widgets[k + 1];
    --page_widget_count;
    page_rebuild_window(focus);
    page_redraw_all = page_changed = true;
    return;
  }
}

GuiWidget* page_mark(std::uint8_t row, std::uint8_t column, std::uint8_t n) {
  page_unmark();
  if (page_widget_count == PAGE_WIDGETS || row >= PAGE_ROWS || n == 0 || column + n > PAGE_COLUMNS) return nullptr;
  const auto y = static_cast<std::uint8_t>(PAGE_TOP_ROW + row);
  // Slot order is top-to-bottom order: the mark goes among the widgets of its row.
  std::uint16_t at = 0;
  while (at < page_widget_count && (page_widgets[at].y < y || (page_widgets[at].y == y && page_widgets[at].x < column)))
    ++at;
  for (std::uint16_t k = page_widget_count; k > at; --k) page_widgets[k] = page_widgets[k - 1];
  ++page_widget_count;
  GuiWidget& mark = page_widgets[at];
  mark = GuiWidget{};
  mark.type = GUI_HYPERLINK;
  mark.x = column;
  mark.y = y;
  mark.w = n;
  mark.text = page_area + row * PAGE_COLUMNS + column;
  page_rebuild_window(&mark);
  page_redraw_all = page_changed = true;
  page_show();
  return &mark;
}
