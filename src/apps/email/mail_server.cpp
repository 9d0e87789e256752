// Sending from the setup's outgoing server: a dotted-quad address or a host
// name, optionally followed by ":port". A name is resolved when Send is
// pressed; the dialogue starts once the address is known.
#include "apps/email/mail_parts.h"
#include "kernel/charset.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"

namespace {

constexpr std::uint8_t MAIL_LITERAL_SIZE = sizeof "[255.255.255.255]";

char mail_host[MAIL_SETUP_LEN + 1];  // the server text's host part
std::uint16_t mail_port;
bool mail_resolving;  // a query for mail_host is out: only its answer starts the dialogue
char mail_helo_name[MAIL_LITERAL_SIZE];

// The system has no name of its own: it greets with its address, "[10.0.2.15]".
const char* mail_address_literal() {
  MailWriter w{reinterpret_cast<std::uint8_t*>(mail_helo_name), MAIL_LITERAL_SIZE - 1, 0};
  mail_put_byte(&w, '[');
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (i != 0) mail_put_byte(&w, '.');
    mail_put_number(&w, net_hostaddr[i], 1);
  }
  mail_put_byte(&w, ']');
  mail_helo_name[w.length] = '\0';
  return mail_helo_name;
}

bool mail_server_has(const char* part) {
  for (const char* p = mail_server_text; *p != '\0'; ++p) {
    std::uint8_t i = 0;
    while (part[i] != '\0' && p[i] == part[i]) ++i;
    if (part[i] == '\0') return true;
  }
  return false;
}

// The host part into mail_host and the port after ':'. Null when the server
// text makes both, else the status that says what is wrong with it.
const char* mail_split_server() {
  if (mail_server_text[0] == ' ') return "Server begins with a space";
  if (mail_server_has("://")) return "Server: no smtp:// before it";
  if (mail_server_has(" ")) return "Server and port: write host:port";
  std::uint8_t n = 0;
  const char* p = mail_server_text;
  for (; *p != '\0' && *p != ':' && n < MAIL_SETUP_LEN; ++p) mail_host[n++] = *p;
  mail_host[n] = '\0';
  mail_port = SMTP_PORT;
  if (*p != ':') return nullptr;
  ++p;
  return text_parse_port(p, text_length(p, MAIL_SETUP_LEN), &mail_port) ? nullptr : "Port number error";
}

void mail_connect(const std::uint8_t* addr) {
  smtp_configure(mail_address_literal());
  if (smtp_send(addr, mail_port, mail_envelope()) == 0) {
    mail_set_status("No connection free");
    return;
  }
  mail_set_status("Sending message...");
  mail_watch_sending();
}

void mail_to_ascii() {
  cs_to_ascii(mail_to, MAIL_FIELD_LEN);
  cs_to_ascii(mail_cc, MAIL_FIELD_LEN);
  cs_to_ascii(mail_subject, MAIL_SUBJECT_LEN);
  cs_to_ascii(mail_body, mail_body_len);
}

}  // namespace

void mail_server_reset() {
  mail_host[0] = '\0';
  mail_port = 0;
  mail_resolving = false;
}

bool mail_sending() { return smtp_busy() || mail_resolving; }

void mail_send_begin() {
  if (mail_sending()) {
    mail_set_status("Still sending...");
    return;
  }
  if (const char* problem = mail_split_server()) {
    mail_set_status(problem);
    return;
  }
  if (mail_host[0] == '\0') {
    mail_set_status("No mail server set");
    return;
  }
  mail_to_ascii();
  if (const char* problem = mail_envelope_build()) {
    mail_set_status(problem);
    return;
  }
  mail_message_build();
  std::uint8_t parsed[4];
  if (net_parse_addr(mail_host, parsed)) {
    mail_connect(parsed);
    return;
  }
  if (const std::uint8_t* known = dns_lookup(mail_host)) {
    mail_connect(known);
    return;
  }
  dns_query(mail_host);
  mail_resolving = true;
  mail_set_status("Resolving host...");
}

void mail_on_found(const char* name) {
  if (!mail_resolving || !text_same(name, mail_host)) return;
  mail_resolving = false;
  if (const std::uint8_t* addr = dns_lookup(mail_host))
    mail_connect(addr);
  else
    mail_set_status("Host not found");
}
