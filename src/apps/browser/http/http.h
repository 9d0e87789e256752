// The browser's HTTP/1.0 client: one request at a time over one TCP
// connection owned by the browser's process, plain or through the secure
// connection (net/tls), which the client speaks through the same way. It sends the request, reads the
// status line and the headers, and hands the body on piece by piece as it
// arrives, in place in the packet buffer, with chunked bodies decoded and
// the body's end known from its Content-Length, its last chunk or the
// server's close. It reports to its reader (the browser's window) through
// the HttpReader table it is handed and knows nothing else of it. Redirects
// are handed to the reader, which resolves them like links and opens them
// through its normal path.
//
// A reader who has a screen full pauses the transfer: the piece not taken
// and everything after it are held (apps/hold), the receive window closed,
// until the reader asks for more (http_resume). A connection lost meanwhile is
// taken up again from the body byte reached with a Range request, which
// carries the page's validator as If-Range: a page changed on the server
// meanwhile comes whole, and is read from its start instead of joined on.
#pragma once
#include <cstdint>

#include "apps/hold/hold.h"
#include "capacities.h"
#include "net/net.h"

constexpr std::uint8_t HTTP_CLASS_OTHER = 0;
constexpr std::uint8_t HTTP_CLASS_OK = 1;
constexpr std::uint8_t HTTP_CLASS_MOVED = 2;

constexpr std::uint8_t HTTP_HOST_SIZE = CAP_HOST_NAME_SIZE;
constexpr std::uint8_t HTTP_PATH_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t HTTP_LINE_SIZE = OPT_HTTP_LINE_SIZE;
constexpr std::uint8_t HTTP_TYPE_SIZE = 33;
constexpr std::uint8_t HTTP_CHARSET_SIZE = 16;
constexpr std::uint8_t HTTP_LOCATION_SIZE = CAP_ADDRESS_SIZE;
// An ETag or a Last-Modified date: servers' tags (a hash, or a length and a
// time in hex, quoted) stay under 50 characters, a date has 29. A longer one
// is not kept, and the rest of the page is then asked for without If-Range.
constexpr std::uint8_t HTTP_VALIDATOR_SIZE = 64;
// Quiet polls (about two a second): after HTTP_WAIT_POLLS the status says the
// server is being waited for, after HTTP_MAX_POLLS (about five minutes) the
// transfer is given up.
constexpr std::uint16_t HTTP_WAIT_POLLS = 10;
constexpr std::uint16_t HTTP_MAX_POLLS = 600;

// How the end of a body is known.
constexpr std::uint8_t HTTP_FRAME_CLOSE = 0;  // the server closes
constexpr std::uint8_t HTTP_FRAME_LENGTH = 1;
constexpr std::uint8_t HTTP_FRAME_CHUNKED = 2;

// What the reader answers to a piece of the body.
constexpr std::uint8_t HTTP_DATA_END = 0;    // the transfer ends here
constexpr std::uint8_t HTTP_DATA_TAKEN = 1;
constexpr std::uint8_t HTTP_DATA_PAUSE = 2;  // not taken: it and all after it wait for http_resume

// What http_receive leaves the connection to do.
constexpr std::uint8_t HTTP_RX_ABORT = READ_ABORT;    // the transfer ends: the connection is aborted
constexpr std::uint8_t HTTP_RX_MORE = READ_MORE;      // more is expected
constexpr std::uint8_t HTTP_RX_DONE = READ_DONE;      // the body is complete: the connection is closed with a FIN
constexpr std::uint8_t HTTP_RX_PAUSED = READ_PAUSED;  // the bytes from `http_client.paused_at` on wait

constexpr std::uint8_t HTTP_RESUME_NONE = 0;  // nothing was paused
constexpr std::uint8_t HTTP_RESUME_GOING = 1;
constexpr std::uint8_t HTTP_RESUME_LOST = 2;

// What a response's body is, judged from its Content-Type.
constexpr std::uint8_t HTTP_BODY_HTML = 0;   // text/html, or no type at all
constexpr std::uint8_t HTTP_BODY_PLAIN = 1;  // text/plain
constexpr std::uint8_t HTTP_BODY_OTHER = 2;  // anything else: not laid out

// How the client reports to its reader, all from inside its network handler.
// The reader hands the table over with http_client_reset.
struct HttpReader {
  void (*request_sent)();
  void (*reset)();  // the server reset the connection, or did not answer in HTTP
  void (*timeout)();
  void (*stopped)();  // http_stop ended the transfer
  // The headers of a response that is not a redirect are in: 1 takes the
  // body, 0 refuses it (the transfer is aborted).
  std::uint8_t (*headers)();
  // Body bytes (count > 0), or the end of the document (null, 0). Returns an
  // HTTP_DATA_: HTTP_DATA_PAUSE when the reader has a screen full and these
  // bytes are to wait for http_resume.
  std::uint8_t (*data)(const char* bytes, std::uint16_t count);
  // The body ended before its end, or a part came that leaves a gap.
  void (*cut_short)();
  // The connection ended before the body after the reader had paused on it:
  // the rest is to be asked for.
  void (*lost)();
  // The rest was asked for and another version came whole: it is read from
  // its start.
  void (*changed)();
  void (*waiting)();  // the server has been quiet for a while
  // A redirect's Location (null when it did not fit).
  void (*redirect)(const char* location);
  // The secure connection failed (tls_last_failure_text says why): no page.
  void (*insecure)();
};

struct HttpClient {
  const HttpReader* reader;
  const char* agent;         // the User-Agent's comment after the machine's name
  std::uint16_t poll_count;  // quiet polls in a row
  std::uint8_t status_class;  // set afresh for every response
  std::uint16_t port;         // host byte order
  bool secure;                // over TLS (https)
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
  std::uint16_t opened;  // connections opened: which transfer a report is of
  bool connected;      // `conn` is established
  const char* method;  // "GET" unless the request says otherwise
  const char* body;    // a request body (form data), or null

  // The body of the response in hand.
  HeldRead read;  // where the reading stands, and the bytes kept while the reader pauses
  std::uint16_t status_code;
  bool encoded;            // a content or transfer coding other than identity and chunked
  std::uint8_t framing;    // HTTP_FRAME_
  bool length_given;       // a Content-Length came
  std::uint32_t left;      // bytes of the body (by length) or of the chunk still to come
  std::uint32_t body_start;  // a Content-Range's first byte
  std::uint8_t chunk_state;
  std::uint32_t offset;    // body bytes before the next one, counted from the document's start
  // The body was asked for from this byte on (0: whole); 0 again when
  // another version of the page came whole, which is read from its start.
  std::uint32_t range_from;
  char etag[HTTP_VALIDATOR_SIZE];      // a strong ETag as sent; empty when none came or it did not fit
  bool etag_unfit;                     // a strong ETag came that could not be kept
  char modified[HTTP_VALIDATOR_SIZE];  // the Last-Modified date as sent, empty when none (fitting) came

  // The page's validator, taken from the last answer that brought the page
  // from its start when the rest is asked for, and sent as If-Range with the
  // Range; empty: none (no If-Range).
  char validator[HTTP_VALIDATOR_SIZE];
  bool validator_etag;  // `validator` is an ETag, not a date
  // A page read before, asked for again only if it changed: its ETag goes as
  // If-None-Match, else its date as If-Modified-Since; empty: an ordinary GET.
  char condition[HTTP_VALIDATOR_SIZE];
  bool condition_etag;

  std::uint16_t paused_at;  // with HTTP_RX_PAUSED: where in the bytes given the waiting part begins
  bool waiting_said;        // the reader was told the server is waited for
};

extern HttpClient http_client;
// A new reader: no transfer, nothing remembered of an earlier one. The
// reports go to `reader`; `agent` follows the machine in the User-Agent.
void http_client_reset(const HttpReader* reader, const char* agent);
// The transfer in hand (or the last one) sent a body: its answer is not
// fetched again.
bool http_posted();
// The reader paused on the transfer: its rest waits for http_resume.
bool http_paused();

// Opens a connection to `host` (in the resolver's table, or a dotted quad) and
// `port`, asking for `path` (an absolute path and query as url_resolve writes
// it: nothing in it needs escaping); the running transfer is cancelled first.
// 1 when a connection was opened.
// `secure`: over TLS, the host's name sent and checked against its certificate.
std::uint8_t http_get(const char* host, std::uint16_t port, bool secure, const char* path);
// As http_get, a POST of the form data `body` (application/x-www-form-
// urlencoded, kept unchanged by the caller until the transfer ends; a long
// request goes out in parts).
std::uint8_t http_post(const char* host, std::uint16_t port, bool secure, const char* path, const char* body);
// As http_get, asking for the document's bytes from `from` on (0: all of it).
std::uint8_t http_get_from(const char* host, std::uint16_t port, bool secure, const char* path, std::uint32_t from);
// As http_get_from for a page read before: `validator` (an ETag when `etag`,
// else a date; empty: none) goes with the Range as If-Range.
std::uint8_t http_get_range(const char* host, std::uint16_t port, bool secure, const char* path, std::uint32_t from,
                            const char* validator, bool etag);
// As http_get for a page kept from an earlier answer that carried `validator`
// (an ETag when `etag`, else its Last-Modified date): the server answers 304
// when the page has not changed since (http_not_modified).
std::uint8_t http_get_if_changed(const char* host, std::uint16_t port, bool secure, const char* path,
                                 const char* validator, bool etag);
// The answer in hand says the page asked for with http_get_if_changed has not changed.
bool http_not_modified();
// A paused transfer goes on: what waits is handed on and the window opened
// again. HTTP_RESUME_LOST when the connection was lost meanwhile and the rest
// is to be asked for (http_get_from, from http_body_offset).
std::uint8_t http_resume();
// The body byte the next piece handed on starts at.
std::uint32_t http_body_offset();
// The transfer ends at once (the reader's `stopped`); its connection is aborted
// at its next report.
void http_stop();
// Drops the running transfer without a word: its connection is aborted at its
// next report, and nothing of it reaches the browser any more.
void http_cancel();
void http_net_handler(void* state);

const char* http_host();
const char* http_path();
std::uint16_t http_port();
bool http_secure();
const char* http_content_type();
const char* http_charset();
std::uint8_t http_body_kind();

// The response parser on its own, for the network handler and for tests:
// http_begin_response prepares for a new response; http_receive takes the
// next `count` received bytes (changed in place) and reports to the
// reader; null, 0 is the server's close. It returns an HTTP_RX_.
void http_begin_response();
std::uint8_t http_receive(std::uint8_t* bytes, std::uint16_t count);

// The request, as it goes out: its bytes from `from` on written into `out`
// (at most NET_BUF_SIZE - NET_APPDATA_OFFSET of them; null only counts);
// returns the whole request's length.
std::uint16_t http_build_request(std::uint8_t* out, std::uint16_t from = 0);
