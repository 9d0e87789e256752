// The server's replies, byte by byte as they arrive: a reply may be split
// anywhere across segments, and a segment may end in the middle of a line.
#include "apps/email/smtp.h"

namespace {

constexpr std::uint8_t SMTP_CODE_DIGITS = 3;
constexpr std::uint8_t SMTP_LF = 0x0A;
constexpr std::uint8_t SMTP_CR = 0x0D;

bool smtp_is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

void smtp_line_reset(SmtpReplyParser* parser) {
  parser->code = 0;
  parser->column = 0;
  parser->malformed = false;
  parser->continued = false;
}

}  // namespace

void smtp_reply_reset(SmtpReplyParser* parser) { smtp_line_reset(parser); }

bool smtp_reply_byte(SmtpReplyParser* parser, std::uint8_t byte, std::uint16_t* code) {
  if (byte == SMTP_LF) {
    // "250" alone on its line is a last line too.
    const bool complete = parser->column >= SMTP_CODE_DIGITS && !parser->malformed;
    const bool last = !complete || !parser->continued;
    *code = complete ? parser->code : 0;
    smtp_line_reset(parser);
    return last;
  }
  if (parser->column > SMTP_CODE_DIGITS) return false;  // the line's text: not looked at
  if (byte == SMTP_CR && parser->column == SMTP_CODE_DIGITS) return false;  // "250" CR LF
  if (parser->column < SMTP_CODE_DIGITS) {
    if (smtp_is_digit(byte))
      parser->code = static_cast<std::uint16_t>(parser->code * 10 + (byte - '0'));
    else
      parser->malformed = true;
  } else if (byte == '-') {
    parser->continued = true;
  } else if (byte != ' ') {
    parser->malformed = true;
  }
  ++parser->column;
  return false;
}
