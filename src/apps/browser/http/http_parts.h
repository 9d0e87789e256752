// The HTTP client's pieces, shared by its files: the connection
// (http_client.cpp), the status line and the headers (http_response.cpp),
// the body's framing (http_body.cpp) and a paused transfer (http_pause.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/http/http.h"

constexpr std::uint16_t HTTP_NO_CONTENT = 204;
constexpr std::uint16_t HTTP_PARTIAL = 206;
constexpr std::uint16_t HTTP_NOT_MODIFIED = 304;

constexpr std::uint32_t HTTP_NO_START = 0xFFFFFFFF;  // no Content-Range came
constexpr std::uint8_t HTTP_CODING_SIZE = 16;
constexpr std::uint8_t HTTP_NUMBER_DIGITS = 9;  // lengths and offsets below a thousand million

// Where a chunked body's decoder stands.
constexpr std::uint8_t HTTP_CHUNK_SIZE = 0;      // the size's hex digits
constexpr std::uint8_t HTTP_CHUNK_SIZE_ON = 1;   // digits have come
constexpr std::uint8_t HTTP_CHUNK_EXT = 2;       // an extension, up to the line's end
constexpr std::uint8_t HTTP_CHUNK_DATA = 3;      // `left` bytes of data
constexpr std::uint8_t HTTP_CHUNK_DATA_END = 4;  // the line end after the data
constexpr std::uint8_t HTTP_CHUNK_TRAILER = 5;   // at the start of a trailer line
constexpr std::uint8_t HTTP_CHUNK_TRAILER_LINE = 6;

// The body bytes before this one are dropped unseen: the byte asked for,
// none when a changed page is read whole.
inline std::uint32_t http_skipped_to(const HttpClient* h) { return h->range_from; }

// The one way the reading's phase moves (read_next holds the moves).
inline void http_move(HttpClient* h, ReadEvent event) { h->read.phase = read_next(h->read.phase, event); }
inline const HttpReader* http_reader() { return http_client.reader; }

// The body has ended as its framing said: the document is complete.
std::uint8_t http_complete(HttpClient* h);
// Body bytes after the headers: decoded and handed on. `*used` is how many
// were taken when the result is HTTP_RX_PAUSED.
std::uint8_t http_body_bytes(const std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used);
// The server closed while the body was coming.
std::uint8_t http_body_closed();

// The answer in hand brought the page from its start: its strong ETag, or
// else its Last-Modified date, becomes the validator sent with a Range.
void http_take_page_validator(HttpClient* h);

// The running transfer ends with this report: its connection is aborted
// unless a redirect has already put a new transfer in its place.
void http_end_here();
