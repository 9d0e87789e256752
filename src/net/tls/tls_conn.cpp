// The secure connection's pump: ciphertext from the TCP record into the
// engine (or kept here while the engine is full), records the engine made
// kept until TCP has them acknowledged, and plaintext handed to the program
// in pieces while it does not hold the record.
#include <bearssl.h>

#include "kernel/calendar.h"
#include "kernel/kernel.h"
#include "kernel/text.h"
#include "net/tls/tls.h"
#include "net/tls/tls_anchors.h"
#include "net/tls/tls_profile.h"
#include "net/tls/tls_random.h"

namespace {

// The records we send are small (the handshake's flights, a request in
// pieces of a segment): this holds them until they are acknowledged.
constexpr std::uint16_t TLS_OUT_SIZE = 512;
// Ciphertext the engine cannot take yet, while it holds plaintext the
// program has not taken: the segment in hand and the window the peer had.
// It has no room of its own (see tls_store).
constexpr std::uint16_t TLS_IN_SIZE = NET_MSS + NET_RCV_WINDOW;
constexpr std::uint16_t TLS_PIECE = NET_MSS;
constexpr std::uint8_t TLS_TURNS = 64;  // the pump's rounds in one report, far above what one segment needs
constexpr std::uint8_t TLS_HOST_SIZE = 64;
// A server is first asked for records of 1 KB (max_fragment_length): a
// record is decrypted only whole, and at 9600 baud a 16 KB one keeps the
// first screen waiting 17 s. The engine then uses the buffer's start only
// (the fragment and BearSSL's largest overhead on a record in). A server that
// ignores the request sends encrypted records the engine cannot take (those
// of the handshake before them are read in pieces): it is remembered, and
// asked again with the whole buffer.
constexpr std::uint16_t TLS_SMALL_RECORDS = 1024 + 325;
constexpr std::uint8_t TLS_FULL_HOSTS = 4;

struct TlsSession {
  NetConn* conn;  // the record; null once the session has ended
  ProcessId process;
  NetHandler handler;
  void* state;
  bool tcp_gone;        // the stack has closed the record: only its address is used, as the program's handle
  bool peer_closed;     // TCP's close came: told to the program after the last piece
  bool told_connected;  // the handshake is over and the program knows
  bool told_end;        // the program has heard the end
  std::uint8_t wants;   // a close or an abort the program answered outside a report
  std::uint8_t failure;
  std::uint8_t alert;
  bool clean_close;
  bool resumed;
  // The program's offer found the engine's one buffer still holding the
  // record it had just been handed: it is asked again once that is read.
  bool offer_waiting;
  std::uint16_t out_len;
  std::uint16_t in_len;
};

// The checker is needed only until the server's key is known. With whole
// records its room then keeps the ciphertext the engine cannot take yet:
// renegotiation is refused, so nothing calls the checker again before
// tls_open sets it up anew for the next handshake.
union TlsCheckerRoom {
  TlsChecker checker;
  std::uint8_t in[TLS_IN_SIZE];
};

br_ssl_client_context tls_client;
TlsCheckerRoom tls_room;
br_hmac_drbg_context tls_drbg;
bool tls_ready;  // the engine is set up and the generator seeded
unsigned char tls_buffer[BR_SSL_BUFSIZE_MONO];
std::uint8_t tls_out[TLS_OUT_SIZE];
TlsSession tls;
// Servers that send 16 KB records whatever they are asked: a name and a
// port (network order), since another port of the same name may be
// another server.
struct TlsFullHost {
  char host[TLS_HOST_SIZE];
  std::uint16_t port;
};
TlsFullHost tls_full_hosts[TLS_FULL_HOSTS];
std::uint8_t tls_full_next;
bool tls_small;  // the handshake under way asked for small records
static_assert(TLS_SMALL_RECORDS + TLS_IN_SIZE <= sizeof tls_buffer, "small records leave room for the ciphertext kept");
static_assert(sizeof(TlsChecker) >= TLS_IN_SIZE, "the ciphertext kept takes no more room than the checker");
// The host of the session the engine keeps, set only by a handshake that
// completed: a failed one leaves the engine's session parameters unfit to
// offer (a version of 0 among them).
char tls_session_host[TLS_HOST_SIZE];
char tls_opening_host[TLS_HOST_SIZE];  // the host of the handshake under way
std::uint16_t tls_opening_port;        // and its port, in network order
br_ssl_session_parameters tls_offered;  // the session offered for resumption
std::uint16_t tls_generation;           // moves on with every tls_open
bool tls_replaced;                      // the program opened another connection from its report

br_ssl_engine_context* tls_engine() { return &tls_client.eng; }

void tls_copy(std::uint8_t* to, const std::uint8_t* from, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) to[i] = from[i];
}

void tls_shift(std::uint8_t* buf, std::uint16_t* len, std::uint16_t count) {
  for (std::uint16_t i = count; i < *len; ++i) buf[i - count] = buf[i];
  *len = static_cast<std::uint16_t>(*len - count);
}

// The program's hold is on the record, which stays in the stack's table after
// the stack closed it: the program's handle is its address.
bool tls_held() { return tls.conn != nullptr && (tls.conn->pending & NET_PENDING_HELD) != 0; }

// The engine has stopped: a close_notify, or an error.
bool tls_engine_closed() { return br_ssl_engine_current_state(tls_engine()) == BR_SSL_CLOSED; }

// Where the ciphertext the engine cannot take yet waits, and how much fits:
// with small records the part of the record buffer the engine does not
// use; with whole records the checker's room once the handshake is over,
// and nowhere before (then the engine takes every byte as it comes).
std::uint8_t* tls_store() { return tls_small ? tls_buffer + TLS_SMALL_RECORDS : tls_room.in; }
std::uint16_t tls_store_size() { return tls_small || tls.told_connected ? TLS_IN_SIZE : 0; }

// Moves records out of the engine and the `len` bytes of ciphertext at
// `from` into it, as far as both go; gives the bytes it took.
std::uint16_t tls_turn_from(const std::uint8_t* from, std::uint16_t len) {
  br_ssl_engine_context* eng = tls_engine();
  std::uint16_t taken = 0;
  for (std::uint8_t round = 0; round < TLS_TURNS; ++round) {
    bool moved = false;
    std::size_t room = 0;
    unsigned char* out = br_ssl_engine_sendrec_buf(eng, &room);
    if (out != nullptr && tls.out_len < TLS_OUT_SIZE) {
      const std::size_t space = TLS_OUT_SIZE - tls.out_len;
      const auto n = static_cast<std::uint16_t>(room < space ? room : space);
      tls_copy(tls_out + tls.out_len, out, n);
      tls.out_len = static_cast<std::uint16_t>(tls.out_len + n);
      br_ssl_engine_sendrec_ack(eng, n);
      moved = true;
    }
    unsigned char* in = taken < len ? br_ssl_engine_recvrec_buf(eng, &room) : nullptr;
    if (in != nullptr) {
      const std::uint16_t left = len - taken;
      const auto n = static_cast<std::uint16_t>(room < left ? room : left);
      tls_copy(in, from + taken, n);
      taken = static_cast<std::uint16_t>(taken + n);
      br_ssl_engine_recvrec_ack(eng, n);
      moved = true;
    }
    if (!moved) break;
  }
  return taken;
}

// The same with the ciphertext that waits.
void tls_turn() { tls_shift(tls_store(), &tls.in_len, tls_turn_from(tls_store(), tls.in_len)); }

// Ciphertext from the stack: into the engine as far as it takes it (after
// what waits already), the rest kept.
void tls_take(const std::uint8_t* data, std::uint16_t len) {
  if (tls.in_len == 0) {
    const std::uint16_t taken = tls_turn_from(data, len);
    data += taken;
    len = static_cast<std::uint16_t>(len - taken);
  }
  // An engine that has stopped takes nothing more: its error is the reason.
  if (len == 0 || tls_engine_closed()) return;
  if (tls.in_len + len > tls_store_size()) {
    // More than the closed window let in, or, with whole records, bytes
    // the engine did not take in the handshake.
    tls.failure = tls.told_connected ? TLS_FAIL_BROKEN : TLS_FAIL_HANDSHAKE;
    return;
  }
  tls_copy(tls_store() + tls.in_len, data, len);
  tls.in_len = static_cast<std::uint16_t>(tls.in_len + len);
}

void tls_note_failure() {
  const int error = br_ssl_engine_last_error(tls_engine());
  if (error == BR_ERR_OK) {
    tls.clean_close = true;
    return;
  }
  if (error == BR_ERR_TOO_LARGE && tls_small && tls.failure == TLS_FAIL_NONE) {
    text_copy(tls_full_hosts[tls_full_next].host, tls_opening_host, TLS_HOST_SIZE);
    tls_full_hosts[tls_full_next].port = tls_opening_port;
    tls_full_next = static_cast<std::uint8_t>((tls_full_next + 1) % TLS_FULL_HOSTS);
    tls.failure = TLS_FAIL_RECORDS;
    return;
  }
  if (tls.failure == TLS_FAIL_NONE)
    // Past the handshake the checker's room may hold ciphertext.
    tls.failure = tls_failure_of(error, !tls.told_connected && tls_room.checker.not_yet_valid, tls.told_connected,
                                 &tls.alert);
}

// Calls the program as the stack would; its offer is taken into the engine
// and acknowledged to it at once, so that it offers the rest. Returns what
// it asked for of the connection: 0, NET_F_CLOSE or NET_F_ABORT.
std::uint8_t tls_call(std::uint8_t flags, std::uint8_t* data, std::uint16_t len) {
  std::uint16_t acked = 0;
  for (std::uint8_t round = 0; round < TLS_TURNS; ++round) {
    net_conn = tls.conn;
    net_flags = flags;
    net_appdata = data;
    net_len = len;
    net_send_len = 0;
    net_ack_len = acked;
    // What the program offers is copied into records at once: none of its
    // bytes are in flight, and it offers from its oldest.
    net_in_flight = 0;
    net_offer_from = 0;
    kern_current = tls.process;
    const std::uint16_t generation = tls_generation;
    tls.handler(tls.state);
    if (generation != tls_generation) {
      // A new connection has the engine now: nothing of this one touches it.
      tls_replaced = true;
      return NET_F_ABORT;
    }
    const std::uint8_t answer = net_flags & (NET_F_CLOSE | NET_F_ABORT);
    if (answer != 0 || net_send_len == 0 || tls.conn == nullptr || tls.told_end) return answer;
    std::size_t room = 0;
    br_ssl_engine_context* eng = tls_engine();
    unsigned char* app = br_ssl_engine_sendapp_buf(eng, &room);
    if (app == nullptr) {
      tls.offer_waiting = true;  // offered again once the engine has room
      return 0;
    }
    tls.offer_waiting = false;
    acked = static_cast<std::uint16_t>(net_send_len < room ? net_send_len : room);
    tls_copy(app, net_appdata, acked);
    br_ssl_engine_sendapp_ack(eng, acked);
    br_ssl_engine_flush(eng, 0);
    tls_turn();
    flags = NET_F_ACKED;
    data = nullptr;
    len = 0;
  }
  return 0;
}

// The program hears of the end once: the failure, or the peer's close.
std::uint8_t tls_tell_end(std::uint8_t flags) {
  if (tls.told_end) return 0;
  tls.told_end = true;
  return tls_call(flags, nullptr, 0);
}

// Everything that can go on now: the handshake's end told, plaintext handed
// on while the program takes it, the end told once nothing is left.
std::uint8_t tls_run() {
  br_ssl_engine_context* eng = tls_engine();
  tls_turn();
  for (std::uint16_t round = 0; round < 0x2000; ++round) {  // 16 KB of plaintext in pieces, and the rounds between
    if (tls_engine_closed()) tls_note_failure();
    if (tls.failure != TLS_FAIL_NONE) {
      tls_tell_end(NET_F_ABORT);
      return NET_F_ABORT;
    }
    if (!tls.told_connected && (br_ssl_engine_current_state(eng) & BR_SSL_SENDAPP) != 0) {
      tls.told_connected = true;
      text_copy(tls_session_host, tls_opening_host, TLS_HOST_SIZE);
      br_ssl_session_parameters now;
      br_ssl_engine_get_session_parameters(eng, &now);
      tls.resumed = tls_offered.session_id_len > 0 && now.session_id_len == tls_offered.session_id_len;
      for (std::uint8_t i = 0; tls.resumed && i < now.session_id_len; ++i)
        tls.resumed = now.session_id[i] == tls_offered.session_id[i];
      const std::uint8_t answer = tls_call(NET_F_CONNECTED, nullptr, 0);
      if (answer != 0) return answer;
      continue;
    }
    std::size_t len = 0;
    unsigned char* app = tls.told_connected && !tls_held() ? br_ssl_engine_recvapp_buf(eng, &len) : nullptr;
    if (app != nullptr) {
      const auto n = static_cast<std::uint16_t>(len < TLS_PIECE ? len : TLS_PIECE);
      const std::uint8_t answer = tls_call(NET_F_NEWDATA, app, n);
      if (tls_replaced) return answer;
      br_ssl_engine_recvapp_ack(eng, n);  // taken, or kept by the program while it holds
      if (answer != 0) return answer;
      tls_turn();
      if (tls.offer_waiting && br_ssl_engine_sendapp_buf(eng, &len) != nullptr) {
        // An answer to what was just read (a command to a server's reply)
        // goes now, not at the next poll.
        const std::uint8_t again = tls_call(NET_F_REXMIT, nullptr, 0);
        if (again != 0 || tls_replaced) return again;
      }
      continue;
    }
    break;
  }
  // The peer's close is the end once nothing more can come out of what
  // arrived: no plaintext waiting, no whole record to be had.
  std::size_t len = 0;
  const bool drained = br_ssl_engine_recvapp_buf(eng, &len) == nullptr;
  if ((tls.peer_closed || tls.clean_close) && tls.told_connected && drained && !tls_held()) {
    if (tls.in_len == 0 || br_ssl_engine_recvrec_buf(eng, &len) != nullptr) {
      const std::uint8_t answer = tls_tell_end(NET_F_CLOSE);
      return tls_replaced ? answer : NET_F_CLOSE;
    }
  }
  if (tls.peer_closed && !tls.told_connected) {
    tls.failure = TLS_FAIL_HANDSHAKE;
    tls_tell_end(NET_F_ABORT);
    return NET_F_ABORT;
  }
  return 0;
}

// The answer to the stack: what the program asked for, else the records not
// yet acknowledged when nothing is in flight or the stack asks again.
void tls_answer(std::uint8_t asked, std::uint8_t flags) {
  const NetConn* c = net_conn;
  net_send_len = 0;
  net_flags = 0;
  if (asked & NET_F_ABORT) {
    net_flags = NET_F_ABORT;
    tls.conn = nullptr;
    return;
  }
  if (asked & NET_F_CLOSE) {
    net_flags = tls.peer_closed ? 0 : NET_F_CLOSE;  // after the peer's close, the stack closes by itself
    tls.conn = nullptr;
    return;
  }
  if (c->tcp_state == NET_ESTABLISHED && tls.out_len > 0 && (c->unacked == 0 || (flags & NET_F_REXMIT) != 0)) {
    net_appdata = tls_out;
    net_send_len = tls.out_len;
  }
}

// A record this layer no longer serves (a replaced or dropped connection):
// a close under way may finish; anything else ends it.
void tls_foreign_report(std::uint8_t flags) {
  const bool closing = net_conn->tcp_state != NET_ESTABLISHED && net_conn->tcp_state != NET_SYN_SENT;
  net_send_len = 0;
  net_flags = closing || (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) ? 0 : NET_F_ABORT;
}

void tls_net_handler(void*) {
  const std::uint8_t flags = net_flags;
  NetConn* c = net_conn;
  if (c != tls.conn || tls.tcp_gone) return tls_foreign_report(flags);
  std::uint8_t* data = net_appdata;
  const std::uint16_t len = net_len;
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) {
    // The stack has ended the record; what the engine holds is not the
    // whole answer, and the program asks again for the rest as over TCP.
    tls.tcp_gone = true;
    tls_replaced = false;
    tls_tell_end(flags);
    if (!tls_replaced) tls.conn = nullptr;
    net_conn = c;
    net_flags = 0;
    return;
  }
  if (flags & NET_F_ACKED) tls_shift(tls_out, &tls.out_len, net_ack_len < tls.out_len ? net_ack_len : tls.out_len);
  if ((flags & NET_F_NEWDATA) && len > 0) tls_take(data, len);
  if (flags & NET_F_CLOSE) tls.peer_closed = true;
  std::uint8_t asked = tls.wants;
  tls.wants = 0;
  tls_replaced = false;
  if (asked == 0) asked = tls_run();
  if (asked == 0 && (flags & NET_F_POLL) != 0 && !tls.told_end && tls.conn != nullptr && !tls_replaced)
    asked = tls_call(NET_F_POLL, nullptr, 0);
  net_conn = c;  // the stack goes on with the record it reported on
  if (tls_replaced || tls.conn == nullptr) {
    // The program dropped the session from its report.
    net_flags = flags & NET_F_CLOSE ? 0 : NET_F_ABORT;
    net_send_len = 0;
    return;
  }
  if (flags & NET_F_CLOSE) {
    // The stack closes the record once we answer: the program's handle
    // stays the record's address until it has heard everything.
    tls.tcp_gone = true;
    net_flags = 0;
    net_send_len = 0;
    if (asked != 0 || tls.told_end) tls.conn = nullptr;
    return;
  }
  tls_answer(asked, flags);
}

bool tls_setup() {
  if (tls_ready) return true;
  if (!tls_random_seed(&tls_drbg)) return false;
  int zone_known = 0;
  const KernUtc now = kern_utc_now(&zone_known);
  tls_profile_init(&tls_client, &tls_room.checker, now.days, now.seconds);
  tls_ready = true;
  return true;
}

}  // namespace

bool tls_open(NetConn* conn, const char* host, NetHandler handler, void* state) {
  tls = TlsSession{};
  if (!tls_setup()) {
    tls.failure = TLS_FAIL_NO_RANDOM;
    return false;
  }
  // The checker anew: its room may have kept ciphertext since the last
  // handshake, and anchors may have been added since (--ca-file).
  int zone_known = 0;
  const KernUtc now = kern_utc_now(&zone_known);
  tls_checker_init(&tls_client, &tls_room.checker, now.days, now.seconds);
  // Every handshake's randomness is fresh from the generator.
  std::uint8_t fresh[32];
  br_hmac_drbg_generate(&tls_drbg, fresh, sizeof fresh);
  br_ssl_engine_inject_entropy(tls_engine(), fresh, sizeof fresh);
  for (std::uint8_t& b : fresh) b = 0;
  ++tls_generation;
  tls_small = true;
  for (const TlsFullHost& full : tls_full_hosts)
    if (full.port == conn->remote_port && text_same(full.host, host)) tls_small = false;
  br_ssl_engine_set_buffer(tls_engine(), tls_buffer, tls_small ? TLS_SMALL_RECORDS : sizeof tls_buffer, 0);
  const bool resume = tls_session_host[0] != '\0' && text_same(tls_session_host, host);
  tls_offered = br_ssl_session_parameters{};
  if (resume) br_ssl_engine_get_session_parameters(tls_engine(), &tls_offered);
  tls_session_host[0] = '\0';  // until this handshake completes
  if (!br_ssl_client_reset(&tls_client, host, resume ? 1 : 0)) {
    tls.failure = TLS_FAIL_HANDSHAKE;
    return false;
  }
  text_copy(tls_opening_host, host, TLS_HOST_SIZE);
  tls_opening_port = conn->remote_port;
  tls.conn = conn;
  tls.process = kern_current;
  tls.handler = handler;
  tls.state = state;
  net_own_conn(conn, tls_net_handler, nullptr);
  return true;
}

bool tls_start(NetConn* conn, const char* host, NetHandler handler, void* state) {
  // The ClientHello goes from the start of the offer: bytes of the owner's
  // still in flight would be taken for its first ones. The session under
  // way, if any, is left alone.
  if (conn->tcp_state != NET_ESTABLISHED || conn->unacked != 0) return false;
  if (!tls_open(conn, host, handler, state)) return false;
  tls_turn();
  net_flags = 0;
  net_appdata = tls_out;
  net_send_len = tls.out_len;
  return true;
}

void tls_pull() {
  if (tls.conn == nullptr || tls.told_end) return;
  // Outside the stack's report: its callback variables are put back as they were.
  NetConn* const conn = net_conn;
  const std::uint8_t flags = net_flags;
  std::uint8_t* const appdata = net_appdata;
  const std::uint16_t len = net_len, send_len = net_send_len, ack_len = net_ack_len;
  const ProcessId current = kern_current;
  tls_replaced = false;
  const std::uint8_t asked = tls_run();
  if (asked != 0 && !tls_replaced) {
    if (tls.tcp_gone) tls.conn = nullptr;
    else tls.wants = asked;
  }
  net_conn = conn;
  net_flags = flags;
  net_appdata = appdata;
  net_len = len;
  net_send_len = send_len;
  net_ack_len = ack_len;
  kern_current = current;
}

void tls_forget() { tls.conn = nullptr; }

void tls_reset() {
  tls = TlsSession{};
  for (TlsFullHost& full : tls_full_hosts) full = TlsFullHost{};
  tls_full_next = 0;
  tls_session_host[0] = '\0';
  tls_opening_host[0] = '\0';
  tls_offered = br_ssl_session_parameters{};
  tls_replaced = false;
}

bool tls_busy_elsewhere() { return tls.conn != nullptr && !tls.told_end && tls.process != kern_current; }

std::uint16_t tls_opened() { return tls_generation; }

std::uint8_t tls_failure() { return tls.failure; }
bool tls_closed_cleanly() { return tls.clean_close; }
bool tls_resumed() { return tls.resumed; }

void tls_last_failure_text(char* out, std::uint16_t size) { tls_failure_text(tls.failure, tls.alert, out, size); }
