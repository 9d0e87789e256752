// The message as it goes out after DATA: the headers a mail reader expects,
// then the message text's rows, as the text area lays them out, as lines, each
// without its trailing spaces, trailing empty rows dropped, a leading '.'
// doubled. A body beyond ASCII goes in eight bits, for a server that offers
// 8BITMIME; for one that does not, as its copy in quoted-printable. Only the
// headers are kept whole: the body, in either form, is written from the
// client's store as each segment asks for it, the store unchanged until the
// dialogue ends.
#include "apps/email/mail_parts.h"
#include "kernel/text.h"

namespace {

// Header text beyond ASCII grows at most fivefold as encoded words (a
// continuation line's fold taking the sixth); the fixed headers take well
// under 512.
constexpr std::uint16_t MAIL_HEADER_FIXED = 512;
constexpr std::uint16_t MAIL_HEADER_FIELDS = (2 * MAIL_FIELD_LEN + MAIL_SUBJECT_LEN + MAIL_SETUP_LEN) * 6;
constexpr std::uint16_t MAIL_HEADERS_SIZE = MAIL_HEADER_FIXED + MAIL_HEADER_FIELDS;
constexpr std::uint8_t MAIL_QP_LINE = 76;  // characters of an encoded line, its "=" included
constexpr char MAIL_HEX[] = "0123456789ABCDEF";
constexpr char MAIL_8BIT[] = "8bit";
// A part of the message is the headers or one body line, the line of the row
// that begins at its place in the store; the headers stand before the first.
constexpr std::uint16_t MAIL_AT_HEADERS = 0xFFFF;

std::uint8_t mail_headers[MAIL_HEADERS_SIZE];
std::uint16_t mail_headers_len;
std::uint32_t mail_message_count;  // messages built in this run, for unique ids
std::uint32_t mail_message_clock;  // when the message being built was
// Where the headers name the body's encoding: the seven-bit copy differs
// from the message only there and in the body.
std::uint16_t mail_encoding_at;
std::uint16_t mail_text_end;  // where the store's text ends, its trailing empty rows dropped

// A part's start in the store and in the form being sent, at or before the
// segment last asked for: the next segment is written from there, not from
// the first byte. One for each form, as either may be asked for.
struct MailMark {
  std::uint16_t source;
  std::uint32_t copy;
};
MailMark mail_8bit_mark, mail_7bit_mark;

// A row's text without its trailing spaces.
std::uint16_t mail_row_length(const MailRow& row) {
  std::uint16_t n = row.length;
  while (n > 0 && mail_body[row.start + n - 1] == ' ') --n;
  return n;
}

bool mail_body_is_ascii() { return mail_is_ascii(mail_body, mail_body_len); }

// A display name with characters that have a meaning in an address
// ("Doe, John") goes out in quotes; one quoted by the user stays as typed.
bool mail_needs_quotes(const char* name, std::uint16_t n) {
  if (n >= 2 && name[0] == '"' && name[n - 1] == '"') return false;
  for (std::uint16_t i = 0; i < n; ++i) {
    for (const char* special = "()<>[]:;@\\,.\""; *special != '\0'; ++special)
      if (name[i] == *special) return true;
  }
  return false;
}

void mail_put_name(MailWriter* w, const char* name, std::uint16_t n) {
  if (!mail_is_ascii(name, n)) {
    if (n >= 2 && name[0] == '"' && name[n - 1] == '"') ++name, n = static_cast<std::uint16_t>(n - 2);
    mail_put_encoded(w, name, n);
  } else if (mail_needs_quotes(name, n)) {
    mail_put_byte(w, '"');
    for (std::uint16_t i = 0; i < n; ++i) {
      if (name[i] == '"' || name[i] == '\\') mail_put_byte(w, '\\');
      mail_put_char(w, static_cast<std::uint8_t>(name[i]));
    }
    mail_put_byte(w, '"');
  } else {
    mail_put_typed(w, name, n);
  }
}

// An address field item by item, as the envelope reads it: a name, when
// there is one, in quotes or as encoded words where it needs them, then the
// address. Items go on continuation lines once the field is beyond ASCII.
void mail_put_address_field(MailWriter* w, const char* header, const char* field, std::uint8_t len) {
  const auto n = text_length(field, len);
  const char* separator = mail_is_ascii(field, n) ? ", " : ",\r\n ";
  mail_put(w, header);
  std::uint16_t pos = 0, begin = 0, end = 0;
  bool first = true;
  while (mail_next_item(field, n, &pos, &begin, &end)) {
    const MailItem item = mail_item_parts(field, begin, end);
    if (item.begin == item.address_end) continue;
    if (!first) mail_put(w, separator);
    first = false;
    const auto address_len = static_cast<std::uint16_t>(item.address_end - item.address_begin);
    if (item.name_end == item.begin) {
      mail_put_typed(w, field + item.address_begin, address_len);
      continue;
    }
    mail_put_name(w, field + item.begin, static_cast<std::uint16_t>(item.name_end - item.begin));
    mail_put(w, " <");
    mail_put_typed(w, field + item.address_begin, address_len);
    mail_put(w, ">");
  }
  mail_put(w, "\r\n");
}

void mail_put_subject(MailWriter* w) {
  const auto n = text_length(mail_subject, MAIL_SUBJECT_LEN);
  mail_put(w, "Subject: ");
  if (mail_is_ascii(mail_subject, n))
    mail_put_typed(w, mail_subject, n);
  else
    mail_put_encoded(w, mail_subject, n);
  mail_put(w, "\r\n");
}

// The domain of the sender's address, or a name of our own when it has none
// that can stand in an id.
void mail_put_id_domain(MailWriter* w) {
  const char* address = mail_envelope().sender;
  const char* at = nullptr;
  for (const char* p = address; *p != '\0'; ++p)
    if (*p == '@') at = p + 1;
  bool usable = at != nullptr && *at != '\0';
  for (const char* p = at; usable && *p != '\0'; ++p) {
    const char c = *p;
    usable = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  }
  mail_put(w, usable ? at : "pelorax.invalid");
}

// The headers; `encoding` names the body's transfer encoding.
void mail_put_headers(MailWriter* w, bool ascii_body, const char* encoding) {
  mail_put_date_header(w);
  mail_put(w, "Message-ID: <");
  mail_put_timestamp(w);
  mail_put_byte(w, '.');
  mail_put_number(w, mail_message_count, 1);
  mail_put_byte(w, '.');
  mail_put_number(w, mail_message_clock, 1);
  mail_put_byte(w, '@');
  mail_put_id_domain(w);
  mail_put(w, ">\r\n");
  mail_put_address_field(w, "From: ", mail_sender, MAIL_SETUP_LEN);
  mail_put_address_field(w, "To: ", mail_to, MAIL_FIELD_LEN);
  if (text_length(mail_cc, MAIL_FIELD_LEN) != 0) mail_put_address_field(w, "Cc: ", mail_cc, MAIL_FIELD_LEN);
  mail_put_subject(w);
  mail_put(w, "MIME-Version: 1.0\r\n");
  mail_put(w, ascii_body ? "Content-Type: text/plain; charset=us-ascii\r\n" : "Content-Type: text/plain; charset=UTF-8\r\n");
  mail_put(w, "Content-Transfer-Encoding: ");
  mail_encoding_at = w->length;
  mail_put(w, encoding);
  mail_put(w, "\r\n");
  mail_put(w, "\r\n");
}

// Where the text ends once its trailing empty rows are dropped.
std::uint16_t mail_body_end() {
  std::uint16_t end = 0;
  for (MailRow row = mail_body_row(0);; row = mail_body_row(row.next)) {
    if (mail_row_length(row) != 0) end = row.next;
    if (row.last) return end;
  }
}

// The part after the one at `at`: the first row after the headers, the next
// row after a row, mail_text_end after the last.
std::uint16_t mail_next_part(std::uint16_t at, const MailRow& row) {
  if (at == MAIL_AT_HEADERS) return mail_text_end > 0 ? 0 : mail_text_end;
  return row.last || row.next > mail_text_end ? mail_text_end : row.next;
}

void mail_put_headers_as_sent(SmtpPiece* p, bool seven_bit) {
  if (!seven_bit) {
    for (std::uint16_t i = 0; i < mail_headers_len; ++i) smtp_piece_byte(p, mail_headers[i]);
    return;
  }
  for (std::uint16_t i = 0; i < mail_encoding_at; ++i) smtp_piece_byte(p, mail_headers[i]);
  smtp_piece_text(p, "quoted-printable");
  for (std::uint16_t i = static_cast<std::uint16_t>(mail_encoding_at + sizeof MAIL_8BIT - 1); i < mail_headers_len; ++i)
    smtp_piece_byte(p, mail_headers[i]);
}

// One row's line in eight bits: a leading '.' doubled, as a line "." would
// end the message.
void mail_put_8bit_line(SmtpPiece* p, const char* line, std::uint16_t n) {
  if (n > 0 && line[0] == '.') smtp_piece_byte(p, '.');
  std::uint8_t bytes[MAIL_UTF8_MAX];
  for (std::uint16_t i = 0; i < n; ++i) {
    MailWriter w{bytes, sizeof bytes, 0};
    mail_put_char(&w, static_cast<std::uint8_t>(line[i]));
    for (std::uint8_t k = 0; k < w.length; ++k) smtp_piece_byte(p, bytes[k]);
  }
  smtp_piece_text(p, "\r\n");
}

// One row's line in quoted-printable: bytes beyond ASCII and '=' as "=XX",
// lines broken softly before 76 characters, and a '.' that would begin a line
// encoded too, so that no line of the copy needs a doubled dot.
void mail_put_quoted_line(SmtpPiece* p, const char* line, std::uint16_t n) {
  std::uint8_t column = 0;
  std::uint8_t bytes[MAIL_UTF8_MAX];
  for (std::uint16_t i = 0; i < n; ++i) {
    MailWriter w{bytes, sizeof bytes, 0};
    mail_put_char(&w, static_cast<std::uint8_t>(line[i]));
    for (std::uint8_t k = 0; k < w.length; ++k) {
      const std::uint8_t b = bytes[k];
      bool plain = b >= 0x20 && b < 0x7F && b != '=';
      if (column + (plain ? 1 : 3) > MAIL_QP_LINE - 1) {
        smtp_piece_text(p, "=\r\n");
        column = 0;
      }
      if (b == '.' && column == 0) plain = false;
      if (plain) {
        smtp_piece_byte(p, b);
      } else {
        smtp_piece_byte(p, '=');
        smtp_piece_byte(p, static_cast<std::uint8_t>(MAIL_HEX[b >> 4]));
        smtp_piece_byte(p, static_cast<std::uint8_t>(MAIL_HEX[b & 0x0F]));
      }
      column = static_cast<std::uint8_t>(column + (plain ? 1 : 3));
    }
  }
  smtp_piece_text(p, "\r\n");
}

// The part at `at` as it is sent, in eight bits or as the seven-bit copy.
// Returns where the next part begins.
std::uint16_t mail_put_part(SmtpPiece* p, std::uint16_t at, bool seven_bit) {
  if (at == MAIL_AT_HEADERS) {
    mail_put_headers_as_sent(p, seven_bit);
    return mail_next_part(at, MailRow{});
  }
  const MailRow row = mail_body_row(at);
  const std::uint16_t n = mail_row_length(row);
  if (seven_bit)
    mail_put_quoted_line(p, mail_body + row.start, n);
  else
    mail_put_8bit_line(p, mail_body + row.start, n);
  return mail_next_part(at, row);
}

bool mail_part_left(std::uint16_t at) { return at == MAIL_AT_HEADERS || at < mail_text_end; }

std::uint32_t mail_length(bool seven_bit) {
  SmtpPiece count{nullptr, 0, 0, 0};
  for (std::uint16_t at = MAIL_AT_HEADERS; mail_part_left(at);) at = mail_put_part(&count, at, seven_bit);
  return count.length;
}

// The bytes from piece->from on, written from the last part that begins at
// or before them.
void mail_piece(SmtpPiece* piece, MailMark* mark, bool seven_bit) {
  if (piece->from < mark->copy) *mark = MailMark{MAIL_AT_HEADERS, 0};  // asked again from further back
  // Past the parts that end before the piece begins.
  while (mail_part_left(mark->source)) {
    SmtpPiece count{nullptr, 0, 0, mark->copy};
    const std::uint16_t next = mail_put_part(&count, mark->source, seven_bit);
    if (count.length > piece->from) break;
    *mark = MailMark{next, count.length};
  }
  piece->length = mark->copy;
  for (std::uint16_t at = mark->source; mail_part_left(at) && piece->length < piece->from + piece->room;)
    at = mail_put_part(piece, at, seven_bit);
}

}  // namespace

void mail_message_build() {
  ++mail_message_count;
  mail_message_clock = kern_clock();
  const bool ascii = mail_body_is_ascii();
  MailWriter w{mail_headers, MAIL_HEADERS_SIZE, 0};
  mail_put_headers(&w, ascii, ascii ? "7bit" : MAIL_8BIT);
  mail_headers_len = w.length;
  mail_text_end = mail_body_end();
  mail_8bit_mark = mail_7bit_mark = MailMark{MAIL_AT_HEADERS, 0};
  // The eight-bit message is at most the headers and five bytes for each
  // character of the store (a row of n characters makes at most 3n + 2
  // bytes), within 16 bits.
  mail_envelope_set_message(static_cast<std::uint16_t>(mail_length(false)), !ascii);
}

std::uint32_t smtp_message_7bit_length() { return mail_length(true); }

void smtp_message_7bit_piece(SmtpPiece* piece) { mail_piece(piece, &mail_7bit_mark, true); }

void smtp_message_8bit_piece(SmtpPiece* piece) { mail_piece(piece, &mail_8bit_mark, false); }
