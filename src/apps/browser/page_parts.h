// The layout's pieces, shared by its files: the text and its lines
// (page_layout.cpp), the widgets over the text (page_widgets.cpp) and the
// forms (page_form.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/page.h"

// The current line: the page area's last row.
inline char* page_line() { return page_area + (PAGE_ROWS - 1) * PAGE_COLUMNS; }

extern std::uint8_t page_column;  // where the next word or widget starts in the current line
extern std::uint8_t page_word_len;
extern std::uint8_t page_center_flags;
extern bool page_changed;  // something to redraw since the last page_show

// Characters before the terminator, at most `limit`; 0 for null.
std::uint8_t page_length(const char* text, std::uint8_t limit);

// Ends the word in hand at a space or a line feed.
void page_word_end(char c);
void page_commit_line();
// The current line is about to be written: a committed line still shown in
// it scrolls up first. False when the page is full; nothing may be written.
bool page_take_line();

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

// Forms. Every field the page reports takes the next number, in document
// order; Down lays a page out again without starting the numbers afresh,
// so fields it adds come after the ones already shown.
std::uint16_t page_next_field_order();
void page_forget_hidden();  // and the numbers start afresh
