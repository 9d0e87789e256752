// The response as it arrives, in pieces split anywhere: the status line and
// the header lines are collected one at a time in `line`, the body is handed
// on in place. Servers end lines with CR LF or a bare LF, write header names
// in any case and put any white space after the colon; all of that is taken.
#include "apps/browser/browser.h"
#include "apps/browser/http.h"
#include "apps/browser/url.h"
#include "kernel/text.h"

namespace {

bool http_is_blank(char c) { return c == ' ' || c == '\t'; }

bool http_begins(const char* text, const char* prefix) { return url_has_prefix(text, prefix); }

// Copies `value` up to its end, a ';' or trailing blanks, at most size - 1 bytes.
void http_copy_value(char* out, std::uint8_t size, const char* value) {
  std::uint8_t n = 0;
  while (value[n] != '\0' && value[n] != ';' && n < size - 1) {
    out[n] = value[n];
    ++n;
  }
  while (n > 0 && http_is_blank(out[n - 1])) --n;
  out[n] = '\0';
}

// The value of the header line `line` when it is the header `name` (given with
// its colon), else null.
const char* http_header_value(const char* line, const char* name) {
  if (!http_begins(line, name)) return nullptr;
  while (*name != '\0') ++name, ++line;
  while (http_is_blank(*line)) ++line;
  return line;
}

// The class of the status line, by its three digits: "HTTP/1.1 302" with no
// reason phrase is a redirect too. False when the line is not an HTTP/1.x one.
bool http_judge_status(HttpClient* h) {
  if (!http_begins(h->line, "HTTP/1.0") && !http_begins(h->line, "HTTP/1.1")) return false;
  const char* p = h->line + 8;
  while (http_is_blank(*p)) ++p;
  std::uint16_t code = 0;
  for (std::uint8_t i = 0; i < 3; ++i, ++p) {
    if (*p < '0' || *p > '9') return true;  // no code: an ordinary document
    code = static_cast<std::uint16_t>(code * 10 + (*p - '0'));
  }
  if (*p != '\0' && !http_is_blank(*p)) return true;
  if (code == 200) h->status_class = HTTP_CLASS_OK;
  if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) h->status_class = HTTP_CLASS_MOVED;
  return true;
}

void http_take_content_type(HttpClient* h, const char* value) {
  http_copy_value(h->content_type, HTTP_TYPE_SIZE, value);
  h->charset[0] = '\0';
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p != ';') continue;
    const char* param = p + 1;
    while (http_is_blank(*param)) ++param;
    if (!http_begins(param, "charset=")) continue;
    param += 8;
    if (*param == '"') ++param;
    std::uint8_t n = 0;
    while (n < HTTP_CHARSET_SIZE - 1 && param[n] != '\0' && param[n] != '"' && param[n] != ';' &&
           !http_is_blank(param[n])) {
      h->charset[n] = text_lower(param[n]);
      ++n;
    }
    h->charset[n] = '\0';
  }
}

void http_take_location(HttpClient* h, const char* value) {
  std::uint16_t n = 0;
  while (value[n] != '\0') ++n;
  while (n > 0 && http_is_blank(value[n - 1])) --n;
  h->location_long = n >= HTTP_LOCATION_SIZE;
  if (h->location_long) n = 0;
  for (std::uint16_t i = 0; i < n; ++i) h->location[i] = value[i];
  h->location[n] = '\0';
}

// The empty line after the headers. A redirect is handed to the browser (the
// transfer ends); a redirect without a Location is shown like any document.
std::uint8_t http_headers_done(HttpClient* h) {
  if (h->status_class == HTTP_CLASS_MOVED) {
    if (h->location[0] != '\0' || h->location_long) {
      h->phase = HTTP_PHASE_STOP;  // nothing more of this response is looked at
      browser_on_redirect(h->location_long ? nullptr : h->location);
      return 0;
    }
    h->status_class = HTTP_CLASS_OTHER;
  }
  h->phase = HTTP_PHASE_BODY;
  return browser_on_headers();
}

// A whole line is in `line`, its line end taken off. 0 ends the transfer.
std::uint8_t http_line_done(HttpClient* h) {
  if (h->phase == HTTP_PHASE_STATUS) {
    if (!http_judge_status(h)) {
      h->phase = HTTP_PHASE_STOP;
      browser_on_reset();
      return 0;
    }
    h->phase = HTTP_PHASE_HEADERS;
    return 1;
  }
  if (h->line_len == 0) return http_headers_done(h);
  if (const char* type = http_header_value(h->line, "content-type:")) {
    http_take_content_type(h, type);
  } else if (const char* location = http_header_value(h->line, "location:")) {
    http_take_location(h, location);
  }
  return 1;
}

// One byte of the status line or a header line.
std::uint8_t http_line_byte(HttpClient* h, char c) {
  if (c == '\n') {
    if (h->line_skipping && h->phase == HTTP_PHASE_HEADERS) {  // the end of a dropped line
      h->line_skipping = false;
      return 1;
    }
    if (h->line_len > 0 && h->line[h->line_len - 1] == '\r') --h->line_len;
    h->line[h->line_len] = '\0';
    const std::uint8_t go_on = http_line_done(h);
    h->line_len = 0;
    h->line_skipping = false;
    return go_on;
  }
  if (h->line_skipping) return 1;
  if (h->line_len < HTTP_LINE_SIZE - 1) {
    h->line[h->line_len++] = c;
    return 1;
  }
  // Longer than the collector: a status line is judged by its beginning, a
  // header line is dropped up to its LF (a Location among them cannot be followed).
  h->line[h->line_len] = '\0';
  if (h->phase == HTTP_PHASE_HEADERS) {
    if (http_begins(h->line, "location:")) h->location_long = true;
    h->line_len = 0;
  }
  h->line_skipping = true;
  return 1;
}

}  // namespace

void http_begin_response() {
  HttpClient* h = &http_client;
  h->phase = HTTP_PHASE_STATUS;
  h->status_class = HTTP_CLASS_OTHER;
  h->line_len = 0;
  h->line_skipping = false;
  h->content_type[0] = '\0';
  h->charset[0] = '\0';
  h->location[0] = '\0';
  h->location_long = false;
}

std::uint8_t http_receive(std::uint8_t* bytes, std::uint16_t count) {
  HttpClient* h = &http_client;
  if (h->phase == HTTP_PHASE_STOP) return 0;
  if (bytes == nullptr) {  // the server closed
    if (h->phase != HTTP_PHASE_BODY && h->status_class == HTTP_CLASS_MOVED &&
        (h->location[0] != '\0' || h->location_long)) {
      return http_headers_done(h);
    }
    h->phase = HTTP_PHASE_STOP;
    browser_on_data(nullptr, 0);
    return 0;
  }
  std::uint16_t i = 0;
  while (i < count && h->phase != HTTP_PHASE_BODY) {
    if (!http_line_byte(h, static_cast<char>(bytes[i++]))) return 0;
  }
  if (i == count) return 1;
  return browser_on_data(reinterpret_cast<const char*>(bytes + i), static_cast<std::uint16_t>(count - i));
}

const char* http_content_type() { return http_client.content_type; }
const char* http_charset() { return http_client.charset; }

std::uint8_t http_body_kind() {
  const char* type = http_client.content_type;
  if (type[0] == '\0' || text_same_folded(type, "text/html") || text_same_folded(type, "application/xhtml+xml"))
    return HTTP_BODY_HTML;
  if (text_same_folded(type, "text/plain")) return HTTP_BODY_PLAIN;
  return HTTP_BODY_OTHER;
}
