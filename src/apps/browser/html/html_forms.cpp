// Forms as the parser reads them: inputs by their type, selects with their
// options, buttons with their text and text areas with theirs, each handed
// to the layout when it is complete.
#include "apps/browser/html/html_parts.h"
#include "apps/browser/page/page.h"
#include "kernel/text.h"

namespace {

HtmlParser& p = html_parser;

void html_start_collecting() {
  p.collecting = true;
  p.label_len = 0;
}

// The text collected, without the blank it may end in.
const char* html_label() {
  while (p.label_len > 0 && p.label[p.label_len - 1] == ' ') --p.label_len;
  p.label[p.label_len] = 0;
  return p.label;
}

}  // namespace

// Input types that show a text entry: "text" and the newer kinds that are text to us.
std::uint8_t html_input_kind(const char* type) {
  static constexpr const char* TEXT_TYPES[] = {"text", "search", "email", "url", "tel", "number"};
  for (const char* text : TEXT_TYPES)
    if (text_same_folded(type, text)) return HTML_INPUT_TEXT;
  if (text_same_folded(type, "submit")) return HTML_INPUT_SUBMIT;
  if (text_same_folded(type, "image")) return HTML_INPUT_IMAGE;
  if (text_same_folded(type, "hidden")) return HTML_INPUT_HIDDEN;
  if (text_same_folded(type, "password")) return HTML_INPUT_PASSWORD;
  if (text_same_folded(type, "checkbox")) return HTML_INPUT_CHECKBOX;
  if (text_same_folded(type, "radio")) return HTML_INPUT_RADIO;
  return HTML_INPUT_OTHER;  // reset, button, file and the like: nothing to send
}

// "33" and "5px" give 33 and 5; a value without digits gives 0.
std::uint8_t html_input_size(const char* value) {
  std::uint16_t size = 0;
  for (const char* c = value; *c >= '0' && *c <= '9' && size <= HTML_INPUT_SIZE_MAX; ++c)
    size = static_cast<std::uint16_t>(size * 10 + (*c - '0'));
  return static_cast<std::uint8_t>(size > HTML_INPUT_SIZE_MAX ? HTML_INPUT_SIZE_MAX : size);
}

void html_input_end() {
  if (p.mode != HTML_MODE_FORM) return;
  const HtmlTagAttributes& a = p.attrs;
  switch (a.input_kind) {
    case HTML_INPUT_DEFAULT:
    case HTML_INPUT_TEXT:
    case HTML_INPUT_PASSWORD:
      if (a.name[0] != 0) {
        page_add_text_entry(a.value, a.size > 0 ? a.size : PAGE_DEFAULT_ENTRY_SIZE, a.name,
                            a.input_kind == HTML_INPUT_PASSWORD);
        p.breaks = 0;
      }
      break;
    case HTML_INPUT_HIDDEN:
      page_add_hidden(a.value, a.name);
      break;
    case HTML_INPUT_SUBMIT:
      // A button without a name still submits its form; only its own value is not sent.
      page_add_submit(nullptr, a.name, a.value[0] != 0 ? a.value : "Submit");
      p.breaks = 0;
      break;
    case HTML_INPUT_IMAGE:
      page_add_image_button(a.value[0] != 0 ? a.value : a.target[0] != 0 ? a.target : "Submit", a.name);  // or its alt
      p.breaks = 0;
      break;
    case HTML_INPUT_CHECKBOX:
    case HTML_INPUT_RADIO:
      page_add_check(a.value, a.name, a.checked, a.input_kind == HTML_INPUT_RADIO);
      p.breaks = 0;
      break;
    default:
      break;
  }
}


void html_select_start() {
  if (p.mode == HTML_MODE_FORM && !p.hidden) page_select_begin(p.attrs.name);
  p.hidden = static_cast<std::uint8_t>(p.hidden | HTML_HIDE_SELECT);
}

void html_select_stop() {
  html_option_end();
  p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_SELECT);
  page_select_end();
}

void html_option_start() {
  html_option_end();
  if (!(p.hidden & HTML_HIDE_SELECT)) return;
  p.option_open = true;
  p.option_selected = p.attrs.checked;
  p.option_has_value = p.attrs.has_value;
  text_copy(p.option_value, p.attrs.value, HTML_INPUT_VALUE_SIZE);
  html_start_collecting();
}

void html_option_end() {
  if (!p.option_open) return;
  p.option_open = p.collecting = false;
  const char* text = html_label();
  page_select_option(p.option_has_value ? p.option_value : text, text, p.option_selected);
}

void html_button_start() {
  html_button_end();
  if (p.mode != HTML_MODE_FORM || p.hidden ||
      (p.attrs.input_kind != HTML_INPUT_DEFAULT && p.attrs.input_kind != HTML_INPUT_SUBMIT))
    return;  // a reset or script button sends nothing: its text is shown as text
  p.button_open = true;
  text_copy(p.control_name, p.attrs.name, HTML_SHORT_SIZE);
  text_copy(p.button_value, p.attrs.value, HTML_INPUT_VALUE_SIZE);
  html_start_collecting();
}

void html_button_end() {
  if (!p.button_open) return;
  p.button_open = p.collecting = false;
  const char* label = html_label();
  page_add_submit(label[0] != 0 ? label : "Submit", p.control_name, p.button_value);
  p.breaks = 0;
}

void html_textarea_start() {
  text_copy(p.control_name, p.attrs.name, HTML_SHORT_SIZE);
  p.textarea_rows = p.attrs.rows;
  p.textarea_cols = p.attrs.size;
  p.textarea_len = 0;
  p.state = HTML_S_RAWTEXT;
  p.raw_match = 0;
}

void html_textarea_end() {
  constexpr std::uint8_t END_TAG = 10;  // "</textarea", stored with the text when it fitted
  std::uint16_t n = p.textarea_len >= END_TAG ? static_cast<std::uint16_t>(p.textarea_len - END_TAG) : 0;
  if (n > HTML_TEXTAREA_SIZE - 1) n = HTML_TEXTAREA_SIZE - 1;
  p.textarea_text[n] = 0;
  const char* text = p.textarea_text;
  if (text[0] == '\r') ++text;
  if (text[0] == '\n') ++text;  // as after <pre>
  if (p.mode == HTML_MODE_FORM && !p.hidden && p.control_name[0] != 0) {
    page_add_textarea(text, p.textarea_rows, p.textarea_cols, p.control_name);
    p.breaks = 0;
  }
}
