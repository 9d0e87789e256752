// Web addresses: splitting and resolving. A reference is taken apart into
// its authority, path, query and fragment; the target's parts are chosen as
// browsers choose them (an authority replaces everything, an absolute path
// replaces the path, a relative one is merged with the base's directory, a
// query alone keeps the path), and the result is written out normalised.
#include "apps/browser/http/url.h"

#include "kernel/cp437.h"
#include "kernel/text.h"

namespace {


struct UrlSpan {
  const char* text;
  std::uint16_t len;
  bool present;  // an empty query ("?") is present, an absent one is not
};

// A reference taken apart; an absolute address has an authority.
struct UrlRef {
  UrlSpan authority;
  UrlSpan path;
  UrlSpan query;  // from the '?' on
};

// The output, cut off (and marked) where it is full.
struct UrlOut {
  char* text;
  std::uint16_t size;
  std::uint16_t len;
  bool full;
  bool typed;  // the bytes beyond ASCII are typed characters (code page 437), not a page's
};

bool url_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool url_is_digit(char c) { return c >= '0' && c <= '9'; }

void url_put(UrlOut* out, char c) {
  if (out->len + 1 >= out->size) {
    out->full = true;
    return;
  }
  out->text[out->len++] = c;
}

void url_put_hex(UrlOut* out, std::uint8_t b) {
  constexpr const char* hex = "0123456789ABCDEF";
  url_put(out, '%');
  url_put(out, hex[b >> 4]);
  url_put(out, hex[b & 0x0F]);
}

// Path and query bytes go out as a request line can carry them: spaces,
// control bytes, quotes, angle brackets and bytes beyond ASCII as %XX. A
// typed character beyond ASCII goes out as its UTF-8 bytes, as servers read
// it (and as forms send it); a page's bytes stay the page's.
void url_put_escaped(UrlOut* out, char c) {
  const auto b = static_cast<std::uint8_t>(c);
  if (b >= 0x80 && out->typed) {
    std::uint8_t bytes[3];
    const std::uint8_t n = cs_utf8(cs_cp437_unicode(b), bytes);
    for (std::uint8_t i = 0; i < n; ++i) url_put_hex(out, bytes[i]);
  } else if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>') {
    url_put_hex(out, b);
  } else {
    url_put(out, c);
  }
}

void url_put_span(UrlOut* out, UrlSpan span) {
  for (std::uint16_t i = 0; i < span.len; ++i) url_put_escaped(out, span.text[i]);
}

// The length of a scheme ("http") at the start of `text` when a ':' follows it,
// else 0.
std::uint16_t url_scheme_len(const char* text, std::uint16_t len) {
  if (len == 0 || !url_is_letter(text[0])) return 0;
  for (std::uint16_t i = 1; i < len; ++i) {
    const char c = text[i];
    if (c == ':') return i;
    if (!url_is_letter(c) && !url_is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool url_is_http_scheme(const char* text, std::uint16_t scheme_len) {
  return (scheme_len == 4 && url_has_prefix(text, "http")) || (scheme_len == 5 && url_has_prefix(text, "https"));
}

std::uint16_t url_default_port(bool secure) { return secure ? URL_HTTPS_PORT : URL_DEFAULT_PORT; }

// Takes apart a reference without its scheme: [//authority][path][?query][#fragment].
UrlRef url_take_apart(const char* text, std::uint16_t len) {
  UrlRef ref{};
  std::uint16_t i = 0;
  if (len >= 2 && text[0] == '/' && text[1] == '/') {
    i = 2;
    const std::uint16_t start = i;
    while (i < len && text[i] != '/' && text[i] != '?' && text[i] != '#') ++i;
    ref.authority = {text + start, static_cast<std::uint16_t>(i - start), true};
  }
  const std::uint16_t path_start = i;
  while (i < len && text[i] != '?' && text[i] != '#') ++i;
  ref.path = {text + path_start, static_cast<std::uint16_t>(i - path_start), i > path_start};
  if (i < len && text[i] == '?') {
    const std::uint16_t query_start = i;
    while (i < len && text[i] != '#') ++i;
    ref.query = {text + query_start, static_cast<std::uint16_t>(i - query_start), true};
  }
  return ref;
}

// Host and port of an authority ("user@host:port"); false when the host is
// empty or the port is not a number up to 65535.
bool url_authority(UrlSpan authority, bool secure, UrlSpan* host, std::uint16_t* port) {
  std::uint16_t start = 0;
  for (std::uint16_t i = 0; i < authority.len; ++i)
    if (authority.text[i] == '@') start = static_cast<std::uint16_t>(i + 1);
  std::uint16_t end = start;
  while (end < authority.len && authority.text[end] != ':') ++end;
  *host = {authority.text + start, static_cast<std::uint16_t>(end - start), true};
  std::uint16_t value = url_default_port(secure);
  if (end + 1 < authority.len &&
      !text_parse_port(authority.text + end + 1, static_cast<std::uint16_t>(authority.len - end - 1), &value))
    return false;
  *port = value;
  return host->len > 0;
}

void url_put_port(UrlOut* out, std::uint16_t port, bool secure) {
  if (port == url_default_port(secure)) return;
  char digits[6];
  text_decimal(port, 1, digits);
  url_put(out, ':');
  for (const char* d = digits; *d != '\0'; ++d) url_put(out, *d);
}

// Removes "." and ".." segments from the path written at out->text[from..len),
// in place: the write position never passes the read position.
void url_remove_dots(UrlOut* out, std::uint16_t from) {
  char* p = out->text + from;
  const std::uint16_t n = static_cast<std::uint16_t>(out->len - from);
  std::uint16_t w = 0;
  std::uint16_t i = 0;
  while (i < n) {
    std::uint16_t j = static_cast<std::uint16_t>(i + 1);
    while (j < n && p[j] != '/') ++j;
    const std::uint16_t seg = static_cast<std::uint16_t>(j - i - 1);
    const bool dot = seg == 1 && p[i + 1] == '.';
    const bool dotdot = seg == 2 && p[i + 1] == '.' && p[i + 2] == '.';
    if (dot || dotdot) {
      if (dotdot)
        while (w > 0 && p[--w] != '/') {
        }
      if (j == n) p[w++] = '/';  // "a/.." names the directory
    } else {
      for (std::uint16_t k = i; k < j; ++k) p[w++] = p[k];
    }
    i = j;
  }
  out->len = static_cast<std::uint16_t>(from + w);
}

// The path of a reference, '/' in front when it has none, dots removed.
void url_put_path(UrlOut* out, UrlSpan dir, UrlSpan path) {
  const std::uint16_t from = out->len;
  if ((dir.len == 0 || dir.text[0] != '/') && (path.len == 0 || path.text[0] != '/')) url_put(out, '/');
  url_put_span(out, dir);
  url_put_span(out, path);
  url_remove_dots(out, from);
  if (out->len == from) url_put(out, '/');
}

// Trims the spaces around a reference.
UrlSpan url_trim(const char* text) {
  while (*text == ' ') ++text;
  std::uint16_t len = 0;
  while (text[len] != '\0' && len < 0xFFFF) ++len;
  while (len > 0 && text[len - 1] == ' ') --len;
  return {text, len, true};
}

// url_resolve; `typed` tells that the bytes beyond ASCII in `ref_text` are typed
// characters.
std::uint8_t url_resolve_from(const char* base, const char* ref_text, char* out_text, std::uint16_t out_size,
                              bool typed) {
  if (out_size == 0) return URL_TOO_LONG;
  out_text[0] = '\0';
  UrlSpan ref_span = url_trim(ref_text);
  const std::uint16_t scheme = url_scheme_len(ref_span.text, ref_span.len);
  // A reference without a scheme keeps the base's: a secure page's links stay secure.
  bool secure = base != nullptr && url_has_prefix(base, "https://");
  if (scheme > 0) {
    if (!url_is_http_scheme(ref_span.text, scheme)) return URL_NOT_HTTP;
    secure = scheme == 5;
    ref_span.text += scheme + 1;
    ref_span.len = static_cast<std::uint16_t>(ref_span.len - scheme - 1);
  }
  const UrlRef ref = url_take_apart(ref_span.text, ref_span.len);

  UrlRef target = ref;
  UrlSpan dir{};
  if (!ref.authority.present) {
    if (base == nullptr || !(url_has_prefix(base, "http://") || url_has_prefix(base, "https://"))) return URL_BAD;
    if (url_has_prefix(base, "https://") != secure) return URL_BAD;  // "http:x" on a secure page names no host
    const char* rest = base + (secure ? 6 : 5);  // from the "//"
    const std::uint16_t rest_len = url_trim(rest).len;
    const UrlRef b = url_take_apart(rest, rest_len);
    target.authority = b.authority;
    if (!ref.path.present) {
      target.path = b.path;
      if (!ref.query.present) target.query = b.query;
    } else if (ref.path.text[0] != '/') {
      dir = b.path;  // the base's directory: up to and including its last '/'
      while (dir.len > 0 && dir.text[dir.len - 1] != '/') --dir.len;
    }
  }

  UrlSpan host{};
  std::uint16_t port = URL_DEFAULT_PORT;
  if (!url_authority(target.authority, secure, &host, &port)) return URL_BAD;
  UrlOut out{out_text, out_size, 0, false, typed};
  for (const char* p = secure ? "https://" : "http://"; *p != '\0'; ++p) url_put(&out, *p);
  for (std::uint16_t i = 0; i < host.len; ++i) url_put(&out, text_lower(host.text[i]));
  url_put_port(&out, port, secure);
  url_put_path(&out, dir, target.path);
  url_put_span(&out, target.query);
  out_text[out.len] = '\0';
  return out.full ? URL_TOO_LONG : URL_OK;
}

}  // namespace

bool url_has_prefix(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (text_lower(*text) != text_lower(*prefix)) return false;  // also stops at text's end
  return true;
}

std::uint8_t url_resolve(const char* base, const char* ref_text, char* out_text, std::uint16_t out_size) {
  return url_resolve_from(base, ref_text, out_text, out_size, false);
}

std::uint8_t url_from_typed(const char* typed, char* out, std::uint16_t out_size) {
  const UrlSpan text = url_trim(typed);
  if (out_size > 0) out[0] = '\0';
  if (text.len == 0) return URL_BAD;
  // "host:8080/x" is a host and a port, not a scheme.
  const std::uint16_t scheme = url_scheme_len(text.text, text.len);
  bool port_follows = scheme > 0 && scheme + 1 < text.len && url_is_digit(text.text[scheme + 1]);
  for (std::uint16_t i = static_cast<std::uint16_t>(scheme + 1); port_follows && i < text.len && text.text[i] != '/'; ++i)
    port_follows = url_is_digit(text.text[i]);
  if (scheme > 0 && !port_follows) return url_resolve_from(nullptr, typed, out, out_size, true);
  // With "//" in front the typed text is a reference with an authority.
  char with_slashes[URL_ADDRESS_SIZE + 2];
  UrlOut buffer{with_slashes, sizeof with_slashes, 0, false, false};
  url_put(&buffer, '/');
  url_put(&buffer, '/');
  for (std::uint16_t i = 0; i < text.len; ++i) url_put(&buffer, text.text[i]);
  with_slashes[buffer.len] = '\0';
  if (buffer.full) return URL_TOO_LONG;
  return url_resolve_from(nullptr, with_slashes, out, out_size, true);
}

std::uint8_t url_split(const char* address, UrlParts* parts) {
  parts->host[0] = '\0';
  parts->port = URL_DEFAULT_PORT;
  parts->secure = false;
  parts->path = address;
  parts->path_len = 0;
  const std::uint16_t scheme = url_scheme_len(address, url_trim(address).len);
  if (scheme == 0 || !url_is_http_scheme(address, scheme)) return scheme == 0 ? URL_BAD : URL_NOT_HTTP;
  parts->secure = scheme == 5;
  const char* rest = address + scheme + 1;
  const UrlRef ref = url_take_apart(rest, url_trim(rest).len);
  UrlSpan host{};
  if (!ref.authority.present || !url_authority(ref.authority, parts->secure, &host, &parts->port)) return URL_BAD;
  if (host.len >= URL_HOST_SIZE) return URL_TOO_LONG;
  for (std::uint16_t i = 0; i < host.len; ++i) parts->host[i] = text_lower(host.text[i]);
  parts->host[host.len] = '\0';
  // Path and query run on together up to the fragment.
  parts->path = ref.authority.text + ref.authority.len;
  parts->path_len = static_cast<std::uint16_t>(ref.path.len + ref.query.len);
  return URL_OK;
}
