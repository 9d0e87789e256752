// The tokenizer: text, tags with their attributes, comments and raw text,
// one character at a time with all state kept between pieces.
#include "apps/browser/html/html_charset.h"
#include "apps/browser/html/html_parts.h"
#include "kernel/text.h"

namespace {

HtmlParser& p = html_parser;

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
    name[(*len)++] = text_lower(static_cast<char>(c));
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
    html_open_ref();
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
    html_char(c >= 0x20 && c != 0x7F ? c : HTML_UNKNOWN_CHAR);  // control codes show as '?'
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
    if (p.attr_len > 0) {  // "checked>": a valueless attribute at the tag's end counts too
      p.value_len = 0;
      html_report_attribute();
    }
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
    html_open_ref();
  } else {
    html_append_value(c);
  }
}

void html_quoted_byte(std::uint8_t c) {
  if (c == p.quote) {
    html_report_attribute();
    html_next_attribute();
  } else if (c == '&') {
    html_open_ref();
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
  if (p.raw_end[2] == 't' && p.raw_end[3] == 'e') html_textarea_byte(c);
  if (text_lower(static_cast<char>(c)) == p.raw_end[p.raw_match])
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

}  // namespace

void html_append_value(std::uint8_t c) {
  if (p.value_len + 2 < HTML_VALUE_SIZE)
    p.value[p.value_len++] = static_cast<char>(c);
  else
    p.value_long = true;  // never reported, but the tag is still read to its end
}

void html_textarea_byte(std::uint8_t c) {
  if (p.textarea_len < HTML_TEXTAREA_SIZE - 1)
    p.textarea_text[p.textarea_len] = html_is_space(c) && c != '\n' ? ' ' : static_cast<char>(c);
  if (p.textarea_len < 0xFFFF) ++p.textarea_len;
}

bool html_in_value() { return p.state == HTML_S_VALUE || p.state == HTML_S_QUOTED; }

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
