// The server's replies, byte by byte as they arrive: a reply may be split
// anywhere across segments, and a segment may end in the middle of a line.
// Each line's first word after the code is read too, for the extensions an
// EHLO reply lists ("250-8BITMIME", "250 SIZE 10240000"), and the methods of
// its AUTH line.
#include "apps/email/smtp.h"

namespace {

constexpr std::uint8_t SMTP_CODE_DIGITS = 3;
constexpr std::uint8_t SMTP_WORD_START = SMTP_CODE_DIGITS + 1;
constexpr std::uint8_t SMTP_LF = 0x0A;
constexpr std::uint8_t SMTP_CR = 0x0D;

struct SmtpKeyword {
  const char* word;
  std::uint8_t extension;
};
constexpr SmtpKeyword SMTP_KEYWORDS[] = {{"8BITMIME", SMTP_EXT_8BITMIME}, {"SIZE", SMTP_EXT_SIZE},
                                         {"SMTPUTF8", SMTP_EXT_SMTPUTF8}, {"STARTTLS", SMTP_EXT_STARTTLS},
                                         {"AUTH", SMTP_EXT_AUTH}};
constexpr SmtpKeyword SMTP_METHODS[] = {{"PLAIN", SMTP_EXT_AUTH_PLAIN}, {"LOGIN", SMTP_EXT_AUTH_LOGIN}};

bool smtp_is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

std::uint8_t smtp_upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

void smtp_line_reset(SmtpReplyParser* parser) {
  parser->code = 0;
  parser->column = 0;
  parser->malformed = false;
  parser->continued = false;
  parser->word_len = 0;
  parser->word_ended = false;
  parser->line_extensions = 0;
  parser->auth_line = false;
  parser->line_text_len = 0;
}

// A byte of the line's text, kept to be shown: what the screen cannot show
// plainly becomes '?'.
void smtp_text_byte(SmtpReplyParser* parser, std::uint8_t byte) {
  if (byte == SMTP_CR || parser->line_text_len >= SMTP_TEXT_MAX) return;
  parser->line_text[parser->line_text_len++] = byte >= 0x20 && byte < 0x7F ? byte : '?';
}

// What the word just read names in `table`, or 0.
template <std::size_t N>
std::uint8_t smtp_word_names(const SmtpReplyParser* parser, const SmtpKeyword (&table)[N]) {
  if (parser->word_len > SMTP_WORD_MAX) return 0;
  for (const SmtpKeyword& k : table) {
    std::uint8_t i = 0;
    while (i < parser->word_len && k.word[i] != '\0' && k.word[i] == static_cast<char>(parser->word[i])) ++i;
    if (i == parser->word_len && k.word[i] == '\0') return k.extension;
  }
  return 0;
}

// A word of the line has ended: the first names an extension, those after
// AUTH its methods; any other is not looked at.
void smtp_word_end(SmtpReplyParser* parser) {
  if (!parser->word_ended) {
    parser->word_ended = true;
    const std::uint8_t named = smtp_word_names(parser, SMTP_KEYWORDS);
    parser->line_extensions |= named;
    parser->auth_line = named == SMTP_EXT_AUTH;
  } else if (parser->auth_line) {
    parser->line_extensions |= smtp_word_names(parser, SMTP_METHODS);
  }
  parser->word_len = 0;
}

// A byte of the line's text. The first word ends at a space, or at '=' for
// the old form of the AUTH line; the methods after it at spaces.
void smtp_word_byte(SmtpReplyParser* parser, std::uint8_t byte) {
  if (parser->word_ended && !parser->auth_line) return;
  const bool ends = byte == ' ' || byte == SMTP_CR || (byte == '=' && !parser->word_ended);
  if (ends) {
    if (parser->word_len > 0 || !parser->word_ended) smtp_word_end(parser);
  } else if (parser->word_len < SMTP_WORD_MAX) {
    parser->word[parser->word_len++] = smtp_upper(byte);
  } else {
    parser->word_len = SMTP_WORD_MAX + 1;  // longer than any keyword
  }
}

}  // namespace

void smtp_reply_reset(SmtpReplyParser* parser) {
  smtp_line_reset(parser);
  parser->extensions = 0;
  parser->reply_ended = false;
  parser->later_line = false;
  parser->text[0] = '\0';
}

bool smtp_reply_byte(SmtpReplyParser* parser, std::uint8_t byte, std::uint16_t* code) {
  if (parser->reply_ended) {
    // The first byte of the next reply: the last one's extensions are gone.
    parser->reply_ended = false;
    parser->extensions = 0;
    parser->later_line = false;
  }
  if (byte == SMTP_LF) {
    // "250" alone on its line is a last line too.
    const bool complete = parser->column >= SMTP_CODE_DIGITS && !parser->malformed;
    const bool last = !complete || !parser->continued;
    // A line without CR ends its last word here.
    if (parser->column >= SMTP_WORD_START && (parser->word_len > 0 || !parser->word_ended)) smtp_word_end(parser);
    // The first line names the server; the extensions follow it.
    if (complete && parser->later_line && parser->code / 100 == 2) parser->extensions |= parser->line_extensions;
    parser->later_line = true;
    for (std::uint8_t i = 0; i < parser->line_text_len; ++i) parser->text[i] = static_cast<char>(parser->line_text[i]);
    parser->text[parser->line_text_len] = '\0';
    *code = complete ? parser->code : 0;
    smtp_line_reset(parser);
    parser->reply_ended = last;
    return last;
  }
  if (parser->column >= SMTP_WORD_START) {
    smtp_word_byte(parser, byte);
    smtp_text_byte(parser, byte);
    return false;
  }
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
