// The HTTP client's connection: opening it, offering the request piece by
// piece as the server acknowledges it, and the stack's reports. One transfer
// runs at a time; a report from any other connection of the browser's (one
// that was cancelled or has ended) aborts that connection and goes no further.
#include "apps/browser/http/http_parts.h"
#include "apps/browser/http/url.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"
#include "net/tls/tls.h"

HttpClient http_client;

void http_client_reset(const HttpReader* reader, const char* agent) {
  http_client = HttpClient{};
  http_client.reader = reader;
  http_client.agent = agent;
}

namespace {

constexpr std::uint16_t HTTP_REQUEST_ROOM = NET_BUF_SIZE - NET_APPDATA_OFFSET;

// The request is written as a whole and only the bytes from `from` on, as
// many as the packet buffer holds, are kept: a long one goes out in parts.
struct HttpWriter {
  std::uint8_t* out;  // null: the bytes are only counted
  std::uint16_t len;
  std::uint16_t from;
};

void http_write(HttpWriter* w, const char* text) {
  for (; *text != '\0'; ++text, ++w->len)
    if (w->out != nullptr && w->len >= w->from && w->len - w->from < HTTP_REQUEST_ROOM)
      w->out[w->len - w->from] = static_cast<std::uint8_t>(*text);
}

// A new connection asks from the request's first byte. The packet buffer is
// not touched: a redirect opens the next connection while it holds a segment.
void http_reset() {
  http_client.req_left = http_build_request(nullptr);
  http_client.req_acked = 0;
  http_begin_response();
}

// The request is rebuilt where the application data goes from its first
// byte not in flight (after a time-out, not yet acknowledged) and offered
// from there; a retransmission offers the same bytes.
void http_send_request() {
  HttpClient* h = &http_client;
  if (h->req_left <= net_in_flight) return;
  std::uint8_t* start = net_buf + NET_APPDATA_OFFSET;
  http_build_request(start, static_cast<std::uint16_t>(h->req_acked + net_in_flight));
  net_appdata = start;
  net_offer_from = net_in_flight;
  const auto rest = static_cast<std::uint16_t>(h->req_left - net_in_flight);
  net_send_len = rest < net_conn->mss ? rest : net_conn->mss;
}

void http_on_acked() {
  HttpClient* h = &http_client;
  const std::uint16_t n = net_ack_len < h->req_left ? net_ack_len : h->req_left;  // the stack may send a part
  h->req_left = static_cast<std::uint16_t>(h->req_left - n);
  h->req_acked = static_cast<std::uint16_t>(h->req_acked + n);
}

// The transfer being reported on is still the running one: no redirect or
// Range has opened the next from inside the report. The record alone does
// not tell, since a secure connection's handle outlives its record, which
// the next connection may have taken.
std::uint16_t http_report_opened;
bool http_reported_runs() { return http_client.conn == net_conn && http_client.opened == http_report_opened; }

// The body is complete: the connection is closed with a FIN, whatever the
// server meant to do with it.
void http_close_here() {
  if (http_reported_runs()) http_client.conn = nullptr;
  net_flags = NET_F_CLOSE;
}

// The server would not send small records: the same request goes again on
// a connection that takes them whole, unseen by the reader.
bool http_ask_again(HttpClient* h) {
  char validator[HTTP_VALIDATOR_SIZE], condition[HTTP_VALIDATOR_SIZE];
  text_copy(validator, h->validator, HTTP_VALIDATOR_SIZE);
  text_copy(condition, h->condition, HTTP_VALIDATOR_SIZE);
  if (!http_get_from(h->host, h->port, true, h->path, h->range_from)) return false;
  text_copy(h->validator, validator, HTTP_VALIDATOR_SIZE);
  text_copy(h->condition, condition, HTTP_VALIDATOR_SIZE);
  h->req_left = http_build_request(nullptr);
  return true;
}

// Reports of a connection the stack has already closed (reset, timed out).
// A reader who has paused hears of it only when it costs time: at Down.
void http_on_closed_by_stack(std::uint8_t flags) {
  HttpClient* h = &http_client;
  // Asked again only while nothing of the answer has been handed on, and
  // never a form's POST, which the server may have acted on.
  if (h->secure && tls_failure() == TLS_FAIL_RECORDS && !http_posted() && h->read.phase == ReadPhase::Status &&
      http_ask_again(h))
    return;
  if (h->secure && tls_failure() != TLS_FAIL_NONE) {
    // A failed check or a broken record: nothing more of the page, and no
    // way past it.
    h->conn = nullptr;
    http_move(h, ReadEvent::End);
    return http_reader()->insecure();
  }
  if (http_paused()) return hold_report(&h->read, &h->conn, flags);
  h->conn = nullptr;
  const bool resumed = h->read.phase == ReadPhase::Resumed;
  http_move(h, ReadEvent::End);
  if (resumed) return http_reader()->lost();  // the server gave up on the paused reader
  if (flags & NET_F_ABORT) http_reader()->reset();
  if (flags & NET_F_TIMEDOUT) http_reader()->timeout();
}

// Another connection of the browser's: one that was replaced, stopped or
// closed. A close under way may finish; anything else ends it.
void http_foreign_report(std::uint8_t flags) {
  const bool closing = net_conn->tcp_state != NET_ESTABLISHED && net_conn->tcp_state != NET_SYN_SENT;
  net_flags = closing || (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) ? 0 : NET_F_ABORT;
}

// A transfer that is replaced gives its records back before the next one
// opens: however fast pages are opened, none runs out. The record whose
// report is being handled is the stack's to end.
void http_free_records(const NetConn* reporting) {
  for (NetConn& c : net_conns) {
    if (c.owner != kern_current || &c == reporting) continue;
    if (c.tcp_state != NET_CLOSED && c.tcp_state != NET_TIME_WAIT) c.tcp_state = NET_CLOSED;
  }
}

const NetConn* http_reporting;  // the record whose report runs, else null

void http_handle(std::uint8_t flags) {
  HttpClient* h = &http_client;
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) return http_on_closed_by_stack(flags);
  if (flags & NET_F_CONNECTED) {
    h->connected = true;
    h->poll_count = 0;
    http_send_request();
    http_reader()->request_sent();
    return;
  }
  if (flags & NET_F_ACKED) {
    h->poll_count = 0;
    http_on_acked();
  }
  if (http_paused()) return hold_report(&h->read, &h->conn, flags);  // the reader has a screen to read: nothing is counted
  if (flags & NET_F_NEWDATA) {
    h->poll_count = 0;
    h->waiting_said = false;
    const std::uint8_t result = http_receive(net_appdata, net_len);
    if (result == HTTP_RX_ABORT) return http_end_here();
    if (result == HTTP_RX_DONE) return http_close_here();
    if (result == HTTP_RX_PAUSED) return hold_pause(&h->read, &h->conn, h->paused_at, flags);
  }
  if (flags & NET_F_CLOSE) {
    http_receive(nullptr, 0);
    if (http_reported_runs()) h->conn = nullptr;  // unless a redirect opened the next
    net_flags = 0;                               // the stack closes the connection itself
    return;
  }
  if (flags & (NET_F_REXMIT | NET_F_NEWDATA | NET_F_ACKED)) {
    http_send_request();
  } else if (flags & NET_F_POLL) {
    ++h->poll_count;
    if (h->poll_count >= HTTP_MAX_POLLS) {
      http_end_here();
      http_reader()->timeout();
    } else if (h->poll_count >= HTTP_WAIT_POLLS && !h->waiting_said) {
      h->waiting_said = true;
      http_reader()->waiting();
    }
  }
}

}  // namespace

void http_end_here() {
  if (http_reported_runs()) http_client.conn = nullptr;
  net_flags = NET_F_ABORT;
}

std::uint16_t http_build_request(std::uint8_t* out, std::uint16_t from) {
  const HttpClient* h = &http_client;
  HttpWriter w{out, 0, from};
  http_write(&w, h->method != nullptr ? h->method : "GET");
  http_write(&w, " ");
  http_write(&w, h->path[0] != '\0' ? h->path : "/");
  http_write(&w, " HTTP/1.0\r\nHost: ");
  http_write(&w, h->host);
  if (h->port != (h->secure ? URL_HTTPS_PORT : URL_DEFAULT_PORT)) {
    char digits[TEXT_DECIMAL_SIZE];
    text_decimal(h->port, 1, digits);
    http_write(&w, ":");
    http_write(&w, digits);
  }
  http_write(&w, "\r\nAccept-Encoding: identity\r\n");
  char digits[TEXT_DECIMAL_SIZE];
  if (h->range_from > 0) {
    text_decimal(h->range_from, 1, digits);
    http_write(&w, "Range: bytes=");
    http_write(&w, digits);
    http_write(&w, "-\r\n");
    if (h->validator[0] != '\0') {
      http_write(&w, "If-Range: ");
      http_write(&w, h->validator);
      http_write(&w, "\r\n");
    }
  }
  if (h->range_from == 0 && h->condition[0] != '\0') {
    http_write(&w, h->condition_etag ? "If-None-Match: " : "If-Modified-Since: ");
    http_write(&w, h->condition);
    http_write(&w, "\r\n");
  }
  if (h->body != nullptr) {
    const std::uint32_t body_len = text_length(h->body);
    text_decimal(body_len, 1, digits);
    http_write(&w, "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ");
    http_write(&w, digits);
    http_write(&w, "\r\n");
  }
  http_write(&w, "Connection: close\r\nUser-Agent: Pelorax/1.0 (IBM PC; ");
  if (h->agent != nullptr) http_write(&w, h->agent);
  http_write(&w, ")\r\n\r\n");
  if (h->body != nullptr) http_write(&w, h->body);
  return w.len;
}

std::uint8_t http_get(const char* host, std::uint16_t port, bool secure, const char* path) {
  return http_get_from(host, port, secure, path, 0);
}

std::uint8_t http_post(const char* host, std::uint16_t port, bool secure, const char* path, const char* body) {
  if (!http_get_from(host, port, secure, path, 0)) return 0;
  http_client.method = "POST";
  http_client.body = body;
  http_client.req_left = http_build_request(nullptr);
  return 1;
}

std::uint8_t http_get_from(const char* host, std::uint16_t port, bool secure, const char* path, std::uint32_t from) {
  HttpClient* h = &http_client;
  char host_copy[HTTP_HOST_SIZE], path_copy[HTTP_PATH_SIZE];  // they may be the client's own
  text_copy(host_copy, host, HTTP_HOST_SIZE);
  text_copy(path_copy, path, HTTP_PATH_SIZE);
  http_cancel();
  http_free_records(http_reporting);
  std::uint8_t parsed[4];
  const std::uint8_t* addr = parsed;
  if (!net_parse_addr(host_copy, parsed)) addr = dns_lookup(host_copy);
  if (addr == nullptr) return 0;
  if (secure && tls_busy_elsewhere()) return 0;
  NetConn* conn = net_connect(addr, port);
  if (conn == nullptr) return 0;
  if (!secure) {
    net_own_conn(conn, http_net_handler, nullptr);
  } else if (!tls_open(conn, host_copy, http_net_handler, nullptr)) {
    conn->tcp_state = NET_CLOSED;  // never sent: the record is free again
    return 0;
  }
  h->secure = secure;
  h->conn = conn;
  ++h->opened;
  h->connected = false;
  h->poll_count = 0;
  h->waiting_said = false;
  h->port = port;
  // The rest of a page is asked for as of the answer that brought it from
  // its start: the one in hand, unless that was a part itself. A new page
  // starts without a validator.
  if (from == 0)
    h->validator[0] = '\0';
  else if (h->status_code != HTTP_PARTIAL)
    http_take_page_validator(h);
  h->range_from = from;
  h->condition[0] = '\0';
  h->method = nullptr;
  h->body = nullptr;
  text_copy(h->host, host_copy, HTTP_HOST_SIZE);
  text_copy(h->path, path_copy, HTTP_PATH_SIZE);
  http_reset();
  return 1;
}

void http_stop() {
  HttpClient* h = &http_client;
  if (h->conn == nullptr && !http_paused()) return;
  http_cancel();  // the connection's next report aborts it
  http_reader()->stopped();
}

void http_cancel() {
  HttpClient* h = &http_client;
  if (h->secure && h->conn != nullptr) tls_forget();
  h->conn = nullptr;
  http_move(h, ReadEvent::End);
  h->read.len = 0;
}

void http_net_handler(void*) {
  HttpClient* h = &http_client;
  const std::uint8_t flags = net_flags;
  if (net_conn != h->conn) return http_foreign_report(flags);
  if (h->read.phase == ReadPhase::Closing) {  // the body was completed from what was kept
    http_move(h, ReadEvent::End);
    return http_close_here();
  }
  http_reporting = net_conn;
  http_report_opened = h->opened;
  http_handle(flags);
  http_reporting = nullptr;
}

bool http_posted() { return http_client.body != nullptr; }

const char* http_host() { return http_client.host; }
const char* http_path() { return http_client.path; }
std::uint16_t http_port() { return http_client.port; }
bool http_secure() { return http_client.secure; }

std::uint8_t http_get_range(const char* host, std::uint16_t port, bool secure, const char* path, std::uint32_t from,
                            const char* validator, bool etag) {
  char kept[HTTP_VALIDATOR_SIZE];  // it may be the client's own
  text_copy(kept, validator, HTTP_VALIDATOR_SIZE);
  if (!http_get_from(host, port, secure, path, from)) return 0;
  text_copy(http_client.validator, from > 0 ? kept : "", HTTP_VALIDATOR_SIZE);
  http_client.validator_etag = etag;
  http_client.req_left = http_build_request(nullptr);  // the If-Range may differ in length from the one taken
  return 1;
}

std::uint8_t http_get_if_changed(const char* host, std::uint16_t port, bool secure, const char* path,
                                 const char* validator, bool etag) {
  char kept[HTTP_VALIDATOR_SIZE];  // it may be the client's own
  text_copy(kept, validator, HTTP_VALIDATOR_SIZE);
  if (!http_get_from(host, port, secure, path, 0)) return 0;
  text_copy(http_client.condition, kept, HTTP_VALIDATOR_SIZE);
  http_client.condition_etag = etag;
  http_client.req_left = http_build_request(nullptr);  // the condition lengthens it
  return 1;
}

bool http_not_modified() { return http_client.condition[0] != '\0' && http_client.status_code == HTTP_NOT_MODIFIED; }
