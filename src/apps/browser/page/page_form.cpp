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
PageHidden page_hidden[PAGE_HIDDEN_FIELDS];
std::uint8_t page_hidden_count;
std::uint16_t page_field_orders;  // numbers handed out since the page was cleared
char page_query[PAGE_QUERY_SIZE];
// The value being sent, taken to ASCII: a copy, so that the page keeps
// showing the screen's text, or a text area's text as typed.
constexpr std::uint8_t PAGE_SENT_VALUE_SIZE = PAGE_TEXTAREA_ROWS * (PAGE_FORM_CHARS + 2) + 1;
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

// A field a query sends: an item of the screen, one of an image button's
// two coordinates, or a hidden input; its name and value are read when it
// is appended.
constexpr std::uint8_t PAGE_SENT_ITEM = 0;
constexpr std::uint8_t PAGE_SENT_IMAGE_X = 1;
constexpr std::uint8_t PAGE_SENT_IMAGE_Y = 2;
constexpr std::uint8_t PAGE_SENT_HIDDEN = 3;
struct PageSent {
  std::uint16_t order;
  std::uint8_t index;  // in page_items, or in page_hidden
  std::uint8_t what;   // PAGE_SENT_...
};

// A text area's text as it was typed, in the copy a query is built from: a
// row that typing wrapped goes on in the next (after one space when the wrap
// was at a space), and a line break (Enter, or one in the page's text) is
// CRLF. A row's trailing blanks are not sent: the toolkit pads a row it
// edits with spaces as well as with NULs. Nor are empty lines at the end.
// The copy holds it: a row gives at most its cells and a line break.
const char* page_textarea_value(const PageItem* item) {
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

// The form's fields that `pressed` sends, in document order.
std::uint8_t page_fields_sent(const PageItem* pressed, PageSent* sent) {
  std::uint8_t n = 0;
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    const PageItem& item = page_items[i];
    if (item.form != pressed->form) continue;
    bool sends = true;
    switch (item.kind) {
      case PAGE_ITEM_SUBMIT:
        sends = &item == pressed;  // other buttons stay out
        break;
      case PAGE_ITEM_IMAGE:
        if (&item == pressed) {
          sent[n++] = {item.order, i, PAGE_SENT_IMAGE_X};
          sent[n++] = {item.order, i, PAGE_SENT_IMAGE_Y};
        }
        sends = false;
        break;
      case PAGE_ITEM_CHECKBOX:
      case PAGE_ITEM_RADIO:
        sends = item.state != 0;
        break;
      case PAGE_ITEM_TEXTAREA:
        break;
      default:
        sends = page_sent_value(&item) != nullptr;
        break;
    }
    if (sends) sent[n++] = {item.order, i, PAGE_SENT_ITEM};
  }
  for (std::uint8_t i = 0; i < page_hidden_count; ++i)
    if (page_hidden[i].form == pressed->form) sent[n++] = {page_hidden[i].order, i, PAGE_SENT_HIDDEN};
  for (std::uint8_t i = 1; i < n; ++i)
    for (std::uint8_t j = i; j > 0 && sent[j - 1].order > sent[j].order; --j) {
      const PageSent earlier = sent[j - 1];
      sent[j - 1] = sent[j];
      sent[j] = earlier;
    }
  return n;
}

bool page_append_sent(std::uint16_t* at, bool* first, const PageSent& field) {
  if (field.what == PAGE_SENT_HIDDEN) {
    const PageHidden& hidden = page_hidden[field.index];
    return page_append_field(at, first, hidden.input_name, hidden.value);
  }
  const PageItem& item = page_items[field.index];
  if (field.what == PAGE_SENT_ITEM) {
    const char* value = item.kind == PAGE_ITEM_TEXTAREA ? page_textarea_value(&item) : page_sent_value(&item);
    return page_append_field(at, first, page_input_name(&item), value);
  }
  // An image button: name.x and name.y, or x and y without a name.
  const bool x = field.what == PAGE_SENT_IMAGE_X;
  const char* input_name = page_input_name(&item);
  if (input_name[0] == 0) return page_append_field(at, first, x ? "x" : "y", "0");
  char name[PAGE_INPUT_NAME_SIZE + 2];
  std::uint8_t n = 0;
  for (const char* c = input_name; *c != 0; ++c) name[n++] = *c;
  name[n++] = '.';
  name[n++] = x ? 'x' : 'y';
  name[n] = 0;
  return page_append_field(at, first, name, "0");
}

bool page_build_query(const PageItem* pressed, const PageForm* form) {
  std::uint16_t at = 0;
  bool first = true;
  if (!form->post && !page_begin_query(form->action, &at)) return false;
  static PageSent sent[PAGE_FIELDS + PAGE_HIDDEN_FIELDS + 1];  // an image button sends two
  const std::uint8_t n = page_fields_sent(pressed, sent);
  for (std::uint8_t i = 0; i < n; ++i)
    if (!page_append_sent(&at, &first, sent[i])) return false;
  page_query[at] = 0;
  return true;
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
  if (input_name == nullptr || input_name[0] == 0) return;
  char name[PAGE_INPUT_NAME_SIZE];
  text_copy(name, input_name, PAGE_INPUT_NAME_SIZE);
  // A field seen again (Down lays the page out again) takes its old place.
  std::uint8_t i = 0;
  while (i < page_hidden_count && !(page_hidden[i].form == page_form_open && text_same(page_hidden[i].input_name, name)))
    ++i;
  if (i == PAGE_HIDDEN_FIELDS) return;  // the table is full: the field is dropped
  PageHidden& hidden = page_hidden[i];
  if (i == page_hidden_count) {
    ++page_hidden_count;
    hidden.order = order;
  }
  hidden.form = page_form_open;
  text_copy(hidden.input_name, name, PAGE_INPUT_NAME_SIZE);
  text_copy(hidden.value, value, PAGE_HIDDEN_VALUE_SIZE);
}

void page_form_begin(std::uint16_t number, const char* action, bool post) {
  page_form_open = number;
  std::uint8_t i = 0;
  while (i < PAGE_FORMS && page_forms[i].number != number) ++i;
  if (i == PAGE_FORMS) {  // a new one takes the place of the oldest
    i = page_form_next;
    page_form_next = static_cast<std::uint8_t>((page_form_next + 1) % PAGE_FORMS);
  }
  PageForm& form = page_forms[i];
  if (form.number != number) form.ended = false;
  form.number = number;
  form.post = post;
  char resolved[PAGE_ADDRESS_SIZE];
  text_copy(form.action, page_with_base(action != nullptr ? action : "", resolved), PAGE_ACTION_SIZE);
}

void page_form_end() {
  for (PageForm& form : page_forms)
    if (form.number != 0 && form.number == page_form_open) form.ended = true;
  page_form_open = 0;
}

void page_forms_end() {
  for (PageForm& form : page_forms) form.ended = true;
  page_form_open = 0;
}

std::uint16_t page_current_form() { return page_form_open; }

void page_forget_forms() {
  page_hidden_count = 0;
  page_field_orders = 0;
  page_form_open = 0;
  page_form_next = 0;
  for (PageForm& form : page_forms) form.number = 0;
}

std::uint16_t page_next_field_order() { return page_field_orders++; }
std::uint16_t page_field_orders_given() { return page_field_orders; }
void page_set_field_orders(std::uint16_t given) { page_field_orders = given; }

const PageForm* page_form_of(const PageItem* item) {
  if (item == nullptr || item->form == 0) return nullptr;
  for (const PageForm& form : page_forms)
    if (form.number == item->form) return &form;
  return nullptr;
}

const char* page_form_query(const PageItem* pressed) {
  if (!page_is_item(pressed)) return nullptr;
  const PageForm* form = page_form_of(pressed);
  return form != nullptr && page_build_query(pressed, form) ? page_query : nullptr;
}

void page_submit_form(PageItem* item) {
  if (!page_is_item(item)) return;
  const PageForm* form = page_form_of(item);
  // Fields below the screen read so far would be left out without a word.
  if (form != nullptr && !form->ended) {
    page_host->set_status(PAGE_TEXT_FORM_UNREAD);
    return;
  }
  if (form == nullptr || !page_build_query(item, form)) {
    page_host->set_status(PAGE_TEXT_FORM_TOO_LONG);
    return;
  }
  if (form->post)
    page_host->submit(form->action, page_query);
  else
    page_host->submit(page_query, nullptr);
}
