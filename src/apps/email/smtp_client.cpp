// The SMTP dialogue: the stack's reports on the connection, the server's
// replies judged as they complete, and the item that goes out next.
#include "apps/email/smtp.h"
#include "kernel/ports.h"

SmtpState smtp_state;

namespace {

// "RCPT TO:<" + an address of up to 39 characters of three UTF-8 bytes + ">" CR LF.
constexpr std::uint16_t SMTP_COMMAND_SIZE = 136;
constexpr std::uint8_t SMTP_END_OF_DATA[] = {'.', 0x0D, 0x0A};

std::uint8_t smtp_command[SMTP_COMMAND_SIZE];

void smtp_build_bytes(const std::uint8_t* bytes, std::uint16_t length) {
  smtp_state.item = bytes;
  smtp_state.text_len = length;
  smtp_state.send_ptr = 0;
  smtp_state.sent_len = 0;
}

// Writes the pieces one after another, the last ones cut if they do not fit,
// ends the line, and makes the command the item to send.
void smtp_build_command(const char* first, const char* second, const char* third) {
  std::uint16_t n = 0;
  const char* pieces[] = {first, second, third};
  for (const char* piece : pieces) {
    for (; piece != nullptr && *piece != '\0' && n < SMTP_COMMAND_SIZE - 2; ++piece)
      smtp_command[n++] = static_cast<std::uint8_t>(*piece);
  }
  smtp_command[n++] = 0x0D;
  smtp_command[n++] = 0x0A;
  smtp_build_bytes(smtp_command, n);
}

bool smtp_item_acknowledged() {
  return smtp_state.item == nullptr || smtp_state.send_ptr == smtp_state.text_len;
}

const char* smtp_next_recipient(const char* recipient) {
  while (*recipient != '\0') ++recipient;
  return recipient + 1;
}

// The dialogue is over: the window hears the outcome unless it has already,
// and the connection is no longer the dialogue's.
void smtp_finish(std::uint8_t outcome, std::uint16_t code) {
  SmtpState& s = smtp_state;
  if (!s.verdict_given) smtp_report(outcome, code);
  s.verdict_given = true;
  s.state = SMTP_FINISHED;
  s.conn = nullptr;
  s.item = nullptr;
}

// The same from inside a report, where `request` (a close, an abort, or
// nothing when the stack has ended the connection) is the answer.
void smtp_end(std::uint8_t outcome, std::uint16_t code, std::uint8_t request) {
  smtp_finish(outcome, code);
  net_flags = request;
  net_send_len = 0;
}

void smtp_on_acked() {
  SmtpState& s = smtp_state;
  s.last_progress = kern_clock();
  // The stack may have sent only a part of the offer, as the server's window allowed.
  s.send_ptr = static_cast<std::uint16_t>(s.send_ptr + (net_ack_len < s.sent_len ? net_ack_len : s.sent_len));
  s.sent_len = 0;
  if (!smtp_item_acknowledged()) return;
  if (s.state == SMTP_MESSAGE) {
    s.state = SMTP_END_DATA;
    smtp_build_bytes(SMTP_END_OF_DATA, sizeof SMTP_END_OF_DATA);
  } else if (s.state == SMTP_QUIT) {
    // The server's answer to QUIT changes nothing: the client closes.
    smtp_end(SMTP_OUTCOME_DONE, 0, NET_F_CLOSE);
  }
  // A command wholly acknowledged waits for its reply.
}

// The reply class each state waits for.
std::uint8_t smtp_expected_class(std::uint8_t state) { return state == SMTP_DATA ? 3 : 2; }

void smtp_on_reply(std::uint16_t code) {
  SmtpState& s = smtp_state;
  s.last_progress = kern_clock();
  if (s.state == SMTP_QUIT) return;  // what the server says after the verdict does not matter
  const auto reply_class = static_cast<std::uint8_t>(code / 100);
  if (code >= 500 && code <= 599) {
    smtp_end(SMTP_OUTCOME_REJECTED, code, NET_F_ABORT);
    return;
  }
  if (code >= 400 && code <= 499) {
    smtp_end(SMTP_OUTCOME_DEFERRED, code, NET_F_ABORT);
    return;
  }
  // A reply before the command is wholly acknowledged, or during the message,
  // answers nothing the client asked: the dialogue would run out of step.
  const bool awaited = s.state != SMTP_MESSAGE && smtp_item_acknowledged();
  if (!awaited || code < 100 || reply_class != smtp_expected_class(s.state)) {
    smtp_end(SMTP_OUTCOME_FAILED, code, NET_F_ABORT);
    return;
  }
  switch (s.state) {
    case SMTP_WAIT_GREETING:
      s.state = SMTP_HELO;
      smtp_build_command("HELO ", s.helo_name, nullptr);
      break;
    case SMTP_HELO:
      s.state = SMTP_MAIL_FROM;
      smtp_build_command("MAIL FROM:<", s.envelope.sender, ">");
      break;
    case SMTP_MAIL_FROM:
      s.state = SMTP_RCPT_TO;
      s.recipient = s.envelope.recipients;
      smtp_build_command("RCPT TO:<", s.recipient, ">");
      break;
    case SMTP_RCPT_TO:
      s.recipient = smtp_next_recipient(s.recipient);
      if (*s.recipient != '\0') {
        smtp_build_command("RCPT TO:<", s.recipient, ">");
      } else {
        s.state = SMTP_DATA;
        smtp_build_command("DATA", nullptr, nullptr);
      }
      break;
    case SMTP_DATA:
      s.state = SMTP_MESSAGE;
      smtp_build_bytes(s.envelope.message, s.envelope.message_len);
      if (s.envelope.message_len == 0) {
        s.state = SMTP_END_DATA;
        smtp_build_bytes(SMTP_END_OF_DATA, sizeof SMTP_END_OF_DATA);
      }
      break;
    case SMTP_END_DATA:
      smtp_report(SMTP_OUTCOME_DONE, code);
      s.verdict_given = true;
      s.state = SMTP_QUIT;
      smtp_build_command("QUIT", nullptr, nullptr);
      break;
    default:
      break;
  }
}

// Received bytes, judged reply by reply; what follows a reply that ends the
// dialogue is not looked at.
void smtp_on_data() {
  const std::uint8_t* bytes = net_appdata;
  for (std::uint16_t i = 0; i < net_len && smtp_state.conn != nullptr; ++i) {
    std::uint16_t code = 0;
    if (smtp_reply_byte(&smtp_state.reply, bytes[i], &code)) smtp_on_reply(code);
  }
}

// The unacknowledged part of the item, at most one segment. Offered on every
// report while it is in flight too: the stack sends it again from here.
void smtp_offer() {
  SmtpState& s = smtp_state;
  if (s.item == nullptr || s.send_ptr == s.text_len) return;
  std::uint16_t length = static_cast<std::uint16_t>(s.text_len - s.send_ptr);
  if (length > net_conn->mss) length = net_conn->mss;
  net_appdata = const_cast<std::uint8_t*>(s.item + s.send_ptr);
  net_send_len = length;
  s.sent_len = length;
}

}  // namespace

void smtp_configure(const char* helo_name) { smtp_state.helo_name = helo_name; }

std::uint8_t smtp_send(const std::uint8_t* server, std::uint16_t port, const SmtpEnvelope& envelope) {
  NetConn* conn = net_connect(server, port);
  if (conn == nullptr) return 0;
  kern_own_conn(conn, &smtp_state);
  SmtpState& s = smtp_state;
  s.state = SMTP_WAIT_GREETING;
  s.conn = conn;
  s.envelope = envelope;
  s.recipient = envelope.recipients;
  s.item = nullptr;
  s.text_len = s.send_ptr = s.sent_len = 0;
  s.verdict_given = false;
  s.last_progress = kern_clock();
  smtp_reply_reset(&s.reply);
  return 1;
}

bool smtp_busy() { return smtp_state.conn != nullptr; }

bool smtp_watch() {
  if (smtp_state.conn == nullptr) return false;
  if (kern_clock() - smtp_state.last_progress < SMTP_TIMEOUT_TICKS) return true;
  smtp_finish(SMTP_OUTCOME_FAILED, 0);
  return false;
}

void smtp_net_handler(void*) {
  SmtpState& s = smtp_state;
  const std::uint8_t flags = net_flags;
  const std::uint8_t ended = NET_F_CLOSE | NET_F_ABORT | NET_F_TIMEDOUT;
  if (net_conn != s.conn) {
    // A connection of an earlier dialogue has no say any more.
    if ((flags & ended) == 0) net_flags = NET_F_ABORT;
    return;
  }
  if (flags & NET_F_CONNECTED) s.last_progress = kern_clock();
  if (flags & NET_F_ACKED) smtp_on_acked();
  if ((flags & NET_F_NEWDATA) && s.conn != nullptr) smtp_on_data();
  if (s.conn == nullptr) return;  // ended above, its answer given
  if (flags & ended) {
    smtp_end(SMTP_OUTCOME_FAILED, 0, 0);  // after the verdict this only frees the client
    net_flags = flags;
    return;
  }
  if (kern_clock() - s.last_progress >= SMTP_TIMEOUT_TICKS) {
    smtp_end(SMTP_OUTCOME_FAILED, 0, NET_F_ABORT);
    return;
  }
  net_send_len = 0;
  smtp_offer();
}
