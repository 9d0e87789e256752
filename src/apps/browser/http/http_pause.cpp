// A paused transfer: the reader has a screen full, so the piece of the body
// that was not taken and everything after it wait here, the receive window
// held closed, until Down hands them on and opens the window again. What
// became of the connection meanwhile decides how the rest comes: on the same
// connection, from the end the server gave, or asked for again.
#include "apps/browser/http/http_parts.h"

// The bytes from `from` on wait for the reader; the window stays closed.
void http_keep(const std::uint8_t* from, std::uint16_t count) {
  HttpClient* h = &http_client;
  if (h->pending_len + count > HTTP_PENDING_SIZE) {
    // More than the window allowed (a stack that does not hold it): the
    // connection goes, what is kept stays good, the rest is asked for again.
    h->line_state = HTTP_LINE_LOST;
    http_end_here();
    return;
  }
  for (std::uint16_t i = 0; i < count; ++i) h->pending[h->pending_len + i] = from[i];
  h->pending_len = static_cast<std::uint16_t>(h->pending_len + count);
}

void http_pause_here(std::uint8_t flags) {
  HttpClient* h = &http_client;
  h->paused = true;
  h->pending_len = 0;
  h->line_state = HTTP_LINE_OPEN;
  http_keep(net_appdata + h->paused_at, static_cast<std::uint16_t>(net_len - h->paused_at));
  if (flags & NET_F_CLOSE) {
    h->line_state = HTTP_LINE_CLOSED;
    h->conn = nullptr;
    net_flags = 0;  // the stack answers the close with its FIN
    return;
  }
  net_hold(net_conn);
}

std::uint8_t http_resume() {
  HttpClient* h = &http_client;
  if (!h->paused) return HTTP_RESUME_NONE;
  h->paused = false;
  h->finishing = false;
  h->resumed = true;
  const std::uint16_t len = h->pending_len;
  h->pending_len = 0;
  const std::uint8_t result = http_receive(h->pending, len);
  if (result == HTTP_RX_PAUSED) {
    // Still more than a screen: what is left waits at the buffer's start.
    const std::uint16_t left = static_cast<std::uint16_t>(len - h->paused_at);
    for (std::uint16_t i = 0; i < left; ++i) h->pending[i] = h->pending[h->paused_at + i];
    h->pending_len = left;
    h->paused = true;
    return HTTP_RESUME_GOING;
  }
  if (result != HTTP_RX_MORE) {
    // Complete, or ended: an open connection is closed or aborted at its next report.
    if (h->conn != nullptr) {
      h->finishing = result == HTTP_RX_DONE;
      net_release(h->conn);
    }
    if (!h->finishing) h->conn = nullptr;
    return HTTP_RESUME_GOING;
  }
  if (h->line_state == HTTP_LINE_OPEN && h->conn != nullptr) {
    net_release(h->conn);
    return HTTP_RESUME_GOING;
  }
  // The server closed after what was kept: the end of a body that ends with
  // the connection; a body with a known end that has not come was cut off
  // (a server's send time-out), and the rest is asked for.
  if (h->line_state == HTTP_LINE_CLOSED && h->framing == HTTP_FRAME_CLOSE && h->offset >= http_skipped_to(h)) {
    http_receive(nullptr, 0);
    return HTTP_RESUME_GOING;
  }
  return HTTP_RESUME_LOST;
}

