// The page layout: the parser's characters, links and form fields laid out
// into the browser window's page area, a 17-row, 36-column region that fills
// from its bottom row and scrolls up like a terminal. Words wrap whole;
// lines can be centred; links, buttons and text entries become toolkit
// widgets over the text, each with an item holding its address or form data.
// A skip count lays the first lines of a response out invisibly (Down), and
// a form's button builds the query that is sent.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "gui/records.h"

constexpr std::uint8_t PAGE_ROWS = 17;
constexpr std::uint8_t PAGE_COLUMNS = 36;
constexpr std::uint16_t PAGE_AREA_SIZE = PAGE_ROWS * PAGE_COLUMNS + 1;  // and one spare byte
constexpr std::uint8_t PAGE_TOP_ROW = 3;                                // window row of the area's first row
constexpr std::uint8_t PAGE_LINE_ROW = PAGE_TOP_ROW + PAGE_ROWS - 1;    // the current line
constexpr std::uint8_t PAGE_WORD_CHARS = 36;
constexpr std::uint8_t PAGE_WIDGETS = 20;
constexpr std::uint8_t PAGE_LINK_CHARS = 35;  // text of a link widget
constexpr std::uint8_t PAGE_FORM_CHARS = 33;  // text of a button or an entry
constexpr std::uint8_t PAGE_ADDRESS_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t PAGE_ACTION_SIZE = PAGE_ADDRESS_SIZE;  // a form is never sent to a cut address
constexpr std::uint8_t PAGE_FORM_NAME_SIZE = 20;
constexpr std::uint8_t PAGE_INPUT_NAME_SIZE = 20;
constexpr std::uint8_t PAGE_VALUE_SIZE = PAGE_FORM_CHARS + 1;
constexpr std::uint8_t PAGE_QUERY_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t PAGE_HIDDEN_FIELDS = 8;
constexpr std::uint8_t PAGE_DEFAULT_ENTRY_SIZE = 20;

constexpr std::uint8_t PAGE_ITEM_SUBMIT = 1;
constexpr std::uint8_t PAGE_ITEM_ENTRY = 2;

constexpr std::uint8_t PAGE_CENTER = 0x01;
constexpr std::uint8_t PAGE_CENTER_OFF = 0x80;  // with the bits to clear

// Which form a field belongs to: the action and name of its form.
struct PageForm {
  char action[PAGE_ACTION_SIZE];
  char name[PAGE_FORM_NAME_SIZE];
};

// A button or a text entry. An entry's value is its own buffer, which the
// toolkit edits: `len` is PAGE_FORM_CHARS, one byte is left for the terminator.
struct PageField {
  PageForm form;
  std::uint16_t order;  // place in the document among the page's fields: a query sends them so
  std::uint8_t kind;    // PAGE_ITEM_SUBMIT or PAGE_ITEM_ENTRY
  char input_name[PAGE_INPUT_NAME_SIZE];
  char value[PAGE_VALUE_SIZE];
};

// One per widget slot, same index. A hyperlink's `url` points at `address`.
struct PageItem {
  union {
    char address[PAGE_ADDRESS_SIZE];
    PageField field;
  };
};

// A hidden input: sent with its form, never shown.
struct PageHidden {
  PageForm form;
  std::uint16_t order;
  char input_name[PAGE_INPUT_NAME_SIZE];
  char value[PAGE_VALUE_SIZE];
};

// The page area is the text of the browser's 17-row page label.
extern char page_area[PAGE_AREA_SIZE];
// Slot order is placement order, so also top-to-bottom order.
extern GuiWidget page_widgets[PAGE_WIDGETS];
extern PageItem page_items[PAGE_WIDGETS];
extern std::uint8_t page_widget_count;
extern std::uint16_t page_line_count;  // lines committed since the browser last set it to 0
extern std::uint16_t page_skip_count;  // lines still to be laid out invisibly

// A new page: the window comes to the front with only its fixed widgets and
// the page area is emptied.
void page_clear();
// A new browser process: the page area, the widget slots and every count as
// they are before the first start.
void page_reset();
// A request has been sent: the skip count takes the line count (Down goes on
// below what is shown), the word and column start afresh, centring is off. A
// partial last line shown by an earlier Stop is taken back, to be laid out
// again from the new response.
void page_start();
// The end of the document, or Stop: the pending word is placed and the last,
// partial line shown.
void page_finish();
// Redraws the window when the page changed since the last call. The parser
// calls it once per piece of the body.
void page_show();
// The page area holds a screen of new lines and more is waiting: everything
// that follows is dropped until the next page_start.
bool page_is_full();

// From the parser.
void page_put_char(char c);
void page_add_link(const char* text, const char* address);
void page_add_submit(const char* label, const char* input_name, const char* form_name, const char* action);
// `size` is the entry's width in characters (cut to fit a line).
void page_add_text_entry(const char* value, std::uint8_t size, const char* input_name, const char* form_name,
                         const char* action);
void page_add_hidden(const char* value, const char* input_name, const char* form_name, const char* action);
void page_set_center(std::uint8_t flags);
// Inside `pre`: spaces are kept (each one moves the column on).
void page_set_preformatted(bool on);
// The column the next character lands in, the word in hand included (for tabs).
std::uint8_t page_text_column();

// The item of a page widget, or null for any other widget.
PageItem* page_item_of(const GuiWidget* widget);
// A page button was pressed: its form's query is built and followed, or the
// status says "Form too long.".
void page_submit_form(PageItem* item);
// The query a page button sends: the action without its own query, '?', and
// name=value for the form's text entries, hidden inputs and the pressed
// button, in the order the document gives them (as browsers send them);
// null when `pressed` is no page button or the query does not fit.
const char* page_form_query(const PageItem* pressed);

// Form encoding of one name or value (ASCII and code page 437 text) into
// `out` at `*used`, which moves on; false, with `*used` unchanged, when it
// does not fit in `size` bytes with a terminator.
bool page_form_encode(const char* text, char* out, std::uint16_t size, std::uint16_t* used);
