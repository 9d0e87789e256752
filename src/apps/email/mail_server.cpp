// Sending from the setup's outgoing server: a dotted-quad address or a host
// name, optionally followed by ":port" (465 and 587 are secured, and take the
// setup's user name and password). A name is resolved when Send is pressed;
// the dialogue starts once the address is known.
#include "apps/email/mail_parts.h"
#include "kernel/charset.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/tls/tls.h"

namespace {

constexpr std::uint8_t MAIL_LITERAL_SIZE = sizeof "[255.255.255.255]";

char mail_host[MAIL_SETUP_LEN + 1];  // the server text's host part
std::uint16_t mail_port;
bool mail_resolving;  // a query for mail_host is out: only its answer starts the dialogue
char mail_helo_name[MAIL_LITERAL_SIZE];
// The login as it was when Send was pressed: the setup may change while the
// dialogue runs, and a line written for a segment must be the same the next
// time.
char mail_login_user[MAIL_SETUP_LEN + 1];
char mail_login_password[MAIL_SETUP_LEN + 1];
char mail_secure_text[MAIL_STATUS_WIDTH + 1];
SmtpEnvelope mail_sending_envelope;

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
  mail_sending_envelope = mail_envelope();
  mail_sending_envelope.host = mail_host;
  mail_sending_envelope.user = mail_login_user;
  mail_sending_envelope.password = mail_login_password;
  if (smtp_send(addr, mail_port, mail_sending_envelope) == 0) {
    mail_set_status("No connection free");
    return;
  }
  if (!smtp_busy()) return;  // the secure connection could not begin: its outcome is told
  mail_set_status("Sending message...");
  mail_watch_sending();
}

// "Login refused (535)": the server's own words are in the list of refusals.
const char* mail_coded(const char* text, std::uint16_t code) {
  MailWriter w{reinterpret_cast<std::uint8_t*>(mail_secure_text), MAIL_STATUS_WIDTH, 0};
  mail_put(&w, text);
  mail_put(&w, " (");
  mail_put_number(&w, code, 3);
  mail_put(&w, ")");
  mail_secure_text[w.length] = '\0';
  return mail_secure_text;
}

void mail_to_ascii() {
  cs_to_ascii(mail_to, MAIL_FIELD_LEN);
  cs_to_ascii(mail_cc, MAIL_FIELD_LEN);
  cs_to_ascii(mail_subject, MAIL_SUBJECT_LEN);
  cs_to_ascii(mail_body, mail_body_len);
}

}  // namespace

const char* mail_submission_status(std::uint8_t outcome, std::uint16_t code) {
  switch (outcome) {
    case SMTP_OUTCOME_TLS:
      tls_last_failure_text(mail_secure_text, sizeof mail_secure_text);
      return mail_secure_text[0] != '\0' ? mail_secure_text : "TLS handshake failed";
    case SMTP_OUTCOME_TLS_BUSY:
      return "Secure connection in use; try again";  // one at a time: the browser's, say
    case SMTP_OUTCOME_NO_TLS:
      return "Server has no TLS; password not sent";
    case SMTP_OUTCOME_LOGIN:
      mail_refusal_of_login(code, smtp_state.reply.text);
      return mail_coded("Login refused", code);
    case SMTP_OUTCOME_NO_METHOD:
      return "No login method in common";
    case SMTP_OUTCOME_LOGIN_NEEDED:
      // A login set is sent only over TLS, never in the clear on port 25.
      if (mail_login_user[0] != '\0' && !smtp_state.secure) return "Login needs TLS: try port 587";
      return mail_coded("Server wants a login", code);
    default:
      return nullptr;
  }
}

void mail_server_reset() {
  mail_login_user[0] = mail_login_password[0] = '\0';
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
  text_copy(mail_login_user, mail_username, sizeof mail_login_user);
  text_copy(mail_login_password, mail_password, sizeof mail_login_password);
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
