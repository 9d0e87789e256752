// The login's lines: the user name and the password, typed in the screen's
// characters, go in UTF-8 and base64, written afresh for every segment as
// every command is. Neither is ever kept anywhere but in the setup's entries.
#include "apps/email/smtp.h"
#include "kernel/cp437.h"

namespace {

constexpr char SMTP_BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 as the bytes come: three in, four letters out.
struct SmtpBase64 {
  SmtpPiece* piece;
  std::uint32_t group;
  std::uint8_t held;  // bytes in `group`
};

void smtp_base64_letters(SmtpBase64* b, std::uint8_t letters) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    const auto sextet = static_cast<std::uint8_t>((b->group >> (18 - 6 * i)) & 0x3F);
    smtp_piece_byte(b->piece, i < letters ? static_cast<std::uint8_t>(SMTP_BASE64[sextet]) : '=');
  }
}

void smtp_base64_byte(SmtpBase64* b, std::uint8_t byte) {
  b->group |= std::uint32_t{byte} << (16 - 8 * b->held);
  if (++b->held < 3) return;
  smtp_base64_letters(b, 4);
  b->group = 0;
  b->held = 0;
}

void smtp_base64_end(SmtpBase64* b) {
  if (b->held > 0) smtp_base64_letters(b, static_cast<std::uint8_t>(b->held + 1));
  b->group = 0;
  b->held = 0;
}

// Typed text in UTF-8.
void smtp_base64_typed(SmtpBase64* b, const char* text) {
  for (; text != nullptr && *text != '\0'; ++text) {
    std::uint8_t utf8[CS_UTF8_MAX];
    const std::uint8_t n = cs_utf8(cs_cp437_unicode(static_cast<std::uint8_t>(*text)), utf8);
    for (std::uint8_t i = 0; i < n; ++i) smtp_base64_byte(b, utf8[i]);
  }
}

}  // namespace

void smtp_write_login(SmtpPiece* piece, std::uint8_t state) {
  const SmtpState& s = smtp_state;
  // Only the engine sees these bytes: in the clear nothing of them is written.
  if (!s.secure) return;
  SmtpBase64 b{piece, 0, 0};
  switch (state) {
    case SMTP_AUTH_PLAIN:
      // No one to act for, the user name, the password: each after a NUL.
      smtp_piece_text(piece, "AUTH PLAIN ");
      smtp_base64_byte(&b, 0);
      smtp_base64_typed(&b, s.envelope.user);
      smtp_base64_byte(&b, 0);
      smtp_base64_typed(&b, s.envelope.password);
      break;
    case SMTP_AUTH_USER:
      smtp_base64_typed(&b, s.envelope.user);
      break;
    case SMTP_AUTH_PASSWORD:
      // An empty password is an empty line, as the method has it.
      smtp_base64_typed(&b, s.envelope.password);
      break;
    default:
      break;
  }
  smtp_base64_end(&b);
}
