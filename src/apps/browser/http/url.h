// Web addresses: splitting an http or https address into host, port and path, and
// resolving a link (or a redirect's Location) against the page's address the
// way browsers do. Pure functions on caller-owned buffers; nothing is kept.
#pragma once
#include <cstdint>

#include "capacities.h"

constexpr std::uint8_t URL_ADDRESS_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t URL_HOST_SIZE = CAP_HOST_NAME_SIZE;
constexpr std::uint16_t URL_DEFAULT_PORT = 80;
constexpr std::uint16_t URL_HTTPS_PORT = 443;

// Results of url_resolve and url_split.
constexpr std::uint8_t URL_OK = 1;
constexpr std::uint8_t URL_TOO_LONG = 2;    // the result does not fit its buffer
constexpr std::uint8_t URL_NOT_HTTP = 3;    // another scheme (mailto, javascript, ftp, ...)
constexpr std::uint8_t URL_BAD = 4;         // no host, or a port that is not a number up to 65535

// The parts of an http address. `path` points into the address it was split
// from: the absolute path and query, without the fragment, up to `path_len`.
struct UrlParts {
  char host[URL_HOST_SIZE];
  std::uint16_t port;  // host byte order; 80 (443 for https) when the address names none
  bool secure;         // https
  const char* path;    // empty (length 0) means "/"
  std::uint16_t path_len;
};

// True when `text` begins with `prefix`, letters in any case.
bool url_has_prefix(const char* text, const char* prefix);

// Splits an absolute http or https address ("http://host[:port][/path][?query][#frag]").
// URL_OK, URL_NOT_HTTP, URL_BAD, or URL_TOO_LONG for a host over 32 characters.
std::uint8_t url_split(const char* address, UrlParts* parts);

// Writes the address that `ref` leads to from the page at `base` (an absolute
// http or https address, whose scheme a reference without one keeps) into `out` (`out_size` bytes with the terminator): absolute,
// scheme-relative, absolute-path, relative with "." and ".." segments,
// query-only and fragment-only references. The result is normalised: scheme
// in lower case, "/" as the path when there is none, no fragment. `out` may
// not overlap `base` or `ref`.
std::uint8_t url_resolve(const char* base, const char* ref, char* out, std::uint16_t out_size);

// The address as typed: surrounding spaces removed, "http://" put in front
// when no scheme is given; otherwise resolved like a link without a base,
// except that a typed letter beyond ASCII (code page 437) in the path or
// query goes out as its UTF-8 bytes escaped ("\x81" -> "%C3%BC"); the host
// is kept as typed.
std::uint8_t url_from_typed(const char* typed, char* out, std::uint16_t out_size);
