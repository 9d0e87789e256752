// The message as it goes out after DATA: the headers a mail reader expects,
// then the nine text rows as lines, each without its trailing spaces, trailing
// empty rows dropped, a leading '.' doubled.
#include "apps/email/mail_parts.h"
#include "gui/text.h"

namespace {

// Header text beyond ASCII grows at most fivefold as encoded words, and a
// body row to three bytes a character, a stuffed dot and its line end; the
// fixed headers take well under 512.
constexpr std::uint16_t MAIL_HEADER_FIXED = 512;
constexpr std::uint16_t MAIL_HEADER_FIELDS = (3 * MAIL_FIELD_LEN + MAIL_SETUP_LEN) * 6;
constexpr std::uint16_t MAIL_BODY_MAX = MAIL_TEXT_ROWS * (1 + MAIL_TEXT_COLUMNS * MAIL_UTF8_MAX + 2);
constexpr std::uint16_t MAIL_MESSAGE_SIZE = MAIL_HEADER_FIXED + MAIL_HEADER_FIELDS + MAIL_BODY_MAX;

std::uint8_t mail_message[MAIL_MESSAGE_SIZE];
std::uint32_t mail_message_count;  // messages built in this run, for unique ids

std::uint16_t mail_row_length(std::uint8_t row) {
  const char* line = mail_text + row * MAIL_TEXT_COLUMNS;
  auto n = gui_text_length(line, MAIL_TEXT_COLUMNS);
  while (n > 0 && line[n - 1] == ' ') --n;
  return n;
}

bool mail_body_is_ascii() {
  for (std::uint8_t row = 0; row < MAIL_TEXT_ROWS; ++row)
    if (!mail_is_ascii(mail_text + row * MAIL_TEXT_COLUMNS, mail_row_length(row))) return false;
  return true;
}

// An address field beyond ASCII: every item's name as encoded words, its
// address as it stands. In ASCII the field is sent as typed.
void mail_put_address_field(MailWriter* w, const char* header, const char* field, std::uint8_t len) {
  const auto n = gui_text_length(field, len);
  mail_put(w, header);
  if (mail_is_ascii(field, n)) {
    mail_put_typed(w, field, n);
  } else {
    std::uint16_t pos = 0, begin = 0, end = 0;
    bool first = true;
    while (mail_next_item(field, n, &pos, &begin, &end)) {
      const MailItem item = mail_item_parts(field, begin, end);
      if (item.begin == item.address_end) continue;
      if (!first) mail_put(w, ",\r\n ");
      first = false;
      std::uint16_t name = item.begin, name_end = item.name_end;
      if (name_end - name >= 2 && field[name] == '"' && field[name_end - 1] == '"') ++name, --name_end;
      if (name == name_end) {
        mail_put_typed(w, field + item.address_begin, static_cast<std::uint16_t>(item.address_end - item.address_begin));
        continue;
      }
      mail_put_encoded(w, field + name, static_cast<std::uint16_t>(name_end - name));
      mail_put(w, " <");
      mail_put_typed(w, field + item.address_begin, static_cast<std::uint16_t>(item.address_end - item.address_begin));
      mail_put(w, ">");
    }
  }
  mail_put(w, "\r\n");
}

void mail_put_subject(MailWriter* w) {
  const auto n = gui_text_length(mail_subject, MAIL_FIELD_LEN);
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

void mail_put_headers(MailWriter* w, bool ascii_body) {
  mail_put_date_header(w);
  mail_put(w, "Message-ID: <");
  mail_put_timestamp(w);
  mail_put_byte(w, '.');
  mail_put_number(w, ++mail_message_count, 1);
  mail_put_byte(w, '.');
  mail_put_number(w, kern_clock(), 1);
  mail_put_byte(w, '@');
  mail_put_id_domain(w);
  mail_put(w, ">\r\n");
  mail_put_address_field(w, "From: ", mail_sender, MAIL_SETUP_LEN);
  mail_put_address_field(w, "To: ", mail_to, MAIL_FIELD_LEN);
  if (gui_text_length(mail_cc, MAIL_FIELD_LEN) != 0) mail_put_address_field(w, "Cc: ", mail_cc, MAIL_FIELD_LEN);
  mail_put_subject(w);
  mail_put(w, "MIME-Version: 1.0\r\n");
  mail_put(w, ascii_body ? "Content-Type: text/plain; charset=us-ascii\r\n" : "Content-Type: text/plain; charset=UTF-8\r\n");
  mail_put(w, ascii_body ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: 8bit\r\n");
  mail_put(w, "\r\n");
}

void mail_put_body(MailWriter* w) {
  std::uint8_t rows = MAIL_TEXT_ROWS;
  while (rows > 0 && mail_row_length(static_cast<std::uint8_t>(rows - 1)) == 0) --rows;
  for (std::uint8_t row = 0; row < rows; ++row) {
    const char* line = mail_text + row * MAIL_TEXT_COLUMNS;
    const std::uint16_t n = mail_row_length(row);
    if (n > 0 && line[0] == '.') mail_put_byte(w, '.');  // a line "." would end the message
    mail_put_typed(w, line, n);
    mail_put(w, "\r\n");
  }
}

}  // namespace

void mail_message_build() {
  MailWriter w{mail_message, MAIL_MESSAGE_SIZE, 0};
  mail_put_headers(&w, mail_body_is_ascii());
  mail_put_body(&w);
  mail_envelope_set_message(mail_message, w.length);
}
