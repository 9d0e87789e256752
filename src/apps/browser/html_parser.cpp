// The tokenizer: bytes decoded to characters (UTF-8 or windows-1252), then
// text, tags with their attributes, comments, raw text and character
// references, one byte at a time with all state kept between pieces.
//
// A character that came from a multi-byte sequence or a reference is never
// markup: a curly quote inside a quoted value does not end it, and "&lt;"
// opens no tag.
#include "apps/browser/html_charset.h"
#include "apps/browser/html_parts.h"
#include "apps/browser/page.h"

HtmlParser html_parser;

namespace {

HtmlParser& p = html_parser;

constexpr std::uint32_t HTML_ELLIPSIS = 0x2026;
constexpr std::uint32_t HTML_LAST_CHAR = 0x10FFFF;

bool html_is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool html_is_ref_char(std::uint8_t c) { return html_is_letter(c) || (c >= '0' && c <= '9'); }

void html_handle(std::uint8_t c);
void html_ref_flush();

void html_append_value(std::uint8_t c) {
  if (p.value_len + 2 < HTML_VALUE_SIZE)
    p.value[p.value_len++] = static_cast<char>(c);
  else
    p.value_long = true;  // never reported, but the tag is still read to its end
}

bool html_in_value() { return p.state == HTML_S_VALUE || p.state == HTML_S_QUOTED; }

// A character that is not markup, wherever it stands.
void html_literal(std::uint8_t c) {
  if (c == HTML_NO_CHAR) return;
  if (p.ref_open) html_ref_flush();
  switch (p.state) {
    case HTML_S_TEXT:
    case HTML_S_PLAIN:
      html_char(c);
      break;
    case HTML_S_VALUE:
    case HTML_S_QUOTED:
      html_append_value(c);
      break;
    case HTML_S_COMMENT:
      p.tag_len = 0;
      break;
    case HTML_S_RAWTEXT:
      p.raw_match = 0;
      break;
    default:
      html_handle('?');  // in a name: no letter of a known one
      break;
  }
}

void html_literal_code(std::uint32_t code_point) {
  if (code_point == HTML_ELLIPSIS) {
    for (int i = 0; i < 3; ++i) html_literal('.');
    return;
  }
  html_literal(html_screen_char(code_point));
}

// A '&' and what followed it, as written.
void html_ref_flush() {
  p.ref_open = false;
  if (html_in_value()) {
    html_append_value('&');
    for (std::uint8_t i = 0; i < p.ref_len; ++i) html_append_value(static_cast<std::uint8_t>(p.ref[i]));
  } else {
    html_char('&');
    for (std::uint8_t i = 0; i < p.ref_len; ++i) html_char(static_cast<std::uint8_t>(p.ref[i]));
  }
}

void html_ref_end() {
  std::uint32_t code_point = 0;
  if (!html_ref_lookup(p.ref, p.ref_len, &code_point)) {
    html_ref_flush();
    html_handle(';');
    return;
  }
  p.ref_open = false;
  if (code_point == '\t' || code_point == '\n' || code_point == '\r' || code_point == '\f') {
    if (html_in_value())
      html_append_value(' ');
    else if (p.pre)
      html_handle(static_cast<std::uint8_t>(code_point));
    else
      html_space();
    return;
  }
  html_literal_code(code_point);
}

// True when the byte belonged to the reference in hand.
bool html_ref_byte(std::uint8_t c) {
  if (c == ';') {
    html_ref_end();
    return true;
  }
  const bool fits = p.ref_len + 1 < HTML_REF_SIZE;
  if (fits && (html_is_ref_char(c) || (c == '#' && p.ref_len == 0))) {
    p.ref[p.ref_len++] = static_cast<char>(c);
    return true;
  }
  html_ref_flush();  // no reference: the byte is read as if the '&' had been text
  return false;
}

void html_tag_name_done(std::uint8_t next_state) {
  p.tag[p.tag_len] = 0;
  p.state = next_state;
  p.attr_len = 0;
  p.attr_long = false;
  html_tag_begin();
}

void html_report_attribute() {
  p.attr[p.attr_len] = 0;
  p.value[p.value_len] = 0;
  if (!p.attr_long && !p.value_long) html_tag_attribute(p.attr, p.value);
}

// Between attributes, before the next name.
void html_next_attribute() {
  p.state = HTML_S_ATTR;
  p.attr_len = 0;
  p.attr_long = false;
}

void html_end_tag() {
  p.state = HTML_S_TEXT;  // the action may choose raw text instead
  html_tag_end();
}

void html_append_name(char* name, std::uint8_t* len, bool* too_long, std::uint8_t c) {
  if (*len + 1 < HTML_NAME_SIZE)
    name[(*len)++] = static_cast<char>(html_lower(c));
  else
    *too_long = true;
}

void html_start_value() {
  p.state = HTML_S_VALUE;
  p.value_len = 0;
  p.value_long = false;
}

void html_text_byte(std::uint8_t c) {
  if (c == '<') {
    p.state = HTML_S_TAG;
    p.tag_len = 0;
    p.tag_long = false;
  } else if (c == '&') {
    p.ref_open = true;
    p.ref_len = 0;
  } else if (html_is_space(c)) {
    if (!p.pre)
      html_space();
    else if (c == '\n' && p.pre_start)
      p.pre_start = false;  // the line feed right after <pre> is not shown
    else if (c == '\n')
      html_newline();
    else if (c == '\t')
      html_tab();
    else if (c != '\r')
      html_char(' ');
  } else {
    html_char(c);
  }
}

void html_tag_byte(std::uint8_t c) {
  if (p.tag_len == 0 && !html_is_letter(c) && c != '/' && c != '!' && c != '?') {
    p.state = HTML_S_TEXT;  // "a < b": the '<' is text
    html_char('<');
    html_text_byte(c);
    return;
  }
  if (c == '>') {
    html_tag_name_done(HTML_S_ATTR);
    html_end_tag();
  } else if (html_is_space(c) || (c == '/' && p.tag_len > 0)) {
    html_tag_name_done(HTML_S_ATTR);
  } else {
    html_append_name(p.tag, &p.tag_len, &p.tag_long, c);
    if (p.tag_len == 3 && p.tag[0] == '!' && p.tag[1] == '-' && p.tag[2] == '-') {
      p.state = HTML_S_COMMENT;
      p.tag_len = 0;
    }
  }
}

void html_attr_byte(std::uint8_t c) {
  if (c == '>') {
    html_end_tag();
  } else if (html_is_space(c) || c == '/') {
    if (p.attr_len > 0) {
      p.value_len = 0;
      html_report_attribute();  // valueless, unless a '=' follows
      if (c == '/')
        html_next_attribute();
      else
        p.state = HTML_S_AFTERATTR;
    }
  } else if (c == '=') {
    html_start_value();
  } else {
    html_append_name(p.attr, &p.attr_len, &p.attr_long, c);
  }
}

void html_after_attr_byte(std::uint8_t c) {
  if (html_is_space(c)) return;
  if (c == '=') {
    html_start_value();
  } else if (c == '>') {
    html_end_tag();
  } else {
    html_next_attribute();
    if (c != '/') html_append_name(p.attr, &p.attr_len, &p.attr_long, c);
  }
}

void html_value_byte(std::uint8_t c) {
  if (c == '>') {
    html_report_attribute();
    html_end_tag();
  } else if (p.value_len == 0 && !p.value_long && html_is_space(c)) {
    // blanks between '=' and the value
  } else if (p.value_len == 0 && !p.value_long && (c == '"' || c == '\'')) {
    p.state = HTML_S_QUOTED;
    p.quote = c;
  } else if (html_is_space(c)) {
    html_report_attribute();
    html_next_attribute();
  } else if (c == '&') {
    p.ref_open = true;
    p.ref_len = 0;
  } else {
    html_append_value(c);
  }
}

void html_quoted_byte(std::uint8_t c) {
  if (c == p.quote) {
    html_report_attribute();
    html_next_attribute();
  } else if (c == '&') {
    p.ref_open = true;
    p.ref_len = 0;
  } else {
    html_append_value(html_is_space(c) ? ' ' : c);
  }
}

// A comment ends at a '>' right after a dash.
void html_comment_byte(std::uint8_t c) {
  if (c == '-') {
    if (p.tag_len < 2) ++p.tag_len;
  } else if (c == '>' && p.tag_len > 0) {
    p.state = HTML_S_TEXT;
  } else {
    p.tag_len = 0;
  }
}

void html_raw_byte(std::uint8_t c) {
  if (p.raw_end[p.raw_match] == 0) {
    // "</script" seen: a blank, '/' or '>' makes it the end tag.
    if (html_is_space(c) || c == '/' || c == '>') {
      p.state = HTML_S_TAG;
      p.tag_len = 0;
      p.tag_long = false;
      for (const char* n = p.raw_end + 1; *n != 0; ++n) html_append_name(p.tag, &p.tag_len, &p.tag_long, *n);
      html_tag_byte(c == '/' ? ' ' : c);
      return;
    }
    p.raw_match = 0;
  }
  if (html_lower(c) == static_cast<std::uint8_t>(p.raw_end[p.raw_match]))
    ++p.raw_match;
  else
    p.raw_match = c == '<' ? 1 : 0;
}

void html_plain_byte(std::uint8_t c) {
  if (c == '\n')
    html_newline();
  else if (c == '\t')
    html_tab();
  else if (c == ' ')
    html_char(' ');
  else if (c >= 0x20 && c != 0x7F)
    html_char(c);
  else if (c != '\r')
    html_char(HTML_UNKNOWN_CHAR);
}

void html_handle(std::uint8_t c) {
  if (p.ref_open && html_ref_byte(c)) return;
  switch (p.state) {
    case HTML_S_TEXT:
      html_text_byte(c);
      break;
    case HTML_S_TAG:
      html_tag_byte(c);
      break;
    case HTML_S_ATTR:
      html_attr_byte(c);
      break;
    case HTML_S_AFTERATTR:
      html_after_attr_byte(c);
      break;
    case HTML_S_VALUE:
      html_value_byte(c);
      break;
    case HTML_S_QUOTED:
      html_quoted_byte(c);
      break;
    case HTML_S_COMMENT:
      html_comment_byte(c);
      break;
    case HTML_S_RAWTEXT:
      html_raw_byte(c);
      break;
    default:
      html_plain_byte(c);
      break;
  }
}

// A byte from 0x80 up in a UTF-8 page. A sequence that breaks off shows as
// one '?'; the byte that broke it is read afresh.
void html_utf8_byte(std::uint8_t b) {
  if (p.utf8_left > 0) {
    if ((b & 0xC0) == 0x80) {
      p.utf8_code = (p.utf8_code << 6) | (b & 0x3Fu);
      if (--p.utf8_left > 0) return;
      const std::uint32_t code = p.utf8_code;
      if (code >= p.utf8_min && code <= HTML_LAST_CHAR && (code < 0xD800 || code > 0xDFFF))
        html_literal_code(code);
      else
        html_literal(HTML_UNKNOWN_CHAR);
      return;
    }
    p.utf8_left = 0;
    html_literal(HTML_UNKNOWN_CHAR);
  }
  if (b >= 0xC2 && b <= 0xDF) {
    p.utf8_code = b & 0x1Fu, p.utf8_left = 1, p.utf8_min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    p.utf8_code = b & 0x0Fu, p.utf8_left = 2, p.utf8_min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    p.utf8_code = b & 0x07u, p.utf8_left = 3, p.utf8_min = 0x10000;
  } else {
    html_literal(HTML_UNKNOWN_CHAR);  // a stray continuation byte, or a lead byte no character has
  }
}

}  // namespace

void html_copy(char* to, const char* from, std::uint8_t size) {
  std::uint8_t i = 0;
  for (; i + 1 < size && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
}

bool html_same_folded(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (html_lower(static_cast<std::uint8_t>(*a)) != html_lower(static_cast<std::uint8_t>(*b))) return false;
  return *a == *b;
}

namespace {

// The charsets a page may name: UTF-8, and the Latin ones read as windows-1252.
bool html_charset_named(const char* name, std::uint8_t* charset) {
  static constexpr const char* UTF8[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};
  static constexpr const char* CP1252[] = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                                           "latin1", "l1", "us-ascii", "ascii", "x-cp1252"};
  for (const char* known : UTF8)
    if (html_same_folded(name, known)) return *charset = HTML_CHARSET_UTF8, true;
  for (const char* known : CP1252)
    if (html_same_folded(name, known)) return *charset = HTML_CHARSET_CP1252, true;
  return false;
}

}  // namespace

void html_set_charset(const char* name) {
  if (name != nullptr && html_charset_named(name, &p.charset)) p.charset_fixed = true;
}

void html_meta_charset(const char* name) {
  std::uint8_t charset = 0;
  if (!p.charset_fixed && html_charset_named(name, &charset)) p.charset = charset;
}

void html_init() {
  p = HtmlParser{};
  p.state = HTML_S_TEXT;
  p.charset = HTML_CHARSET_UTF8;
  html_output_reset();
}

void html_set_plain_text() {
  p.state = HTML_S_PLAIN;
  p.pre = true;
  page_set_preformatted(true);
}

void html_parse(const char* bytes, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      if (p.utf8_left > 0) {
        p.utf8_left = 0;  // the sequence broke off
        html_literal(HTML_UNKNOWN_CHAR);
      }
      html_handle(b);
    } else if (p.charset == HTML_CHARSET_UTF8) {
      html_utf8_byte(b);
    } else {
      html_literal_code(html_unicode_of_cp1252(b));
    }
  }
  page_show();
}

void html_finish() {
  if (p.utf8_left > 0) {
    p.utf8_left = 0;
    html_literal(HTML_UNKNOWN_CHAR);
  }
  if (p.ref_open && (p.state == HTML_S_TEXT)) html_ref_flush();
  html_close_link();
  page_finish();
}
