// The SMTP client: one message at a time to the outgoing mail server, over one
// TCP connection, from the server's greeting to QUIT. Stop and wait: one item
// (a command, the message, the end-of-data line) goes out, and a command's
// reply is judged before the next item is built. A reply is judged by its last
// line, however it is split across segments.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"
#include "net/net.h"

constexpr std::uint16_t SMTP_PORT = 25;

// Dialogue states.
constexpr std::uint8_t SMTP_WAIT_GREETING = 0;
constexpr std::uint8_t SMTP_HELO = 1;
constexpr std::uint8_t SMTP_MAIL_FROM = 2;
constexpr std::uint8_t SMTP_RCPT_TO = 3;  // once for every recipient
constexpr std::uint8_t SMTP_DATA = 4;
constexpr std::uint8_t SMTP_MESSAGE = 5;   // headers and body, as many segments as they need
constexpr std::uint8_t SMTP_END_DATA = 6;  // "." on a line of its own; the server's verdict follows
constexpr std::uint8_t SMTP_QUIT = 7;
constexpr std::uint8_t SMTP_FINISHED = 8;  // no dialogue: the client is ready for the next message

// About 60 seconds without an acknowledgement or a reply end the dialogue;
// the owner's watch looks every 5 seconds, also while no report comes (a
// server that never answers the connection request).
constexpr std::uint32_t SMTP_TIMEOUT_TICKS = 1092;
constexpr std::uint16_t SMTP_WATCH_TICKS = 91;

// Outcomes, told to the e-mail window through smtp_report.
constexpr std::uint8_t SMTP_OUTCOME_DONE = 0;      // the server took the message
constexpr std::uint8_t SMTP_OUTCOME_REJECTED = 1;  // a 5xx reply; its code is given
constexpr std::uint8_t SMTP_OUTCOME_DEFERRED = 2;  // a 4xx reply; its code is given
constexpr std::uint8_t SMTP_OUTCOME_FAILED = 3;    // reset, time-out, early close, a reply out of turn

// A reply's last line: three digits, then a space or the line end. Earlier
// lines ("250-...") are skipped; a line that does not start with three digits
// ends the reply as malformed (code 0). Only the first four characters of a
// line are looked at, so a line of any length costs nothing.
struct SmtpReplyParser {
  std::uint16_t code;     // of the line being read
  std::uint8_t column;    // characters of the line read so far, counted up to 4
  bool malformed;         // the line is not "ddd", "ddd " or "ddd-"
  bool continued;         // the line is "ddd-": more lines follow
};

// What one dialogue sends. The sender and the recipients are bare addresses;
// the message is its headers and body, each line ended by CR LF, dot-stuffed.
struct SmtpEnvelope {
  const char* sender;
  const char* recipients;  // each ended by a NUL, the list by an empty one
  const std::uint8_t* message;
  std::uint16_t message_len;
};

struct SmtpState {
  std::uint8_t state;
  NetConn* conn;            // the dialogue's connection; null when there is none
  const char* helo_name;
  const char* recipient;    // the one RCPT TO names now
  SmtpEnvelope envelope;
  const std::uint8_t* item;  // what is being sent; null while nothing is built
  std::uint16_t text_len;    // its length
  std::uint16_t send_ptr;    // bytes of it acknowledged
  std::uint16_t sent_len;    // bytes offered in the last send
  bool verdict_given;        // the window has been told the outcome
  std::uint32_t last_progress;  // clock of the last acknowledgement or reply
  SmtpReplyParser reply;
};

extern SmtpState smtp_state;

void smtp_reply_reset(SmtpReplyParser* parser);
// Feeds one byte; returns true when it ended a reply, whose code (0 for a
// malformed one) is then in `*code`.
bool smtp_reply_byte(SmtpReplyParser* parser, std::uint8_t byte, std::uint16_t* code);

void smtp_configure(const char* helo_name);
// 1 when a connection was opened, 0 when the stack had none free. The
// envelope's texts must stay unchanged until the dialogue ends.
std::uint8_t smtp_send(const std::uint8_t* server, std::uint16_t port, const SmtpEnvelope& envelope);
// A dialogue is running.
bool smtp_busy();
// The owner's timer: ends a dialogue that has made no progress for too long,
// whatever its connection's state; its connection is reset at its next
// report. True while the dialogue goes on.
bool smtp_watch();
void smtp_net_handler(void* state);

// The e-mail window's side: the outcome of a dialogue, once.
void smtp_report(std::uint8_t outcome, std::uint16_t code);
