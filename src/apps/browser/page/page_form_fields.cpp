// The page's form fields, kept from a form's start to its end whichever
// screen shows them: a field that scrolls away leaves its value (typed or
// given) here, one laid out again takes it back, and a query is built from
// here alone. The screen's widgets hold a field only while they show it.
#include "apps/browser/page/page_parts.h"
#include "kernel/text.h"

namespace {

// One field: its input name and its value, one after the other in the
// bytes, each with its terminator; `capacity` bytes for the value, which
// an entry's typing or a select's choice rewrites in place.
struct PageField {
  std::uint16_t order;  // its place among the page's fields
  std::uint16_t form;
  std::uint8_t kind;   // PAGE_ITEM_...
  std::uint8_t state;  // checkbox and radio: checked; select: the chosen option
  std::uint16_t at;    // the name's first byte in page_field_bytes
  std::uint8_t name_size;
  std::uint16_t capacity;
};

PageField page_fields[PAGE_FORM_FIELDS];
std::uint16_t page_field_count;
char page_field_bytes[PAGE_FORM_BYTES];
std::uint16_t page_field_used;

PageField* page_field_find(std::uint16_t order) {
  // Fields come in document order, so the one asked for is most often the last.
  for (std::uint16_t i = page_field_count; i > 0; --i)
    if (page_fields[i - 1].order == order) return &page_fields[i - 1];
  return nullptr;
}

char* page_field_value_of(PageField* field) { return page_field_bytes + field->at + field->name_size; }

void page_field_set_value(PageField* field, const char* value) {
  text_copy(page_field_value_of(field), value != nullptr ? value : "", field->capacity);
}

}  // namespace

bool page_field_keep(std::uint16_t order, std::uint8_t kind, std::uint8_t state, const char* name,
                     const char* value, std::uint16_t capacity) {
  const std::uint16_t form = page_current_form();
  if (form == 0) return true;  // outside a form nothing is sent
  if (page_is_full()) return true;  // dropped with the rest: it comes again when reading goes on
  if (page_field_find(order) != nullptr) return true;  // laid out again: what the user did with it stays
  if (name == nullptr) name = "";
  if (value == nullptr) value = "";
  const auto name_size = static_cast<std::uint8_t>(text_length(name, PAGE_INPUT_NAME_SIZE - 1) + 1);
  if (capacity == 0) capacity = 1;
  if (page_field_count == PAGE_FORM_FIELDS || capacity > PAGE_FORM_BYTES - page_field_used - name_size) {
    page_form_overflowed(form);  // the form is never sent without it
    return false;
  }
  PageField& field = page_fields[page_field_count++];
  field = PageField{order, form, kind, state, page_field_used, name_size, capacity};
  page_field_used = static_cast<std::uint16_t>(page_field_used + name_size + capacity);
  text_copy(page_field_bytes + field.at, name, name_size);
  page_field_set_value(&field, value);
  return true;
}

bool page_field_known(std::uint16_t order) { return page_field_find(order) != nullptr; }

const char* page_field_value(std::uint16_t order) {
  PageField* field = page_field_find(order);
  return field != nullptr ? page_field_value_of(field) : nullptr;
}

std::uint8_t page_field_state(std::uint16_t order) {
  const PageField* field = page_field_find(order);
  return field != nullptr ? field->state : 0;
}

void page_field_update(std::uint16_t order, std::uint8_t state, const char* value) {
  PageField* field = page_field_find(order);
  if (field == nullptr) return;
  field->state = state;
  if (value != nullptr) page_field_set_value(field, value);
}

void page_fields_uncheck(std::uint16_t form, const char* name, std::uint16_t except) {
  for (std::uint16_t i = 0; i < page_field_count; ++i) {
    PageField& field = page_fields[i];
    if (field.kind == PAGE_ITEM_RADIO && field.form == form && field.order != except &&
        text_same(page_field_bytes + field.at, name))
      field.state = 0;
  }
}

const PageFieldView* page_fields_of_form(std::uint16_t form, std::uint16_t* count) {
  static PageFieldView views[PAGE_FORM_FIELDS];  // one list at a time: each caller is done before the next
  std::uint16_t n = 0;
  for (std::uint16_t i = 0; i < page_field_count; ++i) {
    PageField& field = page_fields[i];
    if (field.form != form) continue;
    views[n++] = {field.order, field.kind, field.state, page_field_bytes + field.at, page_field_value_of(&field)};
  }
  // Document order: a page read again after a stop may bring a field that
  // was never shown after ones that were.
  for (std::uint16_t i = 1; i < n; ++i)
    for (std::uint16_t j = i; j > 0 && views[j - 1].order > views[j].order; --j) {
      const PageFieldView earlier = views[j - 1];
      views[j - 1] = views[j];
      views[j] = earlier;
    }
  *count = n;
  return views;
}

void page_fields_forget() {
  page_field_count = 0;
  page_field_used = 0;
}

