// The SMTP client: one message at a time to the outgoing mail server, over one
// TCP connection, from the server's greeting to QUIT. Stop and wait: one item
// (a command, the message, the end-of-data line) goes out, and a command's
// reply is judged before the next item is built. A reply is judged by its last
// line, however it is split across segments. The client greets with EHLO (HELO
// when that is refused), sends the body as the server's extensions allow,
// judges every recipient alone, and takes its leave with QUIT after any
// verdict, a refusal too.
//
// On port 25 the dialogue is as it always was, in the clear and without a
// login. On port 465 it runs over TLS from the first byte. On any other port
// (587, the submission port, above all) the client asks for STARTTLS when the
// server offers it and greets again over TLS; with a user name set it then
// logs in with AUTH PLAIN, or LOGIN where only that is offered. The user name
// and password are written only once the handshake is over: a server that
// offers no STARTTLS is left with QUIT and hears neither.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"
#include "net/net.h"

constexpr std::uint16_t SMTP_PORT = 25;
constexpr std::uint16_t SMTP_SUBMISSION_PORT = 587;   // STARTTLS, then a login
constexpr std::uint16_t SMTP_SUBMISSIONS_PORT = 465;  // TLS from the first byte

// How a dialogue is secured, from its port.
constexpr std::uint8_t SMTP_SECURITY_NONE = 0;      // port 25: in the clear, no login
constexpr std::uint8_t SMTP_SECURITY_STARTTLS = 1;  // STARTTLS where offered; required for a login
constexpr std::uint8_t SMTP_SECURITY_TLS = 2;       // port 465

// Dialogue states.
constexpr std::uint8_t SMTP_WAIT_GREETING = 0;
constexpr std::uint8_t SMTP_EHLO = 1;
constexpr std::uint8_t SMTP_HELO = 2;  // after a refused EHLO: no extensions
constexpr std::uint8_t SMTP_MAIL_FROM = 3;
constexpr std::uint8_t SMTP_RCPT_TO = 4;  // once for every recipient, each judged alone
constexpr std::uint8_t SMTP_DATA = 5;
constexpr std::uint8_t SMTP_MESSAGE = 6;   // headers and body, as many segments as they need
constexpr std::uint8_t SMTP_END_DATA = 7;  // "." on a line of its own; the server's verdict follows
constexpr std::uint8_t SMTP_QUIT = 8;      // after the verdict, a refusal's too
constexpr std::uint8_t SMTP_FINISHED = 9;  // no dialogue: the client is ready for the next message
constexpr std::uint8_t SMTP_STARTTLS = 10;
constexpr std::uint8_t SMTP_HANDSHAKE = 11;      // the server agreed: the TLS layer has the connection
constexpr std::uint8_t SMTP_AUTH_PLAIN = 12;     // "AUTH PLAIN" with the credentials in one line
constexpr std::uint8_t SMTP_AUTH_LOGIN = 13;     // "AUTH LOGIN"; the server asks for the user name
constexpr std::uint8_t SMTP_AUTH_USER = 14;      // the user name; the server asks for the password
constexpr std::uint8_t SMTP_AUTH_PASSWORD = 15;  // the password; the server's verdict follows

// How long the server may take, in clock ticks (18.2 a second), as mail
// servers expect their clients to wait: five minutes for the greeting and the
// replies to EHLO, MAIL and RCPT, two for the reply to DATA, three for each
// block of the message to be taken, ten for the verdict on it. The owner's
// watch looks every 5 seconds, also while no report comes.
constexpr std::uint32_t SMTP_TICKS_PER_MINUTE = 1092;
constexpr std::uint32_t SMTP_GREETING_TICKS = 5 * SMTP_TICKS_PER_MINUTE;
constexpr std::uint32_t SMTP_COMMAND_TICKS = 5 * SMTP_TICKS_PER_MINUTE;
constexpr std::uint32_t SMTP_DATA_TICKS = 2 * SMTP_TICKS_PER_MINUTE;
constexpr std::uint32_t SMTP_BLOCK_TICKS = 3 * SMTP_TICKS_PER_MINUTE;
constexpr std::uint32_t SMTP_VERDICT_TICKS = 10 * SMTP_TICKS_PER_MINUTE;
constexpr std::uint16_t SMTP_WATCH_TICKS = 91;

// Outcomes, told to the e-mail window through smtp_report.
constexpr std::uint8_t SMTP_OUTCOME_DONE = 0;       // the server took the message for every recipient
constexpr std::uint8_t SMTP_OUTCOME_REJECTED = 1;   // a 5xx reply; its code is given
constexpr std::uint8_t SMTP_OUTCOME_DEFERRED = 2;   // a 4xx reply; its code is given
constexpr std::uint8_t SMTP_OUTCOME_FAILED = 3;     // a reply out of turn or malformed
constexpr std::uint8_t SMTP_OUTCOME_REFUSED = 4;    // the connection was refused (a reset to our SYN)
constexpr std::uint8_t SMTP_OUTCOME_NO_ANSWER = 5;  // no SYN+ACK, or no reply in time
constexpr std::uint8_t SMTP_OUTCOME_CLOSED = 6;     // the server closed or reset before its verdict
constexpr std::uint8_t SMTP_OUTCOME_PARTIAL = 7;    // taken, but not for smtp_state.refused (its code given)
constexpr std::uint8_t SMTP_OUTCOME_ADDRESS = 8;    // an address beyond ASCII, and the server offers no SMTPUTF8
constexpr std::uint8_t SMTP_OUTCOME_TLS = 9;        // the secure connection failed: tls_last_failure_text says why
constexpr std::uint8_t SMTP_OUTCOME_NO_TLS = 10;    // a login is set and the server offers no STARTTLS: nothing sent
constexpr std::uint8_t SMTP_OUTCOME_LOGIN = 11;     // a 5xx to AUTH or to the credentials; its code is given
constexpr std::uint8_t SMTP_OUTCOME_NO_METHOD = 12;  // the server logs in only with methods the client lacks
constexpr std::uint8_t SMTP_OUTCOME_LOGIN_NEEDED = 13;  // 530 to MAIL FROM without a login; its code is given
constexpr std::uint8_t SMTP_OUTCOME_TLS_BUSY = 14;  // another program's secure connection has the TLS layer

// Extensions an EHLO reply offers.
constexpr std::uint8_t SMTP_EXT_8BITMIME = 0x01;
constexpr std::uint8_t SMTP_EXT_SIZE = 0x02;
constexpr std::uint8_t SMTP_EXT_SMTPUTF8 = 0x04;
constexpr std::uint8_t SMTP_EXT_STARTTLS = 0x08;
constexpr std::uint8_t SMTP_EXT_AUTH = 0x10;        // an AUTH line, whatever its methods
constexpr std::uint8_t SMTP_EXT_AUTH_PLAIN = 0x20;  // methods the AUTH line names
constexpr std::uint8_t SMTP_EXT_AUTH_LOGIN = 0x40;
constexpr std::uint8_t SMTP_WORD_MAX = 8;  // the longest keyword looked for
constexpr std::uint8_t SMTP_TEXT_MAX = 76;  // of a reply line's text, what is kept to show

// A reply's last line: three digits, then a space or the line end. Earlier
// lines ("250-...") are skipped; a line that does not start with three digits
// ends the reply as malformed (code 0). Of a line's text only its first word
// is kept, and the words after AUTH ("250-AUTH PLAIN LOGIN", or the old
// "250-AUTH=PLAIN LOGIN"), each only up to the longest keyword, so a line of
// any length costs nothing.
struct SmtpReplyParser {
  std::uint16_t code;     // of the line being read
  std::uint8_t column;    // characters of the line read so far, counted up to 4
  bool malformed;         // the line is not "ddd", "ddd " or "ddd-"
  bool continued;         // the line is "ddd-": more lines follow
  std::uint8_t word[SMTP_WORD_MAX];  // the line's first word, upper-cased
  std::uint8_t word_len;  // SMTP_WORD_MAX + 1 for a longer word
  bool word_ended;        // the first word has ended
  std::uint8_t line_extensions;  // what the line's words name so far
  bool auth_line;                // the first word was AUTH: its later words are methods
  std::uint8_t extensions;  // SMTP_EXT_ bits named by the 2xx lines of the reply so far
  bool reply_ended;         // the next byte begins a new reply
  bool later_line;          // a line of the reply has ended: this one is not its first
  std::uint8_t line_text[SMTP_TEXT_MAX];  // the text after the code of the line being read
  std::uint8_t line_text_len;
  char text[SMTP_TEXT_MAX + 1];  // of the last line that ended, printable ASCII, for the user to read
};

// What one dialogue sends. The sender and the recipients are bare addresses;
// the message is its headers and body, each line ended by CR LF, dot-stuffed:
// bytes that lie ready, or, when `message` is null, written by the e-mail
// window as the segments go (smtp_message_8bit_piece), `message_len` long.
struct SmtpEnvelope {
  const char* sender;
  const char* recipients;  // each ended by a NUL, the list by an empty one
  const std::uint8_t* message;
  std::uint16_t message_len;
  bool eight_bit;  // the body holds bytes beyond ASCII
  bool utf8_address;  // an address holds letters beyond ASCII: only a server with SMTPUTF8 takes it
  const char* host = nullptr;  // the server's name as typed: the certificate must bear it
  const char* user = nullptr;  // the login, in the screen's characters; empty (or null) for none
  const char* password = nullptr;
};

// What is being sent.
constexpr std::uint8_t SMTP_ITEM_NONE = 0;     // nothing: a reply is awaited
constexpr std::uint8_t SMTP_ITEM_COMMAND = 1;  // the state's command, written afresh for every segment
constexpr std::uint8_t SMTP_ITEM_BYTES = 2;    // bytes that lie ready: the end of data, a message given whole
constexpr std::uint8_t SMTP_ITEM_7BIT = 3;     // the message's seven-bit copy, written for every segment
constexpr std::uint8_t SMTP_ITEM_8BIT = 4;     // the message as it is, written for every segment

// An item written from its first byte, of which only the bytes from `from`
// on, `room` of them, are kept: an item of any length is written again for
// each segment and goes out in parts, never cut. `room` 0 only counts. The
// seven-bit copy of a long message beyond ASCII outgrows 16 bits.
struct SmtpPiece {
  std::uint8_t* out;
  std::uint32_t from;
  std::uint16_t room;
  std::uint32_t length;  // bytes written so far, kept or not
};
void smtp_piece_byte(SmtpPiece* piece, std::uint8_t byte);
void smtp_piece_text(SmtpPiece* piece, const char* text);

struct SmtpState {
  std::uint8_t state;
  NetConn* conn;            // the dialogue's connection; null when there is none
  const char* helo_name;
  const char* recipient;    // the one RCPT TO names now
  const char* refused;      // the first recipient the server refused; null while none is
  std::uint16_t refused_code;
  std::uint8_t accepted;    // recipients the server took
  std::uint8_t extensions;  // what the server's EHLO reply offered
  std::uint8_t security;    // SMTP_SECURITY_, from the port
  bool tls;                 // the TLS layer has the connection
  bool secure;              // and its handshake is over: what goes now is encrypted
  bool logged_in;
  bool seven_bit;           // the message goes as its seven-bit copy
  std::uint32_t message_len;  // the message as it goes, in bytes
  SmtpEnvelope envelope;
  std::uint8_t item;          // SMTP_ITEM_: what is being sent
  const std::uint8_t* bytes;  // the item's bytes, for SMTP_ITEM_BYTES
  std::uint32_t text_len;     // its length
  std::uint32_t send_ptr;     // bytes of it acknowledged
  std::uint16_t sent_len;     // bytes offered in the last send
  bool connected;            // the server answered the connection request
  bool verdict_given;        // the window has been told the outcome
  std::uint32_t last_progress;  // clock of the last acknowledgement or reply
  SmtpReplyParser reply;
};

extern SmtpState smtp_state;

void smtp_reply_reset(SmtpReplyParser* parser);
// Feeds one byte; returns true when it ended a reply, whose code (0 for a
// malformed one) is then in `*code` and its extensions in parser->extensions.
bool smtp_reply_byte(SmtpReplyParser* parser, std::uint8_t byte, std::uint16_t* code);

// The name EHLO and HELO give (the e-mail window gives the own address as a
// literal, "[10.0.2.15]": the system has no name of its own).
void smtp_configure(const char* helo_name);
// 1 when a connection was opened, 0 when the stack had none free. The
// envelope's texts must stay unchanged until the dialogue ends. On port 465
// the handshake begins at once; when it cannot, the outcome is told before
// this returns (SMTP_OUTCOME_TLS) and no dialogue runs.
std::uint8_t smtp_send(const std::uint8_t* server, std::uint16_t port, const SmtpEnvelope& envelope);
// A dialogue is running.
bool smtp_busy();
// The owner's timer: ends a dialogue whose server has not answered in time,
// whatever its connection's state; its connection is reset at its next
// report. True while the dialogue goes on.
bool smtp_watch();
void smtp_net_handler(void* state);

// The login's lines, written only on a secure connection: "AUTH PLAIN " and
// the credentials in base64 (SMTP_AUTH_PLAIN), or the user name or the
// password alone in base64 (SMTP_AUTH_USER, SMTP_AUTH_PASSWORD), each in
// UTF-8. Without the line end.
void smtp_write_login(SmtpPiece* piece, std::uint8_t state);

// The e-mail window's side: the outcome of a dialogue, once. The reply that
// decided it, when one did, is still in smtp_state.reply.
void smtp_report(std::uint8_t outcome, std::uint16_t code);
// The e-mail window's side: a recipient the server refused, with the reply's
// code and its text.
void smtp_refused(const char* recipient, std::uint16_t code, const char* text);
// The e-mail window's side: the seven-bit copy of the eight-bit message, for
// a server that does not take eight bits. Its length, and its bytes from
// piece->from on, written as the segments go rather than held whole.
std::uint32_t smtp_message_7bit_length();
void smtp_message_7bit_piece(SmtpPiece* piece);
// The e-mail window's side: the message itself, for an envelope without its
// bytes, from piece->from on.
void smtp_message_8bit_piece(SmtpPiece* piece);
