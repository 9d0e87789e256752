// What the parser hands to the layout: visible characters, white space
// collapsed outside `pre`, line breaks that never pile up into empty lines
// unless the page asks for them; a link's text goes to the layout as any
// text does, between the link's start and its end.
#include "apps/browser/html/html_parts.h"
#include "apps/browser/page/page.h"

namespace {

HtmlParser& p = html_parser;

constexpr std::uint8_t HTML_PARAGRAPH_BREAKS = 2;  // the line's end and one blank line

// An option's or a button's text is collected, not shown.
void html_collect(std::uint8_t c) {
  if (c == ' ' && (p.label_len == 0 || p.label[p.label_len - 1] == ' ')) return;
  if (p.label_len + 1 < HTML_LABEL_SIZE) p.label[p.label_len++] = static_cast<char>(c);
}

}  // namespace

void html_output_reset() {
  p.mode = HTML_MODE_TEXT;
  p.previous_mode = HTML_MODE_TEXT;
  p.hidden = 0;
  p.pre = false;
  p.last_space = true;  // no white space and no empty lines at the top of a page
  p.breaks = HTML_PARAGRAPH_BREAKS;
}

void html_char(std::uint8_t c) {
  if (p.collecting) return html_collect(c);
  if (p.hidden) return;
  p.bullet = false;
  p.last_space = false;
  p.breaks = 0;
  p.pre_start = false;
  page_put_char(static_cast<char>(c));
}

void html_space() {
  if (p.collecting) return html_collect(' ');
  if (p.hidden || p.last_space) return;
  p.last_space = true;
  page_put_char(' ');
}

void html_newline() {
  if (p.collecting) return html_collect(' ');
  if (p.hidden) return;
  p.last_space = true;
  p.pre_start = false;
  if (p.breaks < HTML_PARAGRAPH_BREAKS) ++p.breaks;
  page_put_char('\n');
}

// A block inside a list item starts on the bullet's line.
void html_line_end() {
  if (p.breaks == 0 && !p.bullet) html_newline();
}

void html_paragraph() {
  if (p.bullet) return;
  html_line_end();
  if (p.breaks < HTML_PARAGRAPH_BREAKS) html_newline();
}

void html_tab() {
  const auto n = static_cast<std::uint8_t>(HTML_TAB - page_text_column() % HTML_TAB);
  for (std::uint8_t i = 0; i < n; ++i) html_char(' ');
}

void html_set_mode(std::uint8_t mode) {
  if (mode == p.mode) return;
  p.previous_mode = p.mode;
  p.mode = mode;
}

void html_close_link() {
  if (p.mode != HTML_MODE_LINK) return;
  p.mode = p.previous_mode;
  page_link_end();
}

void html_show_text(const char* text) {
  for (const char* c = text; *c != 0; ++c) {
    if (*c == ' ')
      html_space();
    else
      html_char(static_cast<std::uint8_t>(*c));
  }
}
