// The envelope: the bare addresses that MAIL FROM and RCPT TO name, taken from
// "Name <address>" or from the whole text, one for every comma-separated item
// of To and Cc.
#include "apps/email/mail_parts.h"
#include "kernel/text.h"

namespace {

// Two fields of at most 38 characters hold at most 39 items; every character
// takes at most three bytes, every item one terminator, the list one more.
constexpr std::uint16_t MAIL_RECIPIENTS_SIZE = 2 * MAIL_FIELD_LEN * MAIL_UTF8_MAX + 2 * MAIL_FIELD_LEN + 1;
constexpr std::uint16_t MAIL_ADDRESS_SIZE = MAIL_SETUP_LEN * MAIL_UTF8_MAX + 1;

std::uint8_t mail_sender_address[MAIL_ADDRESS_SIZE];
std::uint8_t mail_recipients[MAIL_RECIPIENTS_SIZE];
SmtpEnvelope mail_built;

bool mail_is_space(char c) { return c == ' '; }

// Addresses are separated by commas, or by semicolons as other mail programs
// write them.
bool mail_is_separator(char c) { return c == ',' || c == ';'; }

// Whether the comma at `comma`, in an item with no address before it, is part
// of a display name: the next thing after it is an address in angle brackets
// ("Doe, John <john@example.net>"), not a bare address or another item.
bool mail_name_goes_on(const char* text, std::uint16_t n, std::uint16_t comma) {
  bool quoted = false;
  for (std::uint16_t i = static_cast<std::uint16_t>(comma + 1); i < n; ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (text[i] == '<') return true;
    if (text[i] == '@' || mail_is_separator(text[i])) return false;
  }
  return false;
}

// An address as the envelope needs it: a local part, '@', a domain, and no
// space inside (two addresses written without a separator are not one).
bool mail_is_address(const char* text, std::uint16_t begin, std::uint16_t end) {
  std::uint16_t at = end;
  for (std::uint16_t i = begin; i < end; ++i) {
    if (text[i] == '@') at = i;
    if (mail_is_space(text[i])) return false;
  }
  return at > begin && at + 1 < end;
}

// The sender's domain must be one that can be reached: a name with a dot
// ("example.org"), or an address literal ("[10.0.0.1]").
bool mail_domain_has_dot(const std::uint8_t* address) {
  const std::uint8_t* domain = address;
  for (const std::uint8_t* p = address; *p != '\0'; ++p)
    if (*p == '@') domain = p + 1;
  if (*domain == '[') return true;
  for (const std::uint8_t* p = domain; *p != '\0'; ++p)
    if (*p == '.') return p != domain && p[1] != '\0';
  return false;
}

char mail_problem[MAIL_STATUS_WIDTH + 1];  // "Not an address: dav"
char mail_utf8_problem[MAIL_STATUS_WIDTH + 1];  // for the first address beyond ASCII

// The status for an item that is not an address, its text (as typed, in the
// screen's characters) cut to the line.
const char* mail_not_an_address(char* status, const char* text, const MailItem& item) {
  MailWriter w{reinterpret_cast<std::uint8_t*>(status), MAIL_STATUS_WIDTH, 0};
  mail_put(&w, "Not an address: ");
  for (std::uint16_t i = item.address_begin; i < item.address_end; ++i) mail_put_byte(&w, static_cast<std::uint8_t>(text[i]));
  status[w.length] = '\0';
  return status;
}

const char* mail_bad_address;  // the status for the first item that is not an address

std::uint16_t mail_trimmed_end(const char* text, std::uint16_t begin, std::uint16_t end) {
  while (end > begin && mail_is_space(text[end - 1])) --end;
  return end;
}

// Whether anything but spaces follows an item's address in angle brackets.
bool mail_goes_on_after(const char* text, const MailItem& item, std::uint16_t end) {
  if (item.address_begin == item.begin) return false;  // no brackets
  std::uint16_t i = item.address_end;
  while (i < end && text[i] != '>') ++i;
  for (++i; i < end; ++i)
    if (!mail_is_space(text[i])) return true;
  return false;
}

// Puts the address of item [begin, end) and its terminator; false when the
// item holds no address. An item that holds something else is noted.
bool mail_put_address(MailWriter* w, const char* text, std::uint16_t begin, std::uint16_t end) {
  MailItem item = mail_item_parts(text, begin, end);
  if (item.address_begin == item.address_end) return false;
  if (mail_goes_on_after(text, item, end)) {
    // "Carl <carl@x.org> Dora <dora@x.org>": what follows the brackets would
    // be lost; the whole item is named.
    const MailItem whole{item.begin, item.begin, item.begin, mail_trimmed_end(text, item.begin, end)};
    if (mail_bad_address == nullptr) mail_bad_address = mail_not_an_address(mail_problem, text, whole);
    return false;
  }
  if (!mail_is_address(text, item.address_begin, item.address_end)) {
    if (mail_bad_address == nullptr) mail_bad_address = mail_not_an_address(mail_problem, text, item);
    return false;
  }
  const auto length = static_cast<std::uint16_t>(item.address_end - item.address_begin);
  if (!mail_is_ascii(text + item.address_begin, length) && !mail_built.utf8_address) {
    // Only a server that offers SMTPUTF8 takes it; the dialogue tells.
    mail_built.utf8_address = true;
    mail_not_an_address(mail_utf8_problem, text, item);
  }
  mail_put_typed(w, text + item.address_begin, length);
  mail_put_byte(w, '\0');
  return true;
}

std::uint16_t mail_put_addresses(MailWriter* w, const char* field) {
  const auto n = text_length(field, MAIL_FIELD_LEN);
  std::uint16_t count = 0, pos = 0, begin = 0, end = 0;
  while (mail_next_item(field, n, &pos, &begin, &end))
    if (mail_put_address(w, field, begin, end)) ++count;
  return count;
}

}  // namespace

MailItem mail_item_parts(const char* text, std::uint16_t begin, std::uint16_t end) {
  while (begin < end && mail_is_space(text[begin])) ++begin;
  while (end > begin && mail_is_space(text[end - 1])) --end;
  MailItem item{begin, end, begin, end};
  bool quoted = false;
  for (std::uint16_t i = begin; i < end; ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] != '<' || quoted) continue;
    item.name_end = i;
    item.address_begin = static_cast<std::uint16_t>(i + 1);
    item.address_end = item.address_begin;
    while (item.address_end < end && text[item.address_end] != '>') ++item.address_end;
    break;
  }
  while (item.name_end > begin && mail_is_space(text[item.name_end - 1])) --item.name_end;
  while (item.address_begin < item.address_end && mail_is_space(text[item.address_begin])) ++item.address_begin;
  while (item.address_end > item.address_begin && mail_is_space(text[item.address_end - 1])) --item.address_end;
  if (item.address_begin == begin) item.name_end = begin;  // no '<': all of it is the address
  return item;
}

bool mail_next_item(const char* text, std::uint16_t n, std::uint16_t* pos, std::uint16_t* begin, std::uint16_t* end) {
  if (*pos > n) return false;
  *begin = *pos;
  bool quoted = false, angled = false, address = false;
  std::uint16_t i = *pos;
  for (; i < n; ++i) {
    if (text[i] == '"' && !angled) quoted = !quoted;
    if (quoted) continue;
    if (text[i] == '<') angled = true;
    else if (text[i] == '>') angled = false;
    else if (text[i] == '@') address = true;
    else if (mail_is_separator(text[i]) && !angled && (address || !mail_name_goes_on(text, n, i))) break;
  }
  *end = i;
  *pos = static_cast<std::uint16_t>(i + 1);
  return true;
}

const char* mail_envelope_build() {
  mail_bad_address = nullptr;
  mail_built.utf8_address = false;
  mail_refusals_clear();  // they name addresses of the envelope that is replaced
  MailWriter sender{mail_sender_address, MAIL_ADDRESS_SIZE, 0};
  const auto n = text_length(mail_sender, MAIL_SETUP_LEN);
  if (!mail_put_address(&sender, mail_sender, 0, n)) return mail_bad_address ? mail_bad_address : "No sender address";
  if (!mail_domain_has_dot(mail_sender_address)) return "Sender's domain has no dot";
  MailWriter list{mail_recipients, MAIL_RECIPIENTS_SIZE - 1, 0};
  const std::uint16_t count = static_cast<std::uint16_t>(mail_put_addresses(&list, mail_to) + mail_put_addresses(&list, mail_cc));
  if (mail_bad_address != nullptr) return mail_bad_address;
  if (count == 0) return "No recipient";
  mail_recipients[list.length] = '\0';  // the list's end
  mail_built.sender = reinterpret_cast<const char*>(mail_sender_address);
  mail_built.recipients = reinterpret_cast<const char*>(mail_recipients);
  return nullptr;
}

const SmtpEnvelope& mail_envelope() { return mail_built; }

const char* mail_utf8_address_status() { return mail_utf8_problem; }

void mail_envelope_set_message(std::uint16_t length, bool eight_bit) {
  mail_built.message = nullptr;
  mail_built.message_len = length;
  mail_built.eight_bit = eight_bit;
}
