// Bytes of a charset to the screen's characters.
#include "apps/email/mime_text.h"

namespace {

constexpr std::uint8_t MIME_LF = 0x0A;
constexpr std::uint8_t MIME_CR = 0x0D;
constexpr std::uint8_t MIME_TAB = 0x09;

struct MimeCharsetName {
  const char* name;
  MimeCharset charset;
};
constexpr MimeCharsetName MIME_CHARSETS[] = {
    {"utf-8", MIME_CS_UTF8},         {"utf8", MIME_CS_UTF8},         {"iso-8859-1", MIME_CS_LATIN},
    {"iso8859-1", MIME_CS_LATIN},    {"latin1", MIME_CS_LATIN},      {"windows-1252", MIME_CS_LATIN},
    {"cp1252", MIME_CS_LATIN},       {"us-ascii", MIME_CS_ASCII},    {"ascii", MIME_CS_ASCII},
};

std::uint8_t mime_lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c; }

void mime_text_code(MimeText* t, std::uint32_t code) {
  if (code == MIME_CR) return;
  if (code == MIME_LF) {
    t->sink.put(t->sink.context, "\n", 1);
    return;
  }
  if (code == MIME_TAB) code = ' ';
  char shown[CS_SUBSTITUTE_SIZE];
  const std::uint8_t n = cs_screen_text(code, shown);
  if (n > 0) t->sink.put(t->sink.context, shown, n);
}

// Bytes that made no UTF-8: undeclared text was Latin, declared text is broken.
void mime_text_unmade(MimeText* t, const std::uint8_t* bytes, std::uint8_t held) {
  if (t->charset != MIME_CS_RAW) {
    mime_text_code(t, CS_UNKNOWN_CHAR);
    return;
  }
  for (std::uint8_t i = 0; i < held; ++i) mime_text_code(t, cs_unicode_of_cp1252(bytes[i]));
}

}  // namespace

MimeCharset mime_charset_of(const std::uint8_t* name, std::uint16_t length) {
  // A language after '*' (RFC 2231) names no charset of its own.
  std::uint16_t end = 0;
  while (end < length && name[end] != '*') ++end;
  for (const MimeCharsetName& known : MIME_CHARSETS) {
    std::uint16_t i = 0;
    while (i < end && known.name[i] != '\0' && static_cast<std::uint8_t>(known.name[i]) == mime_lower(name[i])) ++i;
    if (i == end && known.name[i] == '\0') return known.charset;
  }
  return MIME_CS_ASCII;
}

void mime_text_start(MimeText* text, MimeCharset charset, MimeTextSink sink) {
  text->charset = charset;
  text->utf8 = CsUtf8{};
  text->sink = sink;
}

void mime_text_charset(MimeText* text, MimeCharset charset) {
  if (charset == text->charset) return;
  mime_text_flush(text);
  text->charset = charset;
}

void mime_text_byte(MimeText* t, std::uint8_t byte) {
  if (t->charset == MIME_CS_LATIN) {
    mime_text_code(t, cs_unicode_of_cp1252(byte));
    return;
  }
  if (t->charset == MIME_CS_ASCII) {
    mime_text_code(t, byte < 0x80 ? byte : CS_UNKNOWN_CHAR);
    return;
  }
  switch (cs_utf8_step(&t->utf8, byte)) {
    case CS_UTF8_MORE:
      return;
    case CS_UTF8_CHAR:
      mime_text_code(t, t->utf8.code);
      return;
    case CS_UTF8_NONE:
      mime_text_unmade(t, t->utf8.bytes, t->utf8.held);
      return;
    case CS_UTF8_BROKEN: {
      const CsUtf8 broken = t->utf8;
      mime_text_unmade(t, broken.bytes, broken.held);
      mime_text_byte(t, byte);  // read afresh; the decoder stands between characters
      return;
    }
  }
}

void mime_text_flush(MimeText* text) {
  if (!cs_utf8_pending(&text->utf8)) return;
  const CsUtf8 broken = text->utf8;
  text->utf8 = CsUtf8{};
  mime_text_unmade(text, broken.bytes, broken.held);
}
