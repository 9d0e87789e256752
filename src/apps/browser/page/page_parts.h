// The layout's pieces, shared by its files: the text and its lines
// (page_layout.cpp), the widgets over the text (page_widgets.cpp) and the
// forms (page_form.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/page/page.h"

extern const PageHost* page_host;  // the window's side, from page_init

// The row of the current line: a page fills the area from its top row, and
// once the last row is reached the area scrolls up like a terminal.
extern std::uint8_t page_row;
inline char* page_line() { return page_area + page_row * PAGE_COLUMNS; }
// The window row of the current line, where its widgets go.
inline std::uint8_t page_line_y() { return static_cast<std::uint8_t>(PAGE_TOP_ROW + page_row); }
// The row the next line shown takes: below a committed line the current row
// holds, else the current row.
std::uint8_t page_next_row();

extern std::uint8_t page_column;  // where the next word or widget starts in the current line
extern std::uint8_t page_word_len;
extern std::uint8_t page_center_flags;
extern bool page_changed;     // something to redraw since the last page_show
extern bool page_glued;       // the last word was placed with no space after it (it ended at a tag)
extern bool page_redraw_all;  // the next page_show draws the whole window

// Ends the word in hand at a space or a line feed.
void page_word_end(char c);
// Places the word in hand at the column, on the next line when it does not
// fit there; `glued`: no space after it (a tag or the line's end split it).
void page_place_word(bool glued);
void page_commit_line();
// The current line is about to be written: a committed line still shown in
// it scrolls up first. False when the page is full; nothing may be written.
bool page_take_line();

// Links: the cells a link's words took in the current line (page_link_cells,
// from the placing of a word) become one widget when the line ends or the
// link does; a link over several lines is a widget in each, with one address.
void page_link_cells(std::uint8_t from, std::uint8_t to);
void page_link_line_end();
void page_link_reset();

// Widgets. The window's list is built again from the fixed widgets and the
// slots, and `focus` gets the focus (null: where the fixed widgets put it).
void page_rebuild_window(GuiWidget* focus);
// A scroll: widgets in the top row go, the others move up with the text.
void page_widgets_scrolled();
// The column after the current line's last widget (a blank entry is not
// blank space to centre in); 0 without widgets.
std::uint8_t page_line_widgets_end();
// Centring moved the current line right by `pad` columns.
void page_widgets_shifted(std::uint8_t pad);
// The widgets of the current line are taken back (a partial line shown at a
// Stop, laid out again by the next response).
void page_drop_line_widgets();
// A form widget of n cells and its brackets at the column (after the word
// still pending, on a new line when it does not fit), with `value_size`
// bytes of the arena for its value; null when it is not shown or there is
// no slot, item or room for it (its text is still laid out). With `more_of`
// the widget is one more of that item's (a long label's next line), showing
// its value from `text_at` on: no new item, no bytes. The item returned is
// where the item now is.
PageItem* page_add_form_widget(std::uint8_t type, std::uint8_t n, const char* input_name, std::uint16_t value_size,
                               const PageItem* more_of = nullptr, std::uint16_t text_at = 0);
// The first widget of an item (null: none). A form widget's text lies inside
// its item's value, which tells one from the other.
GuiWidget* page_widget_of(const PageItem* item);
// The open link's address in the arena (null: none), for the compaction.
char* page_open_link_address();
void page_move_open_link(char* moved);

// The arena (page_arena.cpp). Pieces are handed out in placement order;
// null when there is no room.
char* page_arena_take(std::uint16_t n);
// The last piece handed out is given back (its widget was not made).
void page_arena_take_back(char* at);
// A copy of a link's address or a form's action, resolved against the
// page's <base href> when it has one.
char* page_arena_put_address(const char* address);
// `address` resolved against the page's <base href> into `resolved`
// (PAGE_ADDRESS_SIZE bytes), or `address` itself when there is none.
const char* page_with_base(const char* address, char* resolved);
// Only the bytes the slots and the open link use are kept.
void page_arena_compact();
void page_arena_reset();
std::uint16_t page_arena_in_use();

// Forms. Every field the page reports takes the next number, in document
// order, from the document's start: a page laid out again (Down after a
// stop) gives each field the number it had, which finds its kept value.
std::uint16_t page_next_field_order();
void page_forms_end();  // the page has ended: so have its forms
void page_forget_forms();  // and the numbers start afresh
std::uint16_t page_current_form();  // the number of the open form, 0 outside one
// What a form widget sends as its value (a select without options: null).
const char* page_sent_value(const PageItem* item);
std::uint16_t page_select_shown_size(const PageItem* item);
void page_select_reset();  // a new response: no select is being read
std::uint16_t page_field_orders_given();
// Where reading pauses (page_save, page_restore): the open link
// (page_widgets.cpp) and the select being collected (page_fields.cpp).
void page_link_save();
void page_link_restore(std::uint16_t lines_again);
void page_select_save();
void page_select_restore();
void page_forms_save();  // the open form and the ends read (page_form.cpp)
void page_forms_restore();
void page_set_field_orders(std::uint16_t given);
void page_set_form_open(std::uint16_t number);
// The page's <base href> as set, empty when it has none.
const char* page_base_href();

// The page's form fields (page_form_fields.cpp), kept from a form's start to
// its end whichever screen shows them. Every field the parser reports is
// kept by its order, shown or laid out unseen; one laid out again keeps
// what the user made of it. False when there is no room: its form is
// marked, never to be sent in part.
bool page_field_keep(std::uint16_t order, std::uint8_t kind, std::uint8_t state, const char* name,
                     const char* value, std::uint16_t capacity);
bool page_field_known(std::uint16_t order);
const char* page_field_value(std::uint16_t order);  // null: not kept
std::uint8_t page_field_state(std::uint16_t order);
// What the screen's widget of the field holds now (`value` null: only the state).
void page_field_update(std::uint16_t order, std::uint8_t state, const char* value);
// A radio button was chosen: the others of its group, shown or not, are not.
void page_fields_uncheck(std::uint16_t form, const char* name, std::uint16_t except);
struct PageFieldView {
  std::uint16_t order;
  std::uint8_t kind, state;
  const char* name;
  const char* value;
};
// The fields of `form`, in document order, `*count` of them; valid until the next call.
const PageFieldView* page_fields_of_form(std::uint16_t form, std::uint16_t* count);
void page_fields_forget();
void page_form_overflowed(std::uint16_t form);
// Every form widget's value and state on the screen go to its kept field
// (before the widgets go, and before a form is sent).
void page_items_keep();
// A text area's text as it is sent, from its widget's rows.
const char* page_textarea_text(const PageItem* item);
// Enter ended the editing of the form's last text entry: the form is sent
// with its first button, as browsers do.
void page_submit_from_entry(PageItem* entry);
