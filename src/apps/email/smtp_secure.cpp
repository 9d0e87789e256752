// The secured dialogue: TLS from the first byte on 465, STARTTLS elsewhere
// but on port 25, and the login that goes only once the handshake is over.
// The TLS layer owns the connection then and reports to smtp_net_handler as
// the stack would, with plaintext.
#include "apps/email/smtp.h"
#include "apps/email/smtp_parts.h"
#include "net/tls/tls.h"

namespace {

// The name the certificate must bear.
const char* smtp_host() { return smtp_state.envelope.host != nullptr ? smtp_state.envelope.host : ""; }

bool smtp_login_set() { return smtp_state.envelope.user != nullptr && smtp_state.envelope.user[0] != '\0'; }

}  // namespace

std::uint8_t smtp_security_of(std::uint16_t port) {
  if (port == SMTP_PORT) return SMTP_SECURITY_NONE;
  return port == SMTP_SUBMISSIONS_PORT ? SMTP_SECURITY_TLS : SMTP_SECURITY_STARTTLS;
}

void smtp_open_tls() {
  SmtpState& s = smtp_state;
  // The greeting comes over TLS, once the handshake is over. A dialogue that
  // cannot begin leaves its record to be reset at its first report.
  if (tls_busy_elsewhere()) {
    smtp_finish(SMTP_OUTCOME_TLS_BUSY, 0);
    return;
  }
  if (!tls_open(s.conn, smtp_host(), smtp_net_handler, &smtp_state)) {
    smtp_finish(SMTP_OUTCOME_TLS, 0);
    return;
  }
  s.tls = true;
}

// What was said in the clear counts for nothing now: after STARTTLS the
// client greets again.
void smtp_on_secured() {
  SmtpState& s = smtp_state;
  s.secure = true;
  if (s.state != SMTP_HANDSHAKE) return;
  s.state = SMTP_EHLO;
  s.extensions = 0;
  smtp_build_command();
}

void smtp_begin_tls() {
  SmtpState& s = smtp_state;
  if (tls_busy_elsewhere()) {
    // Nothing more may be said in the clear after the server's agreement.
    smtp_end(SMTP_OUTCOME_TLS_BUSY, 0, NET_F_ABORT);
    return;
  }
  if (!tls_start(s.conn, smtp_host(), smtp_net_handler, &smtp_state)) {
    smtp_end(SMTP_OUTCOME_TLS, 0, NET_F_ABORT);
    return;
  }
  s.tls = true;
  s.state = SMTP_HANDSHAKE;
  s.item = SMTP_ITEM_NONE;
}

void smtp_after_greeting(std::uint8_t extensions) {
  SmtpState& s = smtp_state;
  s.extensions = extensions;
  if (s.security == SMTP_SECURITY_STARTTLS && !s.secure) {
    if ((extensions & SMTP_EXT_STARTTLS) && tls_busy_elsewhere()) {
      smtp_quit_after(SMTP_OUTCOME_TLS_BUSY, 0);  // asked again at the agreement, should it start meanwhile
    } else if (extensions & SMTP_EXT_STARTTLS) {
      s.state = SMTP_STARTTLS;
      smtp_build_command();
    } else if (smtp_login_set()) {
      smtp_quit_after(SMTP_OUTCOME_NO_TLS, 0);
    } else {
      smtp_begin_mail(extensions);  // no login to protect: as on port 25
    }
    return;
  }
  if (!s.secure || !smtp_login_set() || (extensions & SMTP_EXT_AUTH) == 0) {
    // Over TLS a server that asks for no login takes the mail without one.
    smtp_begin_mail(extensions);
    return;
  }
  if (extensions & SMTP_EXT_AUTH_PLAIN) {
    s.state = SMTP_AUTH_PLAIN;
  } else if (extensions & SMTP_EXT_AUTH_LOGIN) {
    s.state = SMTP_AUTH_LOGIN;
  } else {
    smtp_quit_after(SMTP_OUTCOME_NO_METHOD, 0);
    return;
  }
  smtp_build_command();
}

bool smtp_in_login(std::uint8_t state) { return state >= SMTP_AUTH_PLAIN && state <= SMTP_AUTH_PASSWORD; }
