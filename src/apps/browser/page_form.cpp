// Forms: hidden inputs remembered with their form, and the query a pressed
// button sends: the form's action, then name=value for its text entries,
// the button itself and its hidden inputs, each form-encoded.
#include "apps/browser/browser.h"
#include "apps/browser/html_charset.h"
#include "apps/browser/page_parts.h"
#include "gui/text.h"
#include "kernel/cp437.h"
#include "kernel/charset.h"
#include "kernel/text.h"

namespace {

PageHidden page_hidden[PAGE_HIDDEN_FIELDS];
std::uint8_t page_hidden_count;
std::uint16_t page_field_orders;  // numbers handed out since the page was cleared
char page_query[PAGE_QUERY_SIZE];
char page_value_copy[PAGE_VALUE_SIZE];

constexpr char PAGE_HEX[] = "0123456789ABCDEF";

bool page_same_form(const PageForm& a, const PageForm& b) {
  return gui_text_same(a.action, b.action) && gui_text_same(a.name, b.name);
}

void page_set_form(PageForm* form, const char* form_name, const char* action) {
  text_copy(form->name, form_name, PAGE_FORM_NAME_SIZE);
  text_copy(form->action, action, PAGE_ACTION_SIZE);
}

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
// screen's text, taken to ASCII on a copy so that the page keeps showing it.
bool page_append_field(std::uint16_t* at, bool* first, const char* name, const char* value) {
  if (name[0] == 0) return true;  // an unnamed field is not sent
  text_copy(page_value_copy, value, PAGE_VALUE_SIZE);
  std::uint16_t n = 0;
  while (page_value_copy[n] != 0) ++n;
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

bool page_is_button(const PageItem* item) {
  return item != nullptr && item >= page_items && item < page_items + page_widget_count &&
         page_widgets[item - page_items].type == GUI_BUTTON;
}

// A field a query sends.
struct PageSent {
  std::uint16_t order;
  const char* name;
  const char* value;
};

// The form's text entries, the pressed button and the form's hidden inputs,
// in document order.
std::uint8_t page_fields_sent(const PageItem* pressed, PageSent* sent) {
  const PageForm& form = pressed->field.form;
  std::uint8_t n = 0;
  for (std::uint8_t i = 0; i < page_widget_count; ++i) {
    const PageField& field = page_items[i].field;
    const std::uint8_t type = page_widgets[i].type;
    if (type != GUI_BUTTON && type != GUI_TEXTENTRY) continue;
    if (!page_same_form(field.form, form)) continue;
    if (field.kind != PAGE_ITEM_ENTRY && &page_items[i] != pressed) continue;  // other buttons stay out
    sent[n++] = {field.order, field.input_name, field.value};
  }
  for (std::uint8_t i = 0; i < page_hidden_count; ++i) {
    const PageHidden& hidden = page_hidden[i];
    if (page_same_form(hidden.form, form)) sent[n++] = {hidden.order, hidden.input_name, hidden.value};
  }
  for (std::uint8_t i = 1; i < n; ++i)
    for (std::uint8_t j = i; j > 0 && sent[j - 1].order > sent[j].order; --j) {
      const PageSent earlier = sent[j - 1];
      sent[j - 1] = sent[j];
      sent[j] = earlier;
    }
  return n;
}

bool page_build_query(const PageItem* pressed) {
  std::uint16_t at = 0;
  bool first = true;
  if (!page_begin_query(pressed->field.form.action, &at)) return false;
  PageSent sent[PAGE_WIDGETS + PAGE_HIDDEN_FIELDS];
  const std::uint8_t n = page_fields_sent(pressed, sent);
  for (std::uint8_t i = 0; i < n; ++i)
    if (!page_append_field(&at, &first, sent[i].name, sent[i].value)) return false;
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

void page_add_hidden(const char* value, const char* input_name, const char* form_name, const char* action) {
  const std::uint16_t order = page_next_field_order();
  if (input_name == nullptr || input_name[0] == 0) return;
  PageForm form;
  page_set_form(&form, form_name, action);
  char name[PAGE_INPUT_NAME_SIZE];
  text_copy(name, input_name, PAGE_INPUT_NAME_SIZE);
  // A field seen again (Down lays the page out again) takes its old place.
  std::uint8_t i = 0;
  while (i < page_hidden_count &&
         !(page_same_form(page_hidden[i].form, form) && gui_text_same(page_hidden[i].input_name, name)))
    ++i;
  if (i == PAGE_HIDDEN_FIELDS) return;  // the table is full: the field is dropped
  PageHidden& hidden = page_hidden[i];
  if (i == page_hidden_count) {
    ++page_hidden_count;
    hidden.order = order;
  }
  hidden.form = form;
  text_copy(hidden.input_name, name, PAGE_INPUT_NAME_SIZE);
  text_copy(hidden.value, value, PAGE_VALUE_SIZE);
}

void page_forget_hidden() {
  page_hidden_count = 0;
  page_field_orders = 0;
}

std::uint16_t page_next_field_order() { return page_field_orders++; }

const char* page_form_query(const PageItem* pressed) {
  return page_is_button(pressed) && page_build_query(pressed) ? page_query : nullptr;
}

void page_submit_form(PageItem* item) {
  if (!page_is_button(item)) return;
  if (!page_build_query(item)) {
    browser_set_status(BROWSER_TEXT_FORM_TOO_LONG);
    return;
  }
  browser_follow_link(page_query);
}
