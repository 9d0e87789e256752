// The SMTP client: one message at a time to the outgoing mail server, over one
// TCP connection, from the server's greeting to QUIT. Stop and wait: one item
// (a command, the message, the end-of-data line) goes out, and a command's
// reply is judged before the next item is built. A reply is judged by its last
// line, however it is split across segments. The client greets with EHLO (HELO
// when that is refused), sends the body as the server's extensions allow,
// judges every recipient alone, and takes its leave with QUIT after any
// verdict, a refusal too.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"
#include "net/net.h"

constexpr std::uint16_t SMTP_PORT = 25;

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

// Extensions an EHLO reply offers.
constexpr std::uint8_t SMTP_EXT_8BITMIME = 0x01;
constexpr std::uint8_t SMTP_EXT_SIZE = 0x02;
constexpr std::uint8_t SMTP_EXT_SMTPUTF8 = 0x04;
constexpr std::uint8_t SMTP_WORD_MAX = 8;  // the longest keyword looked for
constexpr std::uint8_t SMTP_TEXT_MAX = 76;  // of a reply line's text, what is kept to show

// A reply's last line: three digits, then a space or the line end. Earlier
// lines ("250-...") are skipped; a line that does not start with three digits
// ends the reply as malformed (code 0). Of a line's text only its first word
// is kept, and only up to the longest keyword, so a line of any length costs
// nothing.
struct SmtpReplyParser {
  std::uint16_t code;     // of the line being read
  std::uint8_t column;    // characters of the line read so far, counted up to 4
  bool malformed;         // the line is not "ddd", "ddd " or "ddd-"
  bool continued;         // the line is "ddd-": more lines follow
  std::uint8_t word[SMTP_WORD_MAX];  // the line's first word, upper-cased
  std::uint8_t word_len;  // SMTP_WORD_MAX + 1 for a longer word
  bool word_ended;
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
  bool seven_bit;           // the message goes as its seven-bit copy
  std::uint32_t message_len;  // the message as it goes, in bytes
  SmtpEnvelope envelope;
  std::uint8_t item;          // SMTP_ITEM_: what is being sent
  const std::uint8_t* bytes;  // the item's bytes, for SMTP_ITEM_BYTES
  std::uint32_t text_len;     // its length
  std::uint32_t send_ptr;     // bytes of it acknowledged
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
// envelope's texts must stay unchanged until the dialogue ends.
std::uint8_t smtp_send(const std::uint8_t* server, std::uint16_t port, const SmtpEnvelope& envelope);
// A dialogue is running.
bool smtp_busy();
// The owner's timer: ends a dialogue whose server has not answered in time,
// whatever its connection's state; its connection is reset at its next
// report. True while the dialogue goes on.
bool smtp_watch();
void smtp_net_handler(void* state);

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
