// Forms: what each is sent to, its hidden inputs, and what it sends when a
// button is pressed: name=value for its entries, checked boxes, chosen
// options, hidden inputs and the button itself, each form-encoded, in
// document order.
#include "apps/browser/page/page_parts.h"
#include "gui/gui.h"
#include "gui/text.h"
#include "kernel/cp437.h"
#include "kernel/charset.h"
#include "kernel/text.h"

namespace {

PageForm page_forms[PAGE_FORMS];
std::uint8_t page_form_next;    // the table's slot the next new form takes
std::uint16_t page_form_open;   // the number of the form fields go to; 0: none
std::uint16_t page_field_orders;  // numbers handed out since the page was cleared
char page_query[PAGE_QUERY_SIZE];
// The value being sent, taken to ASCII: a copy, so that the page keeps
// showing the screen's text, or a text area's text as typed.
char page_value_copy[PAGE_SENT_VALUE_SIZE];

constexpr char PAGE_HEX[] = "0123456789ABCDEF";

// Letters, digits and "*-._" go as they are.
bool page_unreserved(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

bool page_put(char* out, std::uint16_t size, std::uint16_t* at, char c) {
  if (*at + 1 >= size) return false;
  out[(*at)++] = c;
  return true;
}

bool page_put_escaped(char* out, std::uint16_t size, std::uint16_t* at, std::uint8_t c) {
  return page_put(out, size, at, '%') && page_put(out, size, at, PAGE_HEX[c >> 4]) &&
         page_put(out, size, at, PAGE_HEX[c & 0x0F]);
}

// name=value, with '&' before it unless it is the first; the value is the
// screen's text, taken to ASCII on its copy.
bool page_append_field(std::uint16_t* at, bool* first, const char* name, const char* value) {
  if (name[0] == 0) return true;  // an unnamed field is not sent
  if (value != page_value_copy) text_copy(page_value_copy, value, PAGE_SENT_VALUE_SIZE);
  const std::uint16_t n = text_length(page_value_copy);
  cs_to_ascii(page_value_copy, n);
  std::uint16_t end = *at;
  const bool fits = (*first || page_put(page_query, PAGE_QUERY_SIZE, &end, '&')) &&
                    page_form_encode(name, page_query, PAGE_QUERY_SIZE, &end) &&
                    page_put(page_query, PAGE_QUERY_SIZE, &end, '=') &&
                    page_form_encode(page_value_copy, page_query, PAGE_QUERY_SIZE, &end);
  if (!fits) return false;
  *at = end;
  *first = false;
  return true;
}

// The action without a query or fragment of its own: the form's fields replace them.
bool page_begin_query(const char* action, std::uint16_t* at) {
  *at = 0;
  for (const char* p = action; *p != 0 && *p != '?' && *p != '#'; ++p)
    if (!page_put(page_query, PAGE_QUERY_SIZE, at, *p)) return false;
  return page_put(page_query, PAGE_QUERY_SIZE, at, '?');
}

bool page_is_item(const PageItem* item) { return item >= page_items && item < page_items + page_item_count; }

constexpr std::uint16_t PAGE_NO_BUTTON = 0xFFFF;

// A text area's text as it was typed, in the copy a query is built from: a
// row that typing wrapped goes on in the next (after one space when the wrap
// was at a space), and a line break (Enter, or one in the page's text) is
// CRLF. A row's trailing blanks are not sent: the toolkit pads a row it
// edits with spaces as well as with NULs. Nor are empty lines at the end.
// The copy holds it: a row gives at most its cells and a line break.
}  // namespace

const char* page_textarea_text(const PageItem* item) {
  const GuiWidget* widget = page_widget_of(item);
  std::uint16_t n = 0, kept = 0, line_start = 0;
  for (std::uint8_t row = 0; widget != nullptr && row < widget->h; ++row) {
    const char* cells = page_value(item) + row * widget->len;
    for (std::uint8_t i = 0; i < widget->len && cells[i] != 0; ++i) page_value_copy[n++] = cells[i];
    // Back to the line's last character: a wrap's space before an emptied row goes too.
    while (n > line_start && page_value_copy[n - 1] == ' ') --n;
    if (n > line_start) kept = n;
    const std::uint8_t end = gui_row_end(widget, row);
    if (end == GUI_ROW_WRAP_SPACE) {
      page_value_copy[n++] = ' ';
    } else if (end == GUI_ROW_BREAK && row + 1 < widget->h) {
      page_value_copy[n++] = '\r', page_value_copy[n++] = '\n';
      line_start = n;
    }
  }
  page_value_copy[kept] = 0;
  return page_value_copy;
}

namespace {

// name=value for an image button pressed: name.x and name.y, or x and y
// without a name.
bool page_append_image(std::uint16_t* at, bool* first, const char* input_name) {
  if (input_name[0] == 0) return page_append_field(at, first, "x", "0") && page_append_field(at, first, "y", "0");
  char name[PAGE_INPUT_NAME_SIZE + 2];
  std::uint8_t n = 0;
  for (const char* c = input_name; *c != 0; ++c) name[n++] = *c;
  name[n++] = '.';
  name[n + 1] = 0;
  name[n] = 'x';
  if (!page_append_field(at, first, name, "0")) return false;
  name[n] = 'y';
  return page_append_field(at, first, name, "0");
}

// What the form sends with the button at `pressed` (PAGE_NO_BUTTON: none,
// as Enter in its last entry sends a form without a button), from its kept
// fields: every field of it, on whatever screen it stood.
bool page_build_query(const PageForm* form, std::uint16_t pressed) {
  page_items_keep();
  std::uint16_t at = 0;
  bool first = true;
  if (!form->post && !page_begin_query(form->action, &at)) return false;
  std::uint16_t n = 0;
  const PageFieldView* fields = page_fields_of_form(form->number, &n);
  for (std::uint16_t i = 0; i < n; ++i) {
    const PageFieldView& field = fields[i];
    bool fits = true;
    switch (field.kind) {
      case PAGE_ITEM_SUBMIT:  // other buttons stay out
        if (field.order == pressed) fits = page_append_field(&at, &first, field.name, field.value);
        break;
      case PAGE_ITEM_IMAGE:
        if (field.order == pressed) fits = page_append_image(&at, &first, field.name);
        break;
      case PAGE_ITEM_CHECKBOX:
      case PAGE_ITEM_RADIO:
        if (field.state != 0) fits = page_append_field(&at, &first, field.name, field.value);
        break;
      default:
        fits = page_append_field(&at, &first, field.name, field.value);
        break;
    }
    if (!fits) return false;
  }
  page_query[at] = 0;
  return true;
}

PageForm* page_form_numbered(std::uint16_t number) {
  if (number == 0) return nullptr;
  for (PageForm& form : page_forms)
    if (form.number == number) return &form;
  return nullptr;
}

// The order of the form's first button, which Enter in its last text entry
// presses; PAGE_NO_BUTTON when it has none.
std::uint16_t page_default_button(std::uint16_t form) {
  std::uint16_t n = 0;
  const PageFieldView* fields = page_fields_of_form(form, &n);
  for (std::uint16_t i = 0; i < n; ++i)
    if (fields[i].kind == PAGE_ITEM_SUBMIT || fields[i].kind == PAGE_ITEM_IMAGE) return fields[i].order;
  return PAGE_NO_BUTTON;
}

// The form is sent with the button at `pressed`, or the status says why not.
void page_send(const PageForm* form, std::uint16_t pressed) {
  // Fields below the screen read so far would be left out without a word:
  // the window reads on to the form's end first, where it can.
  if (form != nullptr && !form->ended) {
    if (page_host->read_form_on != nullptr)
      page_host->read_form_on(form->number, pressed);
    else
      page_host->set_status(PAGE_TEXT_FORM_UNREAD);
    return;
  }
  // A GET's query is an address: it must fit one.
  if (form == nullptr || form->overflowed || !page_build_query(form, pressed) ||
      (!form->post && text_length(page_query) > CAP_ADDRESS_LEN)) {
    page_host->set_status(PAGE_TEXT_FORM_TOO_LONG);
    return;
  }
  if (form->post)
    page_host->submit(form->action, page_query);
  else
    page_host->submit(page_query, nullptr);
}

}  // namespace

bool page_form_encode(const char* text, char* out, std::uint16_t size, std::uint16_t* used) {
  std::uint16_t at = *used;
  for (const char* p = text; *p != 0; ++p) {
    const auto c = static_cast<std::uint8_t>(*p);
    bool fits = true;
    if (c == ' ') {
      fits = page_put(out, size, &at, '+');
    } else if (page_unreserved(c)) {
      fits = page_put(out, size, &at, static_cast<char>(c));
    } else if (c < 0x80) {
      fits = page_put_escaped(out, size, &at, c);
    } else {
      std::uint8_t bytes[3];
      const std::uint8_t n = cs_utf8(cs_cp437_unicode(c), bytes);
      for (std::uint8_t i = 0; i < n && fits; ++i) fits = page_put_escaped(out, size, &at, bytes[i]);
    }
    if (!fits) return false;
  }
  out[at] = 0;
  *used = at;
  return true;
}

void page_add_hidden(const char* value, const char* input_name) {
  const std::uint16_t order = page_next_field_order();
  if (input_name == nullptr || input_name[0] == 0) return;  // an unnamed field is not sent
  if (value == nullptr) value = "";
  page_field_keep(order, PAGE_ITEM_HIDDEN, 0, input_name, value, static_cast<std::uint16_t>(text_length(value) + 1));
}

void page_form_begin(std::uint16_t number, const char* action, bool post) {
  if (page_is_full()) return;  // what follows a full screen is laid out again later
  page_form_open = number;
  std::uint8_t i = 0;
  while (i < PAGE_FORMS && page_forms[i].number != number) ++i;
  if (i == PAGE_FORMS) {  // a new one takes the place of the oldest
    i = page_form_next;
    page_form_next = static_cast<std::uint8_t>((page_form_next + 1) % PAGE_FORMS);
  }
  PageForm& form = page_forms[i];
  if (form.number != number) form.ended = form.overflowed = false;
  form.number = number;
  form.post = post;
  char resolved[PAGE_ADDRESS_SIZE];
  text_copy(form.action, page_with_base(action != nullptr ? action : "", resolved), PAGE_ACTION_SIZE);
}

void page_form_end() {
  if (page_is_full()) return;
  for (PageForm& form : page_forms)
    if (form.number != 0 && form.number == page_form_open) form.ended = true;
  page_form_open = 0;
}

void page_forms_end() {
  for (PageForm& form : page_forms) form.ended = true;
  page_form_open = 0;
}

std::uint16_t page_current_form() { return page_form_open; }
void page_set_form_open(std::uint16_t number) { page_form_open = number; }

namespace {

// Where reading paused: the open form and which forms had ended. A piece of
// the body laid out and then taken back may have ended one, or begun one.
struct PageFormsSaved {
  std::uint16_t open;
  std::uint8_t next;
  std::uint16_t numbers[PAGE_FORMS];
  bool ended[PAGE_FORMS];
};
PageFormsSaved page_forms_saved;

}  // namespace

void page_forms_save() {
  page_forms_saved.open = page_form_open;
  page_forms_saved.next = page_form_next;
  for (std::uint8_t i = 0; i < PAGE_FORMS; ++i) {
    page_forms_saved.numbers[i] = page_forms[i].number;
    page_forms_saved.ended[i] = page_forms[i].ended;
  }
}

void page_forms_restore() {
  page_form_open = page_forms_saved.open;
  page_form_next = page_forms_saved.next;
  for (std::uint8_t i = 0; i < PAGE_FORMS; ++i) {
    page_forms[i].number = page_forms_saved.numbers[i];
    page_forms[i].ended = page_forms_saved.ended[i];
  }
}

void page_form_overflowed(std::uint16_t number) {
  if (PageForm* form = page_form_numbered(number)) form->overflowed = true;
}

void page_forget_forms() {
  page_fields_forget();
  page_field_orders = 0;
  page_form_open = 0;
  page_form_next = 0;
  for (PageForm& form : page_forms) form.number = 0;
}

std::uint16_t page_next_field_order() { return page_field_orders++; }
std::uint16_t page_field_orders_given() { return page_field_orders; }
void page_set_field_orders(std::uint16_t given) { page_field_orders = given; }

const PageForm* page_form_of(const PageItem* item) {
  return item != nullptr ? page_form_numbered(item->form) : nullptr;
}

// The order a pressed widget sends as its button: a button's own, none for an entry.
std::uint16_t page_pressed_order(const PageItem* item) {
  return item->kind == PAGE_ITEM_SUBMIT || item->kind == PAGE_ITEM_IMAGE ? item->order : PAGE_NO_BUTTON;
}

const char* page_form_query(const PageItem* pressed) {
  if (!page_is_item(pressed)) return nullptr;
  const PageForm* form = page_form_of(pressed);
  return form != nullptr && !form->overflowed && page_build_query(form, page_pressed_order(pressed)) ? page_query
                                                                                                    : nullptr;
}

void page_submit_form(PageItem* item) {
  if (!page_is_item(item)) return;
  page_send(page_form_of(item), page_pressed_order(item));
}

bool page_form_ended(std::uint16_t number) {
  const PageForm* form = page_form_numbered(number);
  return form == nullptr || form->ended;  // a form no longer known is past: sending it says so
}

void page_submit_kept(std::uint16_t number, std::uint16_t pressed) {
  const PageForm* form = page_form_numbered(number);
  if (form != nullptr && !form->ended) return page_host->set_status(PAGE_TEXT_FORM_UNREAD);
  page_send(form, pressed);
}

void page_submit_from_entry(PageItem* entry) {
  if (!page_is_item(entry)) return;
  page_send(page_form_of(entry), page_default_button(entry->form));
}
