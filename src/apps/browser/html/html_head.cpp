// The tags that speak of the document rather than show its text: a meta
// tag's charset and refresh, and a frame, which is shown as a link to it.
#include "apps/browser/html/html_parts.h"
#include "apps/browser/page/page.h"
#include "kernel/text.h"

namespace {

HtmlParser& p = html_parser;

// The charset named after "charset=" in a meta tag's content.
void html_content_charset(const char* content) {
  static constexpr char KEY[] = "charset=";
  for (const char* c = content; *c != 0; ++c) {
    std::uint8_t i = 0;
    while (KEY[i] != 0 && text_lower(c[i]) == KEY[i]) ++i;
    if (KEY[i] != 0) continue;
    char name[HTML_SHORT_SIZE];
    std::uint8_t n = 0;
    for (const char* v = c + i; n + 1 < HTML_SHORT_SIZE && *v != 0 && *v != ';' && *v != ' ' && *v != '"'; ++v)
      name[n++] = *v;
    name[n] = 0;
    html_meta_charset(name);
    return;
  }
}

// "5; url=/next" of a refresh: the address after "url=", without quotes.
const char* html_refresh_address(char* content) {
  char* c = content;
  while (*c != 0 && *c != ';' && *c != ',') ++c;
  if (*c == 0) return nullptr;  // a refresh of the page itself
  ++c;
  while (html_is_space(static_cast<std::uint8_t>(*c))) ++c;
  if (text_lower(c[0]) == 'u' && text_lower(c[1]) == 'r' && text_lower(c[2]) == 'l') {
    const char* after = c + 3;
    while (html_is_space(static_cast<std::uint8_t>(*after))) ++after;
    if (*after == '=') {
      c = const_cast<char*>(after + 1);
      while (html_is_space(static_cast<std::uint8_t>(*c))) ++c;
    }
  }
  if (*c == '\'' || *c == '"') ++c;
  char* end = c;
  while (*end != 0) ++end;
  while (end > c && (html_is_space(static_cast<std::uint8_t>(end[-1])) || end[-1] == '\'' || end[-1] == '"')) --end;
  *end = 0;
  return *c != 0 ? c : nullptr;
}

}  // namespace

void html_meta_attribute(const char* name, const char* value) {
  if (text_same_folded(name, "charset")) {
    html_meta_charset(value);
  } else if (text_same_folded(name, "content")) {
    html_content_charset(value);
    text_copy(p.attrs.target, value, HTML_VALUE_SIZE);
  } else if (text_same_folded(name, "http-equiv")) {
    p.attrs.refresh = text_same_folded(value, "refresh");
  }
}

// A page that sends its reader on: a link at the top, even from the head.
void html_meta_end() {
  if (!p.attrs.refresh) return;
  const char* address = html_refresh_address(p.attrs.target);
  if (address == nullptr) return;
  const std::uint8_t hidden = p.hidden;
  p.hidden = 0;
  html_line_end();
  page_link_begin(address);
  html_show_text("Refresh: ");
  html_show_text(address);
  page_link_end();
  html_newline();
  p.hidden = hidden;
}

// A frame is shown as a link to it, by its name where it has one.
void html_frame_end() {
  if (p.attrs.target[0] == 0) return;
  html_set_mode(HTML_MODE_TEXT);
  html_line_end();
  html_show_text("[ ");
  page_link_begin(p.attrs.target);
  html_show_text(p.attrs.name[0] != 0 ? p.attrs.name : p.attrs.target);
  page_link_end();
  html_show_text(" ]");
  html_newline();
}
