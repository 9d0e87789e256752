// The page layout: the parser's characters, links and form fields laid out
// into the browser window's page area, a 17-row, 36-column region that fills
// from its top row and, once full, scrolls up like a terminal. Words wrap whole;
// lines can be centred; links and form fields become toolkit widgets over
// the text, their addresses and values in an arena the screen shares.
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
// Every widget the screen can show: a one-character link and its space, all
// over the 17 rows.
constexpr std::uint16_t PAGE_WIDGETS = PAGE_ROWS * (PAGE_COLUMNS / 2);
constexpr std::uint8_t PAGE_LINK_CHARS = 35;  // text of a link widget
constexpr std::uint8_t PAGE_FORM_CHARS = 33;  // text of a button or an entry
// A link's address or a form's action, whole.
constexpr std::uint8_t PAGE_ADDRESS_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t PAGE_ACTION_SIZE = PAGE_ADDRESS_SIZE;  // a form is never sent to a cut address
// The screen's link addresses, field values and option lists, one after the
// other in placement order; a widget that scrolls away gives its bytes back.
constexpr std::uint16_t PAGE_ARENA_SIZE = OPT_PAGE_ARENA_SIZE;
constexpr std::uint8_t PAGE_FIELDS = OPT_PAGE_FIELDS;
constexpr std::uint8_t PAGE_FORMS = OPT_PAGE_FORMS;
constexpr std::uint8_t PAGE_INPUT_NAME_SIZE = 20;
constexpr std::uint8_t PAGE_VALUE_SIZE = PAGE_FORM_CHARS + 1;
constexpr std::uint16_t PAGE_QUERY_SIZE = OPT_PAGE_QUERY_SIZE;
// The page's form fields, kept while the page is shown whatever screen shows
// them (names and values in PAGE_FORM_BYTES): a form any of whose fields
// found no room is never sent, nor one whose query outgrows PAGE_QUERY_SIZE.
constexpr std::uint16_t PAGE_FORM_FIELDS = OPT_PAGE_FORM_FIELDS;
constexpr std::uint16_t PAGE_FORM_BYTES = OPT_PAGE_FORM_BYTES;
constexpr std::uint8_t PAGE_DEFAULT_ENTRY_SIZE = 20;
constexpr std::uint8_t PAGE_TEXTAREA_ROWS = 4;  // at most
constexpr std::uint8_t PAGE_OPTIONS = 16;       // options of a select kept, at most
// A field's value as it is sent: a text area's rows each with a line break at most.
constexpr std::uint8_t PAGE_SENT_VALUE_SIZE = PAGE_TEXTAREA_ROWS * (PAGE_FORM_CHARS + 2) + 1;

// Form widgets.
constexpr std::uint8_t PAGE_ITEM_SUBMIT = 1;    // a button that sends its form
constexpr std::uint8_t PAGE_ITEM_ENTRY = 2;     // a text entry (also a password's)
constexpr std::uint8_t PAGE_ITEM_CHECKBOX = 3;  // "[x]" or "[ ]"
constexpr std::uint8_t PAGE_ITEM_RADIO = 4;     // "(*)" or "( )", one of a group
constexpr std::uint8_t PAGE_ITEM_SELECT = 5;    // the chosen option's text
constexpr std::uint8_t PAGE_ITEM_TEXTAREA = 6;  // an entry of several rows
constexpr std::uint8_t PAGE_ITEM_IMAGE = 7;     // an image button: sends name.x and name.y
constexpr std::uint8_t PAGE_ITEM_HIDDEN = 8;    // sent with its form, never shown

constexpr std::uint8_t PAGE_CENTER = 0x01;
constexpr std::uint8_t PAGE_CENTER_OFF = 0x80;  // with the bits to clear

constexpr char PAGE_PASSWORD_MASK = '*';

// Status texts of the forms; each fits the 36-column status line.
constexpr const char* PAGE_TEXT_FORM_TOO_LONG = "Form too long.";
constexpr const char* PAGE_TEXT_FORM_UNREAD = "Down shows the rest of the form.";

// What the layout needs of the window it lays out into, handed down by the
// window when its process starts: the layout names nothing above it.
struct PageItem;
struct PageHost {
  GuiWindow* window;
  // The window's own widgets again, the page's gone: a rebuild of its list starts.
  void (*add_fixed_widgets)();
  const char* (*status)();                // the text the status line shows
  void (*set_status)(const char* text);   // the window's own word, shown at once
  void (*show_status)(const char* text);  // for now, the window's word kept
  void (*status_after_links)();           // the window's word again, no link's address
  // A form is sent: to `target`, with `body` as a POST's (null: a GET).
  void (*submit)(const char* target, const char* body);
  // Enter on a select: its options are offered to choose from (null: Enter
  // steps to the next option).
  void (*choose_option)(PageItem* select);
  // A form's button was pressed before the form's end was read: the window
  // reads on and then sends it with page_submit_kept (null: the status asks
  // for Down).
  void (*read_form_on)(std::uint16_t form, std::uint16_t pressed);
};

// A form widget on the screen. Its value lies in the arena: the text an entry
// edits (rows × width bytes for a text area), a button's, a checkbox's or a
// radio button's value, or a select's shown text followed by its options
// ("value", NUL, "text", NUL for each); its input name right after it.
struct PageItem {
  std::uint16_t order;  // place in the document among the page's fields: a query sends them so
  std::uint16_t form;   // the form's number in the document
  std::uint8_t kind;    // PAGE_ITEM_...
  std::uint8_t state;   // checkbox and radio: checked; select: the chosen option
  std::uint8_t options;  // select: how many
  std::uint8_t name_size;    // bytes of the input name, its terminator with them
  std::uint16_t value_at;    // where the value starts in the arena
  std::uint16_t value_size;  // bytes of the value
};

// What a form is sent to, and how.
struct PageForm {
  std::uint16_t number;  // 0: no form
  bool post;
  bool ended;  // its end, or the page's, has been read: every field is known
  bool overflowed;  // a field of it found no room: it cannot be sent whole
  char action[PAGE_ACTION_SIZE];
};

// The page area is the text of the browser's 17-row page label.
extern char page_area[PAGE_AREA_SIZE];
// Slot order is placement order, so also top-to-bottom order. A link's
// `url` points into the arena.
extern GuiWidget page_widgets[PAGE_WIDGETS];
extern std::uint16_t page_widget_count;
extern char page_arena[PAGE_ARENA_SIZE];
extern PageItem page_items[PAGE_FIELDS];  // the form widgets, in slot order
extern std::uint8_t page_item_count;
extern std::uint16_t page_line_count;  // lines committed since the browser last set it to 0
extern std::uint16_t page_skip_count;  // lines still to be laid out invisibly

// The window the page is laid out into, from now on. `host` stays valid.
void page_init(const PageHost* host);
// A new page: the window keeps only its fixed widgets and the page area is
// emptied. (The browser brings the window to the front when the user opens
// something, not here: a redirect or a lookup's end must not take it.)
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

// Reading pauses at a screen: page_save keeps where the layout stands in the
// document (the word in hand, the column, centring, pre, the fields'
// numbers), page_restore goes back there. What is shown stays as it is, and
// the next screen's lines start to count afresh.
// `lines_again` lines will be laid out again, unseen, from there.
void page_save();
void page_restore(std::uint16_t lines_again);

// Where the layout stands in the document, kept by value: a screen is laid
// out again from it on an emptied page area, without the line (page_resume).
// A select or a form begun before the mark is not in it.
struct PageMark {
  char word[PAGE_WORD_CHARS + 1];
  std::uint8_t word_len, column, center_flags;
  bool preformatted, glued;
  std::uint16_t field_orders;
  std::uint16_t form_open;  // the form its fields went to, 0: none
  bool link_open;  // inside a link: its address follows
  char link_address[PAGE_ADDRESS_SIZE];
  char base[PAGE_ADDRESS_SIZE];  // the page's <base href>, empty when none
};
void page_mark(PageMark* mark);
// The page area emptied and the layout as `mark` says; lines are counted
// from `first_line` on, and the `unseen` lines before it laid out unseen.
// `same_page`: the mark is of the page shown, whose forms and typed values
// stay; another page's mark starts them afresh.
void page_resume(const PageMark* mark, std::uint16_t first_line, std::uint16_t unseen, bool same_page);

// From the parser.
void page_put_char(char c);
// A link: its text comes through page_put_char between the two calls, and
// takes as many lines as it needs. `address` stays valid until page_link_end.
void page_link_begin(const char* address);
void page_link_end();
// A link with a text of its own (a frame's, a refresh's).
void page_add_link(const char* text, const char* address);
// Form fields, of the form page_form_begin named last.
void page_form_begin(std::uint16_t number, const char* action, bool post);
void page_form_end();
// `value` is sent; `label` shown (null: the value).
void page_add_submit(const char* label, const char* input_name, const char* value);
void page_add_image_button(const char* label, const char* input_name);
// `size` is the entry's width in characters (cut to fit a line).
void page_add_text_entry(const char* value, std::uint8_t size, const char* input_name, bool password);
void page_add_textarea(const char* text, std::uint8_t rows, std::uint8_t columns, const char* input_name);
// A checkbox or a radio button (`radio`): `value` ("on" when empty) is sent when it is checked.
void page_add_check(const char* value, const char* input_name, bool checked, bool radio);
// A select: its options one by one, then the widget showing the chosen one
// (the first, or the last marked selected).
void page_select_begin(const char* input_name);
void page_select_option(const char* value, const char* text, bool selected);
void page_select_end();
void page_add_hidden(const char* value, const char* input_name);
void page_set_center(std::uint8_t flags);
// The page's <base href> (an absolute address; null or empty: none): links
// and form actions placed from now on are resolved against it.
void page_set_base(const char* href);
// Inside `pre`: spaces are kept (each one moves the column on).
void page_set_preformatted(bool on);
// The column the next character lands in, the word in hand included (for tabs).
std::uint8_t page_text_column();

// An item's value and its input name, in the arena.
inline char* page_value(const PageItem* item) { return page_arena + item->value_at; }
inline const char* page_input_name(const PageItem* item) { return page_value(item) + item->value_size; }

// Links numbered: "[12]" before each link laid out from now on, counted
// from the document's start; the link numbered `number` on the screen (null:
// none there).
void page_set_link_numbers(bool on);
bool page_link_numbers();
GuiWidget* page_numbered_link(std::uint16_t number);
// A match found in the page: `n` cells of screen row `row` from `column`
// drawn as the focus is, with the focus on them, until the next mark or
// until they scroll away (null: no room for it). page_unmark takes it away.
GuiWidget* page_mark(std::uint8_t row, std::uint8_t column, std::uint8_t n);
void page_unmark();

// The item of a page form widget, or null for any other widget.
PageItem* page_item_of(const GuiWidget* widget);
// Enter on a page form widget: a checkbox toggles, a radio button is chosen,
// a select steps to its next option, a button sends its form; an entry whose
// editing Enter ended moves the focus to the form's next text field, or
// sends the form from its last one (with its first button).
void page_activate(PageItem* item);
// Whether the form numbered `form` has its end read (or is gone), and the
// form sent from its kept fields with the button at `pressed`, as pressed
// on its screen.
bool page_form_ended(std::uint16_t form);
void page_submit_kept(std::uint16_t form, std::uint16_t pressed);
// A select's options: the text of option `k`, and `k` chosen (shown, kept, sent).
const char* page_option_text(const PageItem* item, std::uint8_t k);
void page_select_choose(PageItem* item, std::uint8_t k);
// The screen's item of the field at `order` (null: not on this screen).
PageItem* page_item_at(std::uint16_t order);
// A page button was pressed: its form is sent whole, every field of it on
// whatever screen it stood (a GET with the query, or a POST with the body),
// or the status says why not: "Form too long." (a field found no room, or
// the query does not fit), "Down shows the rest of the form.".
void page_submit_form(PageItem* item);
// What a form sends when `pressed` is pressed: name=value for its entries,
// checked boxes, chosen options, hidden inputs and the pressed button, in
// document order. For a GET the action without its own query, '?' and
// them; for a POST them alone. Null when `pressed` is no form widget or it
// does not fit.
const char* page_form_query(const PageItem* pressed);
// The form `item` belongs to, or null when the screen no longer knows it.
const PageForm* page_form_of(const PageItem* item);

// Form encoding of one name or value (ASCII and code page 437 text) into
// `out` at `*used`, which moves on; false, with `*used` unchanged, when it
// does not fit in `size` bytes with a terminator.
bool page_form_encode(const char* text, char* out, std::uint16_t size, std::uint16_t* used);
