// The HTTP client's connection: opening it, offering the request piece by
// piece as the server acknowledges it, and the stack's reports. One transfer
// runs at a time; a report from any other connection of the browser's (one
// that was cancelled or has ended) aborts that connection and goes no further.
#include "apps/browser/browser.h"
#include "apps/browser/http.h"
#include "apps/browser/url.h"
#include "apps/desktop/sysmenu.h"
#include "kernel/ports.h"
#include "kernel/text.h"
#include "net/addr.h"
#include "net/dns/dns.h"

HttpClient http_client;

void http_client_reset() { http_client = HttpClient{}; }

namespace {

constexpr std::uint16_t HTTP_REQUEST_ROOM = NET_BUF_SIZE - NET_APPDATA_OFFSET;

struct HttpWriter {
  std::uint8_t* out;  // null: the bytes are only counted
  std::uint16_t len;
};

void http_write(HttpWriter* w, const char* text) {
  for (; *text != '\0' && w->len < HTTP_REQUEST_ROOM; ++text, ++w->len)
    if (w->out != nullptr) w->out[w->len] = static_cast<std::uint8_t>(*text);
}

// A new connection asks from the request's first byte. The packet buffer is
// not touched: a redirect opens the next connection while it holds a segment.
void http_reset() {
  http_client.req_left = http_build_request(nullptr);
  http_client.req_acked = 0;
  http_begin_response();
}

// The whole request is rebuilt where the application data goes and the part
// not yet acknowledged is offered; a retransmission offers the same bytes.
void http_send_request() {
  HttpClient* h = &http_client;
  if (h->req_left == 0) return;
  std::uint8_t* start = net_buf + NET_APPDATA_OFFSET;
  http_build_request(start);
  net_appdata = start + h->req_acked;
  net_send_len = h->req_left < net_conn->mss ? h->req_left : net_conn->mss;
}

void http_on_acked() {
  HttpClient* h = &http_client;
  if (h->req_left == 0) return;
  const std::uint16_t n = h->req_left < net_ack_len ? h->req_left : net_ack_len;  // the stack may send a part
  h->req_left = static_cast<std::uint16_t>(h->req_left - n);
  h->req_acked = static_cast<std::uint16_t>(h->req_acked + n);
}

// The running transfer ends here; its connection is aborted with this report
// unless a redirect has already put a new transfer in its place.
void http_end_here() {
  if (http_client.conn == net_conn) http_client.conn = nullptr;
  net_flags = NET_F_ABORT;
}

// Reports of a connection the stack has already closed (reset, timed out). A
// stop the user asked for is what the user hears of.
void http_on_closed_by_stack(std::uint8_t flags) {
  http_client.conn = nullptr;
  if (http_client.phase == HTTP_PHASE_STOP) return browser_on_stopped();
  http_client.phase = HTTP_PHASE_STOP;
  if (flags & NET_F_ABORT) browser_on_reset();
  if (flags & NET_F_TIMEDOUT) browser_on_timeout();
}

}  // namespace

std::uint16_t http_build_request(std::uint8_t* out) {
  HttpWriter w{out, 0};
  http_write(&w, "GET ");
  http_write(&w, http_client.path[0] != '\0' ? http_client.path : "/");
  http_write(&w, " HTTP/1.0\r\nHost: ");
  http_write(&w, http_client.host);
  if (http_client.port != URL_DEFAULT_PORT) {
    char digits[6];
    text_decimal(http_client.port, 1, digits);
    http_write(&w, ":");
    http_write(&w, digits);
  }
  http_write(&w, "\r\nConnection: close\r\nUser-Agent: Pelorax/1.0 (IBM PC; ");
  http_write(&w, SYSMENU_HOME_PAGE);
  http_write(&w, ")\r\n\r\n");
  return w.len;
}

std::uint8_t http_get(const char* host, std::uint16_t port, const char* path) {
  http_cancel();
  std::uint8_t parsed[4];
  const std::uint8_t* addr = parsed;
  if (!net_parse_addr(host, parsed)) addr = dns_lookup(host);
  if (addr == nullptr) return 0;
  NetConn* conn = net_connect(addr, port);
  if (conn == nullptr) return 0;
  kern_own_conn(conn, nullptr);
  HttpClient* h = &http_client;
  h->conn = conn;
  h->connected = false;
  h->poll_count = 0;
  h->port = port;
  text_copy(h->host, host, HTTP_HOST_SIZE);
  text_copy(h->path, path, HTTP_PATH_SIZE);
  http_reset();
  return 1;
}

void http_stop() {
  HttpClient* h = &http_client;
  if (h->conn == nullptr) return;
  h->phase = HTTP_PHASE_STOP;
  if (!h->connected) {  // nothing would report before the handshake ends or fails
    h->conn = nullptr;
    browser_on_stopped();
  }
}

void http_cancel() {
  http_client.conn = nullptr;
  http_client.phase = HTTP_PHASE_STOP;
}

void http_net_handler(void*) {
  HttpClient* h = &http_client;
  const std::uint8_t flags = net_flags;
  if (net_conn != h->conn) {
    net_flags = NET_F_ABORT;
    return;
  }
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) {
    http_on_closed_by_stack(flags);
    return;
  }
  if (h->phase == HTTP_PHASE_STOP) {
    http_end_here();
    browser_on_stopped();
    return;
  }
  if (flags & NET_F_CONNECTED) {
    h->connected = true;
    h->poll_count = 0;
    http_send_request();
    browser_on_request_sent();
    return;
  }
  if (flags & NET_F_ACKED) {
    h->poll_count = 0;
    http_on_acked();
  }
  if (flags & NET_F_NEWDATA) {
    h->poll_count = 0;
    if (!http_receive(net_appdata, net_len)) {
      http_end_here();
      return;
    }
  }
  if (flags & NET_F_CLOSE) {
    http_receive(nullptr, 0);
    http_end_here();  // the stack closes the connection itself
    return;
  }
  if (flags & (NET_F_REXMIT | NET_F_NEWDATA | NET_F_ACKED)) {
    http_send_request();
  } else if ((flags & NET_F_POLL) && ++h->poll_count >= HTTP_MAX_POLLS) {
    http_end_here();
    browser_on_timeout();
  }
}

const char* http_host() { return http_client.host; }
const char* http_path() { return http_client.path; }
std::uint16_t http_port() { return http_client.port; }
