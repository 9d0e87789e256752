// A response's body after its headers: chunked bodies decoded (sizes,
// extensions, trailers, split across segments anywhere), the end known from
// the Content-Length, the last chunk or the server's close, and the bytes
// before the one asked for with a Range dropped when the server sends all.
#include "apps/browser/http/http_parts.h"
#include "net/tls/tls.h"

namespace {

constexpr std::uint32_t HTTP_CHUNK_LIMIT = 0x0FFFFFFF;  // a size with more digits is no size

int http_hex(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A body that breaks off or cannot be decoded: what arrived stays shown.
std::uint8_t http_cut_short(HttpClient* h) {
  http_move(h, ReadEvent::End);
  http_reader()->cut_short();
  return HTTP_RX_ABORT;
}

// The end of a size line.
std::uint8_t http_size_line_done(HttpClient* h) {
  if (h->left == 0) {
    h->chunk_state = HTTP_CHUNK_TRAILER;  // the last chunk: trailers follow, up to an empty line
  } else {
    h->chunk_state = HTTP_CHUNK_DATA;
  }
  return HTTP_RX_MORE;
}

// One byte of a chunked body's framing.
std::uint8_t http_chunk_byte(HttpClient* h, std::uint8_t c) {
  switch (h->chunk_state) {
    case HTTP_CHUNK_SIZE:
    case HTTP_CHUNK_SIZE_ON: {
      const int digit = http_hex(c);
      if (digit >= 0) {
        if (h->left > HTTP_CHUNK_LIMIT / 16) return http_cut_short(h);
        h->left = h->left * 16 + static_cast<std::uint32_t>(digit);
        h->chunk_state = HTTP_CHUNK_SIZE_ON;
      } else if (h->chunk_state == HTTP_CHUNK_SIZE) {
        return http_cut_short(h);  // a size line without a size
      } else if (c == '\n') {
        return http_size_line_done(h);
      } else if (c != '\r') {
        h->chunk_state = HTTP_CHUNK_EXT;  // ';' and an extension, or blanks before one
      }
      return HTTP_RX_MORE;
    }
    case HTTP_CHUNK_EXT:
      if (c == '\n') return http_size_line_done(h);
      return HTTP_RX_MORE;
    case HTTP_CHUNK_DATA_END:
      if (c == '\n') h->chunk_state = HTTP_CHUNK_SIZE;
      else if (c != '\r') return http_cut_short(h);
      return HTTP_RX_MORE;
    case HTTP_CHUNK_TRAILER:
      if (c == '\n') return http_complete(h);
      if (c != '\r') h->chunk_state = HTTP_CHUNK_TRAILER_LINE;
      return HTTP_RX_MORE;
    default:  // HTTP_CHUNK_TRAILER_LINE
      if (c == '\n') h->chunk_state = HTTP_CHUNK_TRAILER;
      return HTTP_RX_MORE;
  }
}

}  // namespace

std::uint8_t http_body_bytes(const std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  HttpClient* h = &http_client;
  std::uint16_t i = 0;
  while (i < count) {
    if (h->framing == HTTP_FRAME_CHUNKED && h->chunk_state != HTTP_CHUNK_DATA) {
      const std::uint8_t result = http_chunk_byte(h, bytes[i++]);
      if (result != HTTP_RX_MORE) return result;
      continue;
    }
    std::uint32_t n = static_cast<std::uint32_t>(count - i);
    if (h->framing != HTTP_FRAME_CLOSE && n > h->left) n = h->left;
    // Bytes before the one asked for are dropped unseen.
    const std::uint32_t skipped_to = http_skipped_to(h);
    const bool before = h->offset < skipped_to;
    if (before && n > skipped_to - h->offset) n = skipped_to - h->offset;
    if (!before) {
      const std::uint16_t opened = h->opened;
      const std::uint8_t taken = http_reader()->data(reinterpret_cast<const char*>(bytes + i), static_cast<std::uint16_t>(n));
      // The reader has asked for the next transfer from inside its report:
      // the client is that one's now, and nothing more of this one is read.
      if (h->opened != opened) return HTTP_RX_ABORT;
      if (taken == HTTP_DATA_PAUSE) {
        *used = i;
        return HTTP_RX_PAUSED;
      }
      if (taken == HTTP_DATA_END) {
        http_move(h, ReadEvent::End);
        return HTTP_RX_ABORT;
      }
    }
    i = static_cast<std::uint16_t>(i + n);
    h->offset += n;
    if (h->framing == HTTP_FRAME_CLOSE) continue;
    h->left -= n;
    if (h->left > 0) continue;
    if (h->framing == HTTP_FRAME_LENGTH) return http_complete(h);
    h->chunk_state = HTTP_CHUNK_DATA_END;
  }
  *used = count;
  return HTTP_RX_MORE;
}

std::uint8_t http_body_closed() {
  HttpClient* h = &http_client;
  // After a pause on this connection a close before the end is the server
  // giving up on the paused reader: its close waited behind the data the
  // closed window held back. The rest is asked for.
  if (h->read.phase == ReadPhase::Resumed && h->framing != HTTP_FRAME_CLOSE) {
    http_move(h, ReadEvent::End);
    http_reader()->lost();
    return HTTP_RX_ABORT;
  }
  if (h->framing != HTTP_FRAME_CLOSE || h->offset < http_skipped_to(h)) return http_cut_short(h);
  // Over TLS a body that ends with the connection ends with the server's
  // close_notify: a bare TCP close may be anyone's.
  if (h->secure && !tls_closed_cleanly()) return http_cut_short(h);
  return http_complete(h);
}

std::uint32_t http_body_offset() { return http_client.offset; }
