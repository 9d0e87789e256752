// The HTTP client's pieces, shared by its files: the connection
// (http_client.cpp), the status line and the headers (http_response.cpp) and
// the body's framing (http_body.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/http.h"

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

// The body has ended as its framing said: the document is complete.
std::uint8_t http_complete(HttpClient* h);
// Body bytes after the headers: decoded and handed on. `*used` is how many
// were taken when the result is HTTP_RX_PAUSED.
std::uint8_t http_body_bytes(const std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used);
// The server closed while the body was coming.
std::uint8_t http_body_closed();
