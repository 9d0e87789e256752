// Typed text on its way out: code page 437 to UTF-8, and encoded words for
// header text beyond ASCII.
#include "apps/email/mail_parts.h"
#include "kernel/cp437.h"
#include "kernel/text.h"

namespace {

// Twelve characters make at most 36 UTF-8 bytes, 48 in base64: a word of 60
// characters, so that every header line stays within 78.
constexpr std::uint8_t MAIL_WORD_CHARS = 12;
constexpr char MAIL_BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The UTF-8 form of one typed character; returns its length (1 to 3).
std::uint8_t mail_utf8(std::uint8_t cp437, std::uint8_t* out) {
  // A control code would break the line it stands in.
  return cs_utf8(cp437 < 0x20 ? U' ' : cs_cp437_unicode(cp437), out);
}

void mail_put_base64(MailWriter* w, const std::uint8_t* bytes, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; i = static_cast<std::uint16_t>(i + 3)) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < n ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < n ? bytes[i + 2] : 0;
    const std::uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    mail_put_byte(w, static_cast<std::uint8_t>(MAIL_BASE64[(group >> 18) & 0x3F]));
    mail_put_byte(w, static_cast<std::uint8_t>(MAIL_BASE64[(group >> 12) & 0x3F]));
    mail_put_byte(w, i + 1 < n ? static_cast<std::uint8_t>(MAIL_BASE64[(group >> 6) & 0x3F]) : '=');
    mail_put_byte(w, i + 2 < n ? static_cast<std::uint8_t>(MAIL_BASE64[group & 0x3F]) : '=');
  }
}

}  // namespace

void mail_put_byte(MailWriter* w, std::uint8_t byte) {
  if (w->length < w->size) w->out[w->length++] = byte;
}

void mail_put(MailWriter* w, const char* text) {
  for (; *text != '\0'; ++text) mail_put_byte(w, static_cast<std::uint8_t>(*text));
}

void mail_put_number(MailWriter* w, std::uint32_t value, std::uint8_t digits) {
  char text[TEXT_DECIMAL_SIZE];
  text_decimal(value, digits, text);
  mail_put(w, text);
}

void mail_put_char(MailWriter* w, std::uint8_t cp437) {
  std::uint8_t bytes[MAIL_UTF8_MAX];
  const std::uint8_t n = mail_utf8(cp437, bytes);
  for (std::uint8_t i = 0; i < n; ++i) mail_put_byte(w, bytes[i]);
}

void mail_put_typed(MailWriter* w, const char* text, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) mail_put_char(w, static_cast<std::uint8_t>(text[i]));
}

bool mail_is_ascii(const char* text, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i)
    if (static_cast<std::uint8_t>(text[i]) >= 0x80) return false;
  return true;
}

void mail_put_encoded(MailWriter* w, const char* text, std::uint16_t n) {
  for (std::uint16_t start = 0; start < n; start = static_cast<std::uint16_t>(start + MAIL_WORD_CHARS)) {
    if (start != 0) mail_put(w, "\r\n ");
    std::uint8_t bytes[MAIL_WORD_CHARS * MAIL_UTF8_MAX];
    std::uint16_t length = 0;
    for (std::uint16_t i = start; i < n && i < start + MAIL_WORD_CHARS; ++i)
      length = static_cast<std::uint16_t>(length + mail_utf8(static_cast<std::uint8_t>(text[i]), bytes + length));
    mail_put(w, "=?UTF-8?B?");
    mail_put_base64(w, bytes, length);
    mail_put(w, "?=");
  }
}
