// The POP3 client's connection to the incoming server: the server text
// ("host", "host:110", "host:995") looked up, the connection opened plain or
// through the TLS layer, the dialogue fed with what the server sends and its
// commands offered until acknowledged. After "+OK" to STLS the same
// connection is handed to the TLS layer. A message being read pauses with
// its reader: the held reading keeps what the server had been allowed to
// send, the window closed, until Down.
#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "apps/hold/hold.h"
#include "gui/gui.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/tls/tls.h"

namespace {

// A server silent for this many of the stack's polls (about 0.5 s each)
// while the client waits for it is given up on.
constexpr std::uint16_t POP3_SILENT_POLLS = 120;

struct Pop3Client {
  Pop3Dialogue dialogue;
  NetConn* conn;       // null once the connection is done with
  bool resolving;      // a query for `host` is out
  bool implicit_tls;   // port 995: TLS from the first byte
  bool over_tls;       // the connection runs through the TLS layer
  bool secure;         // ... and its handshake is over
  bool offered;        // the command is out, not yet acknowledged
  bool connected;      // the TCP connection was made (over TLS: the handshake is over)
  std::uint16_t polls;  // since the server was last heard
  std::uint16_t tls_count;  // tls_opened() of our secure connection
  Pop3Job job;
  std::uint32_t message;
  HeldRead read;
  char host[MAIL_SETUP_LEN + 1];
  std::uint16_t port;
  char tls_text[TLS_TEXT_SIZE];
};

Pop3Client pop3;

bool pop3_is_secure(void*) { return pop3.secure; }

// Another program opened a secure connection since ours was opened: ours is
// gone (the TLS layer aborts its record), and the record may be another's now.
bool pop3_tls_taken() { return pop3.over_tls && pop3.conn != nullptr && tls_opened() != pop3.tls_count; }

bool pop3_server_has(const char* part) {
  for (const char* p = mail_incoming; *p != '\0'; ++p) {
    std::uint8_t i = 0;
    while (part[i] != '\0' && p[i] == part[i]) ++i;
    if (part[i] == '\0') return true;
  }
  return false;
}

// The host part and the port after ':'. Null when the text makes both, else
// the status that says what is wrong with it.
const char* pop3_split_server() {
  if (mail_incoming[0] == '\0') return "No incoming server set";
  if (mail_incoming[0] == ' ') return "Server begins with a space";
  if (pop3_server_has("://")) return "Server: no pop3:// before it";
  if (pop3_server_has(" ")) return "Server and port: write host:port";
  std::uint8_t n = 0;
  const char* p = mail_incoming;
  for (; *p != '\0' && *p != ':' && n < MAIL_SETUP_LEN; ++p) pop3.host[n++] = *p;
  pop3.host[n] = '\0';
  pop3.port = POP3_PORT;
  if (pop3.host[0] == '\0') return "No incoming server set";
  if (*p != ':') return nullptr;
  ++p;
  return text_parse_port(p, text_length(p, MAIL_SETUP_LEN), &pop3.port) ? nullptr : "Port number error";
}

void pop3_tell(const char* text) { mail_set_status(text); }

// The dialogue is over, its outcome known: the status says it, the rows show the list.
void pop3_outcome() {
  pop3.conn = nullptr;
  if (pop3.job == POP3_JOB_READ) mail_reading_end();
  if (pop3.job == POP3_JOB_LIST && pop3.dialogue.outcome == POP3_OUTCOME_DONE) {
    mail_rows_fill();
    gui_window_redraw(&mail_window);
  }
  if (pop3.job == POP3_JOB_DELETE && pop3.dialogue.outcome == POP3_OUTCOME_DONE) mail_deleted();
  pop3_tell(pop3_status(&pop3.dialogue));
}

// The connection ended before the dialogue did: the TLS layer's reason if
// it has one, else the dialogue's own words for a lost connection.
void pop3_ended_early(std::uint8_t flags) {
  pop3.conn = nullptr;
  if (pop3.over_tls && tls_failure() != TLS_FAIL_NONE) {
    if (pop3.job == POP3_JOB_READ) mail_reading_end();
    tls_last_failure_text(pop3.tls_text, TLS_TEXT_SIZE);
    pop3_tell(pop3.tls_text);
    return;
  }
  // A reset before the server said a word: nobody listens there.
  if ((flags & NET_F_ABORT) && pop3.dialogue.stage == POP3_AT_GREETING && !pop3.secure && !pop3.connected) {
    pop3_tell("Connection refused");
    return;
  }
  pop3_closed(&pop3.dialogue);
  pop3_outcome();
}

// The command the dialogue has to send, offered until acknowledged.
void pop3_offer(std::uint8_t flags) {
  const char* text = nullptr;
  const std::uint8_t length = pop3_command(&pop3.dialogue, &text);
  if (length == 0) return;
  // The TLS layer acknowledges an offer as soon as its engine takes it, and
  // one it could not take is offered again at the next report. Over TCP one
  // segment is in flight at a time, offered again when the stack asks.
  if (!pop3.over_tls && pop3.offered && (flags & NET_F_REXMIT) == 0) return;
  if (!pop3.over_tls && !pop3.offered && net_conn->unacked != 0) return;
  std::uint8_t* out = net_buf + NET_APPDATA_OFFSET;
  for (std::uint8_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  net_appdata = out;
  net_send_len = length;
  pop3.offered = true;
}

// Bytes of the dialogue; false when the reader's screen filled at byte *used.
bool pop3_feed_bytes(const std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  for (std::uint16_t i = 0; i < count; ++i) {
    pop3_receive(&pop3.dialogue, bytes + i, 1);
    if (pop3.job == POP3_JOB_READ && pop3.dialogue.stage == POP3_AT_RETR) {
      mail_reading_html_charset(pop3.dialogue.body.html_charset);
      if (mail_reading_full()) {
        *used = static_cast<std::uint16_t>(i + 1);
        return false;
      }
    }
  }
  *used = count;
  return true;
}

std::uint8_t pop3_feed(std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  if (!pop3_feed_bytes(bytes, count, used)) return READ_PAUSED;
  return pop3.dialogue.stage == POP3_AT_FINISHED ? READ_DONE : READ_MORE;
}

// After "+OK" to STLS the connection goes on through the TLS layer, its
// ClientHello this report's answer.
void pop3_start_tls() {
  if (!tls_start(net_conn, pop3.host, pop3_net_handler, nullptr)) {
    tls_last_failure_text(pop3.tls_text, TLS_TEXT_SIZE);
    pop3.conn = nullptr;
    net_flags = NET_F_ABORT;
    pop3_tell(pop3.tls_text[0] != '\0' ? pop3.tls_text : "TLS handshake failed");
    return;
  }
  pop3.over_tls = true;
  pop3.tls_count = tls_opened();
  pop3.offered = false;
}

// Another connection of the client's: one that was dropped. A close under
// way may finish; anything else ends it.
void pop3_foreign_report(std::uint8_t flags) {
  const bool closing = net_conn->tcp_state != NET_ESTABLISHED && net_conn->tcp_state != NET_SYN_SENT;
  net_send_len = 0;
  net_flags = closing || (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) ? 0 : NET_F_ABORT;
}

void pop3_connect(const std::uint8_t* addr) {
  NetConn* conn = net_connect(addr, pop3.port);
  if (conn == nullptr) {
    pop3_tell("No connection free");
    return;
  }
  pop3.over_tls = pop3.implicit_tls;
  if (pop3.implicit_tls) {
    if (!tls_open(conn, pop3.host, pop3_net_handler, nullptr)) {
      conn->tcp_state = NET_CLOSED;  // never sent: the record is free again
      tls_last_failure_text(pop3.tls_text, TLS_TEXT_SIZE);
      pop3_tell(pop3.tls_text);
      return;
    }
    pop3.tls_count = tls_opened();
  } else {
    net_own_conn(conn, pop3_net_handler, nullptr);
  }
  pop3.conn = conn;
  pop3_tell(pop3.job == POP3_JOB_LIST ? "Checking mail..." : pop3.job == POP3_JOB_READ ? "Reading message..."
                                                                                       : "Deleting message...");
}

}  // namespace

void pop3_net_handler(void*) {
  const std::uint8_t flags = net_flags;
  if (pop3.conn == nullptr || net_conn != pop3.conn) return pop3_foreign_report(flags);
  net_send_len = 0;
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) {
    if (read_held(pop3.read.phase)) return hold_report(&pop3.read, &pop3.conn, flags);
    net_flags = 0;
    return pop3_ended_early(flags);
  }
  if (flags & NET_F_CONNECTED) {
    pop3.polls = 0;
    pop3.connected = true;
    if (pop3.over_tls && !pop3.secure) {
      pop3.secure = true;
      pop3_secured(&pop3.dialogue);  // after STLS; on 995 the greeting is still to come
    }
  }
  if ((flags & NET_F_ACKED) && pop3.offered) {
    pop3.offered = false;
    pop3_sent(&pop3.dialogue);
  }
  net_flags = 0;
  if (read_held(pop3.read.phase)) return hold_report(&pop3.read, &pop3.conn, flags);
  if (flags & NET_F_NEWDATA) {
    pop3.polls = 0;
    std::uint16_t used = 0;
    if (!pop3_feed_bytes(net_appdata, net_len, &used)) {
      pop3_tell("Down shows more.");
      return hold_pause(&pop3.read, &pop3.conn, used, flags);
    }
  }
  if (pop3.dialogue.stage == POP3_AT_TLS && !pop3.over_tls) return pop3_start_tls();
  if (pop3.dialogue.stage == POP3_AT_FINISHED) {
    net_flags = (flags & NET_F_CLOSE) ? 0 : NET_F_CLOSE;
    return pop3_outcome();
  }
  if (flags & NET_F_CLOSE) {
    pop3_closed(&pop3.dialogue);
    return pop3_outcome();  // the stack answers the close itself
  }
  if ((flags & NET_F_POLL) && ++pop3.polls >= POP3_SILENT_POLLS) {
    net_flags = NET_F_ABORT;
    pop3.conn = nullptr;
    if (pop3.over_tls) tls_forget();
    pop3_tell("No answer from server");
    return;
  }
  pop3_offer(flags);
}

void pop3_client_reset() {
  pop3.conn = nullptr;
  pop3.resolving = false;
  pop3.read = HeldRead{};
  pop3.dialogue.listed = 0;
  pop3.dialogue.stage = POP3_AT_FINISHED;
}

bool pop3_client_busy() {
  if (pop3_tls_taken()) {
    pop3.conn = nullptr;  // never heard of again: its reader sees the loss at Down
    if (!read_held(pop3.read.phase)) {
      pop3_closed(&pop3.dialogue);
      pop3_outcome();
    }
  }
  return pop3.conn != nullptr || pop3.resolving;
}

bool pop3_client_deleting() { return pop3.job == POP3_JOB_DELETE && pop3_client_busy(); }

void pop3_client_start(Pop3Job job, std::uint32_t message) {
  if (pop3_client_busy()) {
    pop3_tell("Still checking mail...");
    return;
  }
  if (const char* problem = pop3_split_server()) {
    pop3_tell(problem);
    return;
  }
  if (mail_username[0] == '\0' || mail_password[0] == '\0') {
    pop3_tell("Set user name and password");
    return;
  }
  // One secure connection exists at a time, and a page being read over it
  // keeps it: its reader is not cut off for the mail.
  if (mail_sending()) {
    pop3_tell("Still sending...");
    return;
  }
  if (tls_busy_elsewhere()) {
    pop3_tell("Secure connection in use; try again");
    return;
  }
  const Pop3Setup setup{mail_username, mail_password, pop3_is_secure, nullptr, mail_reading_sink()};
  // The list a new check brings replaces the rows; a read or a delete keeps them.
  const std::uint8_t listed = pop3.dialogue.listed;
  std::uint32_t numbers[POP3_LIST_MAX];
  MimeSummary summaries[POP3_LIST_MAX];
  char uids[POP3_LIST_MAX][POP3_UID_MAX + 1];
  for (std::uint8_t i = 0; i < listed; ++i) {
    numbers[i] = pop3.dialogue.numbers[i];
    summaries[i] = pop3.dialogue.list[i];
    text_copy(uids[i], pop3.dialogue.uids[i], POP3_UID_MAX + 1);
  }
  if (!pop3_begin(&pop3.dialogue, &setup, job, message)) {
    pop3_tell("User name or password not usable");
    return;
  }
  if (job != POP3_JOB_LIST) {
    pop3.dialogue.listed = listed;
    for (std::uint8_t i = 0; i < listed; ++i) {
      pop3.dialogue.numbers[i] = numbers[i];
      pop3.dialogue.list[i] = summaries[i];
      text_copy(pop3.dialogue.uids[i], uids[i], POP3_UID_MAX + 1);
      if (numbers[i] == message) pop3_expect_uid(&pop3.dialogue, uids[i]);
    }
  }
  pop3.job = job;
  pop3.message = message;
  pop3.implicit_tls = pop3.port == POP3_TLS_PORT;
  pop3.over_tls = pop3.secure = pop3.offered = pop3.connected = false;
  pop3.polls = 0;
  pop3.read = HeldRead{};
  pop3.read.phase = read_next(read_next(read_next(ReadPhase::Idle, ReadEvent::Open), ReadEvent::StatusRead),
                              ReadEvent::HeadRead);
  std::uint8_t parsed[4];
  if (net_parse_addr(pop3.host, parsed)) return pop3_connect(parsed);
  if (const std::uint8_t* known = dns_lookup(pop3.host)) return pop3_connect(known);
  dns_query(pop3.host);
  pop3.resolving = true;
  pop3_tell("Resolving host...");
}

void pop3_client_on_found(const char* name) {
  if (!pop3.resolving || !text_same(name, pop3.host)) return;
  pop3.resolving = false;
  if (const std::uint8_t* addr = dns_lookup(pop3.host))
    pop3_connect(addr);
  else
    pop3_tell("Host not found");
}

void pop3_client_resume() {
  if (!read_held(pop3.read.phase)) return;
  if (pop3_tls_taken()) pop3.conn = nullptr;  // what is kept is read, then the loss is told
  const std::uint8_t result = hold_resume(&pop3.read, &pop3.conn, pop3_feed);
  if (result == HOLD_RESUME_GOING) {
    pop3_tell(read_held(pop3.read.phase) ? "Down shows more." : "Reading message...");
    // Over TLS the rest of a record waits in the engine, which the stack
    // knows nothing of: it is handed on now.
    if (pop3.over_tls && pop3.conn != nullptr) tls_pull();
    if (pop3.dialogue.stage == POP3_AT_FINISHED && pop3.conn == nullptr) pop3_outcome();
    return;
  }
  if (result == HOLD_RESUME_NONE) return;
  // The server closed, or the connection went, while the reader read: what
  // was shown stays, and the status says the message was cut short.
  pop3.conn = nullptr;
  pop3_closed(&pop3.dialogue);
  pop3_outcome();
}

void pop3_client_drop() {
  if (pop3_tls_taken()) pop3.conn = nullptr;  // nothing of the newer connection is touched
  if (pop3.over_tls && pop3.conn != nullptr) tls_forget();
  if (pop3.conn != nullptr && read_held(pop3.read.phase)) net_release(pop3.conn);
  pop3.conn = nullptr;  // its next report aborts it
  pop3.resolving = false;
  pop3.read.phase = ReadPhase::Done;
  pop3.read.len = 0;
}

std::uint8_t pop3_client_listed() { return pop3.dialogue.listed; }
std::uint32_t pop3_client_number(std::uint8_t row) { return pop3.dialogue.numbers[row]; }
const MimeSummary* pop3_client_summary(std::uint8_t row) { return &pop3.dialogue.list[row]; }

void pop3_client_forget(std::uint8_t row) {
  Pop3Dialogue& d = pop3.dialogue;
  if (row >= d.listed) return;
  const std::uint32_t gone = d.numbers[row];
  for (std::uint8_t i = row; i + 1 < d.listed; ++i) {
    d.numbers[i] = d.numbers[i + 1];
    d.list[i] = d.list[i + 1];
    text_copy(d.uids[i], d.uids[i + 1], POP3_UID_MAX + 1);
  }
  --d.listed;
  for (std::uint8_t i = 0; i < d.listed; ++i)
    if (d.numbers[i] > gone) --d.numbers[i];
  if (d.count > 0) --d.count;
}
