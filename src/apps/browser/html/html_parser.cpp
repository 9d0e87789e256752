// Bytes to characters: UTF-8 or windows-1252 decoded, each character handed
// to the tokenizer, and the parser's life from a document's start to its end.
//
// A character that came from a multi-byte sequence or a reference is never
// markup: a curly quote inside a quoted value does not end it, and "&lt;"
// opens no tag.
#include "apps/browser/html/html_charset.h"
#include "apps/browser/html/html_parts.h"
#include "apps/browser/page/page.h"
#include "kernel/text.h"

HtmlParser html_parser;

void html_reset() { html_parser = HtmlParser{}; }

namespace {
HtmlParser html_saved;
}  // namespace

void html_save() { html_saved = html_parser; }
void html_restore() { html_parser = html_saved; }

namespace {

HtmlParser& p = html_parser;

// A byte from 0x80 up in a UTF-8 page. A sequence that breaks off shows as
// one '?'; the byte that broke it is read afresh.
void html_utf8_byte(std::uint8_t b) {
  CsUtf8Step step = cs_utf8_step(&p.utf8, b);
  if (step == CS_UTF8_BROKEN) {
    html_literal(HTML_UNKNOWN_CHAR);
    step = cs_utf8_step(&p.utf8, b);
  }
  if (step == CS_UTF8_CHAR)
    html_literal_code(p.utf8.code);
  else if (step == CS_UTF8_NONE)
    html_literal(HTML_UNKNOWN_CHAR);
}

}  // namespace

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
    case HTML_S_TAG:
      if (p.tag_len == 0) {  // "<" and a letter beyond ASCII: text, as "a < b" is
        p.state = HTML_S_TEXT;
        html_char('<');
        html_char(c);
        break;
      }
      [[fallthrough]];
    default:
      html_handle('?');  // in a name: no letter of a known one
      break;
  }
}

void html_literal_code(std::uint32_t code_point) {
  char text[CS_SUBSTITUTE_SIZE];
  const std::uint8_t n = cs_screen_text(code_point, text);
  for (std::uint8_t i = 0; i < n; ++i) html_literal(static_cast<std::uint8_t>(text[i]));
}

namespace {

// The charsets a page may name: UTF-8, and the Latin ones read as windows-1252.
bool html_charset_named(const char* name, std::uint8_t* charset) {
  static constexpr const char* UTF8[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};
  static constexpr const char* CP1252[] = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                                           "latin1", "l1", "us-ascii", "ascii", "x-cp1252"};
  for (const char* known : UTF8)
    if (text_same_folded(name, known)) return *charset = HTML_CHARSET_UTF8, true;
  for (const char* known : CP1252)
    if (text_same_folded(name, known)) return *charset = HTML_CHARSET_CP1252, true;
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
    if (b > ' ' && b < 0x7F && b != '<' && b != '&' && p.state == HTML_S_TEXT && !p.ref_open &&
        !cs_utf8_pending(&p.utf8)) {
      html_char(b);  // most bytes of a page: plain text, the short way
    } else if (b < 0x80) {
      if (cs_utf8_pending(&p.utf8)) {
        p.utf8 = CsUtf8{};  // the sequence broke off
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
  if (cs_utf8_pending(&p.utf8)) {
    p.utf8 = CsUtf8{};
    html_literal(HTML_UNKNOWN_CHAR);
  }
  if (p.ref_open && (p.state == HTML_S_TEXT)) html_ref_flush();
  html_close_link();
  page_finish();
}

