// The response as it arrives, in pieces split anywhere: the status line and
// the header lines are collected one at a time in `line`, the body is handed
// on in place. Servers end lines with CR LF or a bare LF, write header names
// in any case and put any white space after the colon; all of that is taken.
#include "apps/browser/http/http_parts.h"
#include "apps/browser/http/url.h"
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
  h->status_code = code;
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
  std::uint16_t n = text_length(value);
  while (n > 0 && http_is_blank(value[n - 1])) --n;
  h->location_long = n >= HTTP_LOCATION_SIZE;
  if (h->location_long) n = 0;
  for (std::uint16_t i = 0; i < n; ++i) h->location[i] = value[i];
  h->location[n] = '\0';
}

// A header's list of codings: chunked is the transfer's framing, identity
// changes nothing, anything else (gzip, br, ...) is not text as sent.
void http_take_codings(HttpClient* h, const char* value, bool transfer) {
  while (*value != '\0') {
    while (http_is_blank(*value) || *value == ',') ++value;
    char coding[HTTP_CODING_SIZE];
    std::uint8_t n = 0;
    while (*value != '\0' && *value != ',' && !http_is_blank(*value)) {
      if (n < HTTP_CODING_SIZE - 1) coding[n++] = text_lower(*value);
      ++value;
    }
    coding[n] = '\0';
    if (n == 0) continue;
    if (transfer && text_same_folded(coding, "chunked"))
      h->framing = HTTP_FRAME_CHUNKED;
    else if (!text_same_folded(coding, "identity"))
      h->encoded = true;
  }
}

// A decimal number of at most nine digits, the rest of the value blank;
// false for anything else.
bool http_take_number(const char* value, std::uint32_t* number) {
  std::uint32_t n = 0;
  std::uint8_t digits = 0;
  for (; *value >= '0' && *value <= '9'; ++value) {
    if (++digits > HTTP_NUMBER_DIGITS) return false;
    n = n * 10 + static_cast<std::uint32_t>(*value - '0');
  }
  while (http_is_blank(*value)) ++value;
  if (digits == 0 || *value != '\0') return false;
  *number = n;
  return true;
}

// "bytes A-B/C": where a partial body starts.
void http_take_content_range(HttpClient* h, const char* value) {
  if (!http_begins(value, "bytes ")) return;
  value += 6;
  std::uint32_t start = 0;
  char digits[HTTP_NUMBER_DIGITS + 1];
  std::uint8_t n = 0;
  while (n < HTTP_NUMBER_DIGITS && value[n] >= '0' && value[n] <= '9') digits[n] = value[n], ++n;
  digits[n] = '\0';
  if (value[n] == '-' && http_take_number(digits, &start)) h->body_start = start;
}

// A validator's value as sent, trailing blanks dropped, into `out`; false
// (`out` empty) when it does not fit or holds a control byte, which an
// If-Range line could not carry (a CR in it would end that line early).
bool http_take_validator(char* out, const char* value) {
  out[0] = '\0';
  std::uint16_t n = text_length(value);
  while (n > 0 && http_is_blank(value[n - 1])) --n;
  if (n >= HTTP_VALIDATOR_SIZE) return false;
  for (std::uint16_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>(value[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  for (std::uint16_t i = 0; i < n; ++i) out[i] = value[i];
  out[n] = '\0';
  return true;
}

// Only a strong ETag is kept: a weak one ("W/") says two versions mean the
// same, not that their bytes are, so a Range may not be joined on by it.
void http_take_etag(HttpClient* h, const char* value) {
  h->etag[0] = '\0';
  h->etag_unfit = false;
  if (value[0] == '\0' || http_begins(value, "W/")) return;
  h->etag_unfit = !http_take_validator(h->etag, value);
}

void http_take_header(HttpClient* h, const char* line) {
  if (const char* type = http_header_value(line, "content-type:")) {
    http_take_content_type(h, type);
  } else if (const char* location = http_header_value(line, "location:")) {
    http_take_location(h, location);
  } else if (const char* length = http_header_value(line, "content-length:")) {
    h->length_given = http_take_number(length, &h->left);
  } else if (const char* transfer = http_header_value(line, "transfer-encoding:")) {
    http_take_codings(h, transfer, true);
  } else if (const char* coding = http_header_value(line, "content-encoding:")) {
    http_take_codings(h, coding, false);
  } else if (const char* range = http_header_value(line, "content-range:")) {
    http_take_content_range(h, range);
  } else if (const char* tag = http_header_value(line, "etag:")) {
    http_take_etag(h, tag);
  } else if (const char* date = http_header_value(line, "last-modified:")) {
    http_take_validator(h->modified, date);
  }
}

// The empty line after the headers. A redirect is handed to the browser (the
// transfer ends); a redirect without a Location is shown like any document.
std::uint8_t http_headers_done(HttpClient* h) {
  if (h->status_class == HTTP_CLASS_MOVED) {
    if (h->location[0] != '\0' || h->location_long) {
      http_move(h, ReadEvent::End);  // nothing more of this response is looked at
      http_reader()->redirect(h->location_long ? nullptr : h->location);
      return HTTP_RX_ABORT;
    }
    h->status_class = HTTP_CLASS_OTHER;
  }
  // A whole answer to a Range that carried If-Range is the page as the
  // server has it now: the version being read when its validator is the one
  // sent (the server ignores ranges, and what was read is dropped), another
  // one when it differs or is missing, read from its start.
  if (h->range_from > 0 && h->validator[0] != '\0' && h->status_class == HTTP_CLASS_OK &&
      !text_same(h->validator_etag ? h->etag : h->modified, h->validator)) {
    h->range_from = 0;  // read from its start, nothing dropped
    http_reader()->changed();
  }
  http_move(h, ReadEvent::HeadRead);
  if (h->framing == HTTP_FRAME_CHUNKED) {
    h->left = 0;
    h->chunk_state = HTTP_CHUNK_SIZE;
  } else if (h->length_given) {
    h->framing = HTTP_FRAME_LENGTH;
  }
  // A partial answer starts where its Content-Range says, the asked byte if
  // it says nothing; a whole one from the start, the bytes before the asked
  // one dropped unseen. A part that begins after the asked byte leaves a gap.
  h->offset = 0;
  if (h->status_code == HTTP_PARTIAL) h->offset = h->body_start != HTTP_NO_START ? h->body_start : h->range_from;
  if (h->offset > h->range_from) {
    http_move(h, ReadEvent::End);
    http_reader()->cut_short();
    return HTTP_RX_ABORT;
  }
  const bool empty = h->status_code == HTTP_NO_CONTENT || h->status_code == HTTP_NOT_MODIFIED ||
                     (h->framing == HTTP_FRAME_LENGTH && h->left == 0);
  if (empty) return http_complete(h);
  if (!http_reader()->headers()) {
    http_move(h, ReadEvent::End);
    return HTTP_RX_ABORT;
  }
  return HTTP_RX_MORE;
}

// A whole line is in `line`, its line end taken off.
std::uint8_t http_line_done(HttpClient* h) {
  if (h->read.phase == ReadPhase::Status) {
    if (!http_judge_status(h)) {
      http_move(h, ReadEvent::End);
      http_reader()->reset();
      return HTTP_RX_ABORT;
    }
    http_move(h, ReadEvent::StatusRead);
    return HTTP_RX_MORE;
  }
  if (h->line_len == 0) return http_headers_done(h);
  http_take_header(h, h->line);
  return HTTP_RX_MORE;
}

// One byte of the status line or a header line.
std::uint8_t http_line_byte(HttpClient* h, char c) {
  if (c == '\n') {
    if (h->line_skipping && h->read.phase == ReadPhase::Headers) {  // the end of a dropped line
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
  if (h->read.phase == ReadPhase::Headers) {
    if (http_begins(h->line, "location:")) h->location_long = true;
    const char* tag = http_header_value(h->line, "etag:");
    if (tag != nullptr && !http_begins(tag, "W/")) {  // a strong tag that cannot be kept
      h->etag[0] = '\0';
      h->etag_unfit = true;
    }
    h->line_len = 0;
  }
  h->line_skipping = true;
  return 1;
}

}  // namespace

std::uint8_t http_complete(HttpClient* h) {
  http_move(h, ReadEvent::End);
  // A whole page that ends before the byte the reader had reached (a server
  // that ignores the Range, with a shorter page behind the same validator)
  // is not the page that was being read: nothing of it is joined on.
  if (h->offset < http_skipped_to(h)) {
    http_reader()->cut_short();
    return HTTP_RX_ABORT;
  }
  http_reader()->data(nullptr, 0);
  return HTTP_RX_DONE;
}

void http_begin_response() {
  HttpClient* h = &http_client;
  http_move(h, ReadEvent::Open);
  h->status_class = HTTP_CLASS_OTHER;
  h->status_code = 0;
  h->line_len = 0;
  h->line_skipping = false;
  h->content_type[0] = '\0';
  h->charset[0] = '\0';
  h->location[0] = '\0';
  h->location_long = false;
  h->encoded = false;
  h->framing = HTTP_FRAME_CLOSE;
  h->length_given = false;
  h->left = 0;
  h->chunk_state = HTTP_CHUNK_SIZE;
  h->offset = 0;
  h->body_start = HTTP_NO_START;
  h->etag[0] = '\0';
  h->etag_unfit = false;
  h->modified[0] = '\0';
}

void http_take_page_validator(HttpClient* h) {
  // A date only when the answer had no strong tag at all: one that did not
  // fit is still what the server compares, and a date beside it may not be.
  h->validator_etag = h->etag[0] != '\0';
  const char* kept = h->validator_etag ? h->etag : h->etag_unfit ? "" : h->modified;
  text_copy(h->validator, kept, HTTP_VALIDATOR_SIZE);
}

std::uint8_t http_receive(std::uint8_t* bytes, std::uint16_t count) {
  HttpClient* h = &http_client;
  const ReadPhase at = h->read.phase;
  if (at != ReadPhase::Status && at != ReadPhase::Headers && !read_in_body(at)) return HTTP_RX_ABORT;
  if (bytes == nullptr) {  // the server closed
    if (read_in_body(at)) return http_body_closed();
    if (h->status_class == HTTP_CLASS_MOVED && (h->location[0] != '\0' || h->location_long))
      return http_headers_done(h);
    http_move(h, ReadEvent::End);
    http_reader()->data(nullptr, 0);  // closed before a body: nothing to show
    return HTTP_RX_ABORT;
  }
  std::uint16_t i = 0;
  while (i < count && !read_in_body(h->read.phase)) {
    const std::uint8_t result = http_line_byte(h, static_cast<char>(bytes[i++]));
    if (result != HTTP_RX_MORE) return result;
  }
  if (i == count) return HTTP_RX_MORE;
  std::uint16_t used = 0;
  const std::uint8_t result = http_body_bytes(bytes + i, static_cast<std::uint16_t>(count - i), &used);
  h->paused_at = static_cast<std::uint16_t>(i + used);
  return result;
}

const char* http_content_type() { return http_client.content_type; }
const char* http_charset() { return http_client.charset; }

std::uint8_t http_body_kind() {
  const char* type = http_client.content_type;
  if (http_client.encoded) return HTTP_BODY_OTHER;
  if (type[0] == '\0' || text_same_folded(type, "text/html") || text_same_folded(type, "application/xhtml+xml"))
    return HTTP_BODY_HTML;
  if (text_same_folded(type, "text/plain")) return HTTP_BODY_PLAIN;
  return HTTP_BODY_OTHER;
}
