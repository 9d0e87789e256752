// The SMTP dialogue: the stack's reports on the connection, the server's
// replies judged as they complete, and the item that goes out next.
#include "apps/email/smtp.h"
#include "apps/email/smtp_parts.h"
#include "kernel/text.h"
#include "net/tls/tls.h"

SmtpState smtp_state;

namespace {

constexpr std::uint8_t SMTP_END_OF_DATA[] = {'.', 0x0D, 0x0A};
// A built item's segment is written where the stack takes application data.
constexpr std::uint16_t SMTP_PIECE_ROOM = NET_BUF_SIZE - NET_APPDATA_OFFSET;

void smtp_build(std::uint8_t item, const std::uint8_t* bytes, std::uint32_t length) {
  smtp_state.item = item;
  smtp_state.bytes = bytes;
  smtp_state.text_len = length;
  smtp_state.send_ptr = 0;
  smtp_state.sent_len = 0;
}

void smtp_build_bytes(const std::uint8_t* bytes, std::uint32_t length) { smtp_build(SMTP_ITEM_BYTES, bytes, length); }

// MAIL FROM with what the server's extensions allow: the body's kind, an
// address beyond ASCII in UTF-8, and the message's size, so that a server can
// refuse a message too large at once.
void smtp_write_mail_from(SmtpPiece* p) {
  const SmtpState& s = smtp_state;
  smtp_piece_text(p, "MAIL FROM:<");
  smtp_piece_text(p, s.envelope.sender);
  smtp_piece_text(p, ">");
  // An address beyond ASCII stands in the From, To or Cc header in UTF-8: the
  // message holds eight-bit bytes even when its body does not.
  const bool eight_bit_headers = s.envelope.utf8_address && (s.extensions & SMTP_EXT_8BITMIME);
  if ((s.envelope.eight_bit && !s.seven_bit) || eight_bit_headers) smtp_piece_text(p, " BODY=8BITMIME");
  if (s.envelope.utf8_address) smtp_piece_text(p, " SMTPUTF8");
  if (s.extensions & SMTP_EXT_SIZE) {
    char digits[TEXT_DECIMAL_SIZE];
    text_decimal(s.message_len, 1, digits);
    smtp_piece_text(p, " SIZE=");
    smtp_piece_text(p, digits);
  }
}

// The command of the dialogue's state, from its first byte. The state and the
// recipient change only once the command is acknowledged and answered, so
// every segment of it is written from the same command.
void smtp_write_command(SmtpPiece* p) {
  const SmtpState& s = smtp_state;
  switch (s.state) {
    case SMTP_EHLO:
      smtp_piece_text(p, "EHLO ");
      smtp_piece_text(p, s.helo_name);
      break;
    case SMTP_HELO:
      smtp_piece_text(p, "HELO ");
      smtp_piece_text(p, s.helo_name);
      break;
    case SMTP_MAIL_FROM:
      smtp_write_mail_from(p);
      break;
    case SMTP_RCPT_TO:
      smtp_piece_text(p, "RCPT TO:<");
      smtp_piece_text(p, s.recipient);
      smtp_piece_text(p, ">");
      break;
    case SMTP_DATA:
      smtp_piece_text(p, "DATA");
      break;
    case SMTP_STARTTLS:
      smtp_piece_text(p, "STARTTLS");
      break;
    case SMTP_AUTH_LOGIN:
      smtp_piece_text(p, "AUTH LOGIN");
      break;
    case SMTP_AUTH_PLAIN:
    case SMTP_AUTH_USER:
    case SMTP_AUTH_PASSWORD:
      smtp_write_login(p, s.state);
      break;
    default:
      smtp_piece_text(p, "QUIT");
      break;
  }
  smtp_piece_text(p, "\r\n");
}

}  // namespace

// The state's command is the item to send: only its length is known now.
void smtp_build_command() {
  SmtpPiece count{nullptr, 0, 0, 0};
  smtp_write_command(&count);
  smtp_build(SMTP_ITEM_COMMAND, nullptr, count.length);
}

namespace {

bool smtp_item_acknowledged() {
  return smtp_state.item == SMTP_ITEM_NONE || smtp_state.send_ptr == smtp_state.text_len;
}

const char* smtp_next_recipient(const char* recipient) {
  while (*recipient != '\0') ++recipient;
  return recipient + 1;
}

}  // namespace

// The dialogue is over: the window hears the outcome unless it has already,
// and the connection is no longer the dialogue's.
void smtp_finish(std::uint8_t outcome, std::uint16_t code) {
  SmtpState& s = smtp_state;
  if (!s.verdict_given) smtp_report(outcome, code);
  s.verdict_given = true;
  s.state = SMTP_FINISHED;
  s.conn = nullptr;
  s.item = SMTP_ITEM_NONE;
}

// The same from inside a report, where `request` (a close, an abort, or
// nothing when the stack has ended the connection) is the answer.
void smtp_end(std::uint8_t outcome, std::uint16_t code, std::uint8_t request) {
  smtp_finish(outcome, code);
  net_flags = request;
  net_send_len = 0;
}

// The verdict is known: the window hears it now, and the client takes its
// leave with QUIT, whatever the verdict was.
void smtp_quit_after(std::uint8_t outcome, std::uint16_t code) {
  SmtpState& s = smtp_state;
  smtp_report(outcome, code);
  s.verdict_given = true;
  s.state = SMTP_QUIT;
  smtp_build_command();
}

namespace {

std::uint8_t smtp_refusal(std::uint16_t code) {
  return code >= 500 ? SMTP_OUTCOME_REJECTED : SMTP_OUTCOME_DEFERRED;
}

void smtp_on_acked() {
  SmtpState& s = smtp_state;
  s.last_progress = kern_clock();
  // The stack may have sent only a part of the offer, as the server's window allowed.
  s.send_ptr += net_ack_len < s.sent_len ? net_ack_len : s.sent_len;
  s.sent_len = 0;
  if (!smtp_item_acknowledged()) return;
  if (s.state == SMTP_MESSAGE) {
    s.state = SMTP_END_DATA;
    smtp_build_bytes(SMTP_END_OF_DATA, sizeof SMTP_END_OF_DATA);
  } else if (s.state == SMTP_QUIT && !s.tls) {
    // The server's answer to QUIT changes nothing: the client closes.
    smtp_end(SMTP_OUTCOME_DONE, 0, NET_F_CLOSE);
  }
  // Over TLS the engine has taken QUIT at once, and its record is still to
  // go: a close now would drop it (smtp_net_handler closes later).
  // A command wholly acknowledged waits for its reply.
}

}  // namespace

// The server's extensions are known (none after HELO): the first command of
// the mail transaction, with the message in a form the server takes.
void smtp_begin_mail(std::uint8_t extensions) {
  SmtpState& s = smtp_state;
  s.extensions = extensions;
  if (s.envelope.utf8_address && (extensions & SMTP_EXT_SMTPUTF8) == 0) {
    // Raw UTF-8 in MAIL or RCPT draws a 5xx from such a server, or worse, a
    // mangled address: nothing is sent.
    smtp_quit_after(SMTP_OUTCOME_ADDRESS, 0);
    return;
  }
  s.seven_bit = s.envelope.eight_bit && (extensions & SMTP_EXT_8BITMIME) == 0;
  s.message_len = s.seven_bit ? smtp_message_7bit_length() : s.envelope.message_len;
  s.state = SMTP_MAIL_FROM;
  smtp_build_command();
}

namespace {

// The reply to one RCPT TO, good or bad: the next recipient, or, after the
// last, the message if anyone is to have it.
void smtp_on_recipient(std::uint16_t code) {
  SmtpState& s = smtp_state;
  if (code / 100 == 2) {
    ++s.accepted;
  } else {
    smtp_refused(s.recipient, code, s.reply.text);
    if (s.refused == nullptr) {
      s.refused = s.recipient;
      s.refused_code = code;
    }
  }
  s.recipient = smtp_next_recipient(s.recipient);
  if (*s.recipient != '\0') {
    smtp_build_command();
  } else if (s.accepted == 0) {
    smtp_quit_after(smtp_refusal(s.refused_code), s.refused_code);
  } else {
    s.state = SMTP_DATA;
    smtp_build_command();
  }
}

// The reply class each state waits for: 354 to DATA, 334 asking for the
// user name and the password.
std::uint8_t smtp_expected_class(std::uint8_t state) {
  return state == SMTP_DATA || state == SMTP_AUTH_LOGIN || state == SMTP_AUTH_USER ? 3 : 2;
}

void smtp_on_reply(std::uint16_t code) {
  SmtpState& s = smtp_state;
  s.last_progress = kern_clock();
  if (s.state == SMTP_QUIT) {
    // What the server says after the verdict does not matter; over TLS its
    // answer to QUIT shows that QUIT went.
    if (s.tls) smtp_end(SMTP_OUTCOME_DONE, 0, NET_F_CLOSE);
    return;
  }
  const auto reply_class = static_cast<std::uint8_t>(code / 100);
  // A reply before the command is wholly acknowledged, or during the message,
  // answers nothing the client asked: the dialogue would run out of step, and
  // in the middle of the message not even QUIT can be said.
  const bool awaited = s.state != SMTP_MESSAGE && smtp_item_acknowledged();
  const bool refusal = reply_class == 4 || reply_class == 5;
  if (!awaited) {
    smtp_end(refusal ? smtp_refusal(code) : SMTP_OUTCOME_FAILED, code, NET_F_ABORT);
    return;
  }
  if (s.state == SMTP_RCPT_TO && (refusal || reply_class == 2)) {
    smtp_on_recipient(code);
    return;
  }
  if (s.state == SMTP_EHLO && reply_class == 5) {
    // A server that does not know EHLO: greeted the old way, with no extensions.
    s.state = SMTP_HELO;
    smtp_build_command();
    return;
  }
  if (refusal && smtp_in_login(s.state) && reply_class == 5) {
    smtp_quit_after(SMTP_OUTCOME_LOGIN, code);
    return;
  }
  if (refusal && s.state == SMTP_MAIL_FROM && code == 530 && !s.logged_in) {
    smtp_quit_after(SMTP_OUTCOME_LOGIN_NEEDED, code);  // "authentication required"
    return;
  }
  if (refusal) {
    smtp_quit_after(smtp_refusal(code), code);
    return;
  }
  if (code < 100 || reply_class != smtp_expected_class(s.state)) {
    smtp_end(SMTP_OUTCOME_FAILED, code, NET_F_ABORT);
    return;
  }
  switch (s.state) {
    case SMTP_WAIT_GREETING:
      s.state = SMTP_EHLO;
      smtp_build_command();
      break;
    case SMTP_EHLO:
      smtp_after_greeting(s.reply.extensions);
      break;
    case SMTP_HELO:
      smtp_after_greeting(0);
      break;
    case SMTP_STARTTLS:
      smtp_begin_tls();
      break;
    case SMTP_AUTH_LOGIN:
      s.state = SMTP_AUTH_USER;
      smtp_build_command();
      break;
    case SMTP_AUTH_USER:
      s.state = SMTP_AUTH_PASSWORD;
      smtp_build_command();
      break;
    case SMTP_AUTH_PLAIN:
    case SMTP_AUTH_PASSWORD:
      s.logged_in = true;
      smtp_begin_mail(s.extensions);
      break;
    case SMTP_MAIL_FROM:
      s.state = SMTP_RCPT_TO;
      s.recipient = s.envelope.recipients;
      smtp_build_command();
      break;
    case SMTP_DATA:
      s.state = SMTP_MESSAGE;
      if (s.seven_bit)
        smtp_build(SMTP_ITEM_7BIT, nullptr, s.message_len);
      else if (s.envelope.message == nullptr)
        smtp_build(SMTP_ITEM_8BIT, nullptr, s.message_len);
      else
        smtp_build_bytes(s.envelope.message, s.message_len);
      if (s.message_len == 0) {
        s.state = SMTP_END_DATA;
        smtp_build_bytes(SMTP_END_OF_DATA, sizeof SMTP_END_OF_DATA);
      }
      break;
    case SMTP_END_DATA:
      if (s.refused != nullptr)
        smtp_quit_after(SMTP_OUTCOME_PARTIAL, s.refused_code);
      else
        smtp_quit_after(SMTP_OUTCOME_DONE, code);
      break;
    default:
      break;
  }
}

// Received bytes, judged reply by reply; what follows a reply that ends the
// dialogue is not looked at, nor what follows the server's agreement to
// STARTTLS: it came in the clear, before the handshake, from anyone.
void smtp_on_data() {
  const std::uint8_t* bytes = net_appdata;
  for (std::uint16_t i = 0; i < net_len && smtp_state.conn != nullptr && smtp_state.state != SMTP_HANDSHAKE; ++i) {
    std::uint16_t code = 0;
    if (smtp_reply_byte(&smtp_state.reply, bytes[i], &code)) smtp_on_reply(code);
  }
}

// The unacknowledged part of the item, at most one segment. Offered on every
// report while it is in flight too: the stack sends it again from here. A
// built item is written after the received bytes have been read, into the
// packet buffer they came in.
void smtp_offer() {
  SmtpState& s = smtp_state;
  if (s.item == SMTP_ITEM_NONE || s.send_ptr == s.text_len) return;
  const std::uint32_t rest = s.text_len - s.send_ptr;
  auto length = static_cast<std::uint16_t>(rest < net_conn->mss ? rest : net_conn->mss);
  if (s.item == SMTP_ITEM_BYTES) {
    net_appdata = const_cast<std::uint8_t*>(s.bytes + s.send_ptr);
  } else {
    if (length > SMTP_PIECE_ROOM) length = SMTP_PIECE_ROOM;
    SmtpPiece piece{net_buf + NET_APPDATA_OFFSET, s.send_ptr, length, 0};
    if (s.item == SMTP_ITEM_COMMAND)
      smtp_write_command(&piece);
    else if (s.item == SMTP_ITEM_7BIT)
      smtp_message_7bit_piece(&piece);
    else
      smtp_message_8bit_piece(&piece);
    // Never more than was written, should the item have come out shorter.
    const std::uint32_t written = piece.length > s.send_ptr ? piece.length - s.send_ptr : 0;
    if (length > written) length = static_cast<std::uint16_t>(written);
    net_appdata = piece.out;
  }
  net_send_len = length;
  s.sent_len = length;
}

// How long the server may take in the dialogue's present step.
std::uint32_t smtp_time_limit() {
  switch (smtp_state.state) {
    case SMTP_WAIT_GREETING:
      return SMTP_GREETING_TICKS;
    case SMTP_DATA:
      return SMTP_DATA_TICKS;
    case SMTP_MESSAGE:
      return SMTP_BLOCK_TICKS;
    case SMTP_END_DATA:
      return smtp_item_acknowledged() ? SMTP_VERDICT_TICKS : SMTP_BLOCK_TICKS;
    default:
      return SMTP_COMMAND_TICKS;
  }
}

bool smtp_out_of_time() { return kern_clock() - smtp_state.last_progress >= smtp_time_limit(); }

// The stack (or the TLS layer) has ended the connection before the verdict:
// how, in the user's words.
std::uint8_t smtp_ending_outcome(std::uint8_t flags) {
  if (smtp_state.tls && tls_failure() != TLS_FAIL_NONE) return SMTP_OUTCOME_TLS;
  if (flags & NET_F_TIMEDOUT) return SMTP_OUTCOME_NO_ANSWER;
  if ((flags & NET_F_ABORT) && !smtp_state.connected) return SMTP_OUTCOME_REFUSED;
  return SMTP_OUTCOME_CLOSED;
}

}  // namespace

void smtp_piece_byte(SmtpPiece* piece, std::uint8_t byte) {
  if (piece->length >= piece->from && piece->length - piece->from < piece->room) piece->out[piece->length - piece->from] = byte;
  ++piece->length;
}

void smtp_piece_text(SmtpPiece* piece, const char* text) {
  for (; *text != '\0'; ++text) smtp_piece_byte(piece, static_cast<std::uint8_t>(*text));
}

void smtp_configure(const char* helo_name) { smtp_state.helo_name = helo_name; }

std::uint8_t smtp_send(const std::uint8_t* server, std::uint16_t port, const SmtpEnvelope& envelope) {
  NetConn* conn = net_connect(server, port);
  if (conn == nullptr) return 0;
  net_own_conn(conn, smtp_net_handler, &smtp_state);
  SmtpState& s = smtp_state;
  s.security = smtp_security_of(port);
  s.tls = false;
  s.secure = false;
  s.logged_in = false;
  s.state = SMTP_WAIT_GREETING;
  s.conn = conn;
  s.envelope = envelope;
  s.recipient = envelope.recipients;
  s.refused = nullptr;
  s.refused_code = 0;
  s.accepted = 0;
  s.extensions = 0;
  s.seven_bit = false;
  s.message_len = 0;
  s.item = SMTP_ITEM_NONE;
  s.bytes = nullptr;
  s.text_len = s.send_ptr = s.sent_len = 0;
  s.connected = false;
  s.verdict_given = false;
  s.last_progress = kern_clock();
  smtp_reply_reset(&s.reply);
  if (s.security == SMTP_SECURITY_TLS) smtp_open_tls();
  return 1;
}

bool smtp_busy() { return smtp_state.conn != nullptr; }

bool smtp_watch() {
  if (smtp_state.conn == nullptr) return false;
  if (!smtp_out_of_time()) return true;
  if (smtp_state.tls) tls_forget();
  smtp_finish(SMTP_OUTCOME_NO_ANSWER, 0);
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
  if (flags & NET_F_CONNECTED) {
    s.last_progress = kern_clock();
    // Over TLS the layer tells of the connection once the handshake is over.
    if (s.tls) smtp_on_secured();
  }
  if (flags & (NET_F_CONNECTED | NET_F_ACKED | NET_F_NEWDATA)) s.connected = true;  // the server is there
  const bool had_tls = s.tls;
  if (flags & NET_F_ACKED) smtp_on_acked();
  if ((flags & NET_F_NEWDATA) && s.conn != nullptr) smtp_on_data();
  if (s.conn == nullptr) return;  // ended above, its answer given
  if (s.tls && !had_tls) return;  // the TLS layer's ClientHello is the answer
  if (flags & ended) {
    smtp_end(smtp_ending_outcome(flags), 0, 0);  // after the verdict this only frees the client
    net_flags = flags;
    return;
  }
  if (smtp_out_of_time()) {
    smtp_end(SMTP_OUTCOME_NO_ANSWER, 0, NET_F_ABORT);
    return;
  }
  if (s.tls && s.state == SMTP_QUIT && smtp_item_acknowledged() && (flags & NET_F_POLL)) {
    // The record of QUIT has had its chance to go: the client closes.
    smtp_end(SMTP_OUTCOME_DONE, 0, NET_F_CLOSE);
    return;
  }
  net_send_len = 0;
  smtp_offer();
}
