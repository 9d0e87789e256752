// A paused transfer: the reader has a screen full, so the piece of the body
// that was not taken and everything after it are held (apps/hold) until
// Down hands them on and opens the window again. What became of the
// connection meanwhile decides how the rest comes: on the same connection,
// from the end the server gave, or asked for again with a Range.
#include "apps/browser/http/http_parts.h"
#include "net/tls/tls.h"

namespace {

std::uint8_t http_feed(std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  const std::uint8_t result = http_receive(bytes, count);
  *used = http_client.paused_at;
  return result;
}

}  // namespace

bool http_paused() { return read_held(http_client.read.phase); }

std::uint8_t http_resume() {
  HttpClient* h = &http_client;
  const std::uint8_t result = hold_resume(&h->read, &h->conn, http_feed);
  if (result == HOLD_RESUME_NONE) return HTTP_RESUME_NONE;
  if (result == HOLD_RESUME_GOING) {
    // Over TLS the rest of a record waits in the engine, which the stack
    // knows nothing of: it is handed on now, unless the reader paused again
    // in what was kept.
    if (h->secure && h->conn != nullptr && !http_paused()) tls_pull();
    return HTTP_RESUME_GOING;
  }
  // The server closed after what was kept: the end of a body that ends with
  // the connection; a body with a known end that has not come was cut off
  // (a server's send time-out), and the rest is asked for.
  if (result == HOLD_RESUME_CLOSED && h->framing == HTTP_FRAME_CLOSE && h->offset >= http_skipped_to(h)) {
    http_receive(nullptr, 0);
    return HTTP_RESUME_GOING;
  }
  return HTTP_RESUME_LOST;
}
