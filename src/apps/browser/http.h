// The browser's HTTP/1.0 client: one GET at a time over one TCP connection
// owned by the browser's process. It sends the request, reads the status line
// and the headers, and hands the body on piece by piece as it arrives, in
// place in the packet buffer. Redirects are handed to the browser, which
// resolves them like links and opens them through its normal path.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "net/net.h"

constexpr std::uint8_t HTTP_PHASE_STATUS = 0;
constexpr std::uint8_t HTTP_PHASE_HEADERS = 1;
constexpr std::uint8_t HTTP_PHASE_BODY = 2;
constexpr std::uint8_t HTTP_PHASE_STOP = 3;

constexpr std::uint8_t HTTP_CLASS_OTHER = 0;
constexpr std::uint8_t HTTP_CLASS_OK = 1;
constexpr std::uint8_t HTTP_CLASS_MOVED = 2;

constexpr std::uint8_t HTTP_HOST_SIZE = CAP_HOST_NAME_SIZE;
constexpr std::uint8_t HTTP_PATH_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t HTTP_LINE_SIZE = 200;
constexpr std::uint8_t HTTP_TYPE_SIZE = 33;
constexpr std::uint8_t HTTP_CHARSET_SIZE = 16;
constexpr std::uint8_t HTTP_LOCATION_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t HTTP_MAX_POLLS = 100;

// What a response's body is, judged from its Content-Type.
constexpr std::uint8_t HTTP_BODY_HTML = 0;   // text/html, or no type at all
constexpr std::uint8_t HTTP_BODY_PLAIN = 1;  // text/plain
constexpr std::uint8_t HTTP_BODY_OTHER = 2;  // anything else: not laid out

struct HttpClient {
  std::uint8_t poll_count;
  std::uint8_t phase;
  std::uint8_t status_class;  // set afresh for every response
  std::uint16_t port;         // host byte order
  char host[HTTP_HOST_SIZE];
  char path[HTTP_PATH_SIZE];
  std::uint16_t req_acked;
  std::uint16_t req_left;
  char line[HTTP_LINE_SIZE];
  std::uint16_t line_len;
  bool line_skipping;  // a header line longer than `line`: dropped up to its LF
  char content_type[HTTP_TYPE_SIZE];
  char charset[HTTP_CHARSET_SIZE];  // the Content-Type's charset parameter, lower case
  char location[HTTP_LOCATION_SIZE];
  bool location_long;  // the Location did not fit `location`
  NetConn* conn;       // the running transfer's connection, null when none runs
  bool connected;      // `conn` is established: a stop waits for its next report
};

extern HttpClient http_client;
// A new browser process: no transfer, nothing remembered of an earlier one.
void http_client_reset();

// Opens a connection to `host` (in the resolver's table, or a dotted quad) and
// `port`, asking for `path` (an absolute path and query as url_resolve writes
// it: nothing in it needs escaping); the running transfer is cancelled first.
// 1 when a connection was opened.
std::uint8_t http_get(const char* host, std::uint16_t port, const char* path);
// The transfer ends at the connection's next report (at once when it is not
// yet established): browser_on_stopped.
void http_stop();
// Drops the running transfer without a word: its connection is aborted at its
// next report, and nothing of it reaches the browser any more.
void http_cancel();
void http_net_handler(void* state);

const char* http_host();
const char* http_path();
std::uint16_t http_port();
const char* http_content_type();
const char* http_charset();
std::uint8_t http_body_kind();

// The response parser on its own, for the network handler and for tests:
// http_begin_response prepares for a new response; http_receive takes the
// next `count` received bytes (changed in place) and reports through the
// browser's callbacks. It returns 0 when the connection is to be aborted.
void http_begin_response();
std::uint8_t http_receive(std::uint8_t* bytes, std::uint16_t count);
// The request, as it goes out: written into `out` (at least NET_BUF_SIZE -
// NET_APPDATA_OFFSET bytes; null only counts); returns its length.
std::uint16_t http_build_request(std::uint8_t* out);
