// A part's header: its type and parameters (charset, boundary, name), its
// disposition and file name, its transfer encoding. Parameter values may be
// quoted, hold encoded words, or come in the extended form
// (filename*=utf-8''r%C3%A9sum%C3%A9.pdf).
#include "apps/email/mime_body.h"

namespace {

constexpr std::uint8_t MIME_PARAM_MAX = 160;  // of a parameter's value, what is read

struct MimeValue {
  const std::uint8_t* at;
  std::uint16_t length;
};

std::uint8_t mime_lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c; }
bool mime_is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }

bool mime_same(const std::uint8_t* a, std::uint16_t length, const char* word) {
  std::uint16_t i = 0;
  for (; i < length && word[i] != '\0'; ++i)
    if (mime_lower(a[i]) != static_cast<std::uint8_t>(word[i])) return false;
  return i == length && word[i] == '\0';
}

MimeValue mime_trim(const std::uint8_t* at, std::uint16_t length) {
  while (length > 0 && mime_is_blank(*at)) ++at, --length;
  while (length > 0 && mime_is_blank(at[length - 1])) --length;
  return MimeValue{at, length};
}

// The value's first item, before ';'.
MimeValue mime_first(const MimeFieldReader* f) {
  std::uint16_t end = 0;
  while (end < f->value_len && f->value[end] != ';') ++end;
  return mime_trim(f->value, end);
}

// The value of parameter `name` into `out` (unquoted, MIME_PARAM_MAX at
// most); `extended` tells the name*= form. False if it is not there.
bool mime_param(const MimeFieldReader* f, const char* name, std::uint8_t* out, std::uint16_t* out_len, bool* extended) {
  std::uint16_t at = 0;
  const std::uint16_t end = f->value_len;
  const std::uint8_t* v = f->value;
  while (at < end && v[at] != ';') ++at;
  while (at < end) {
    ++at;  // the ';'
    while (at < end && mime_is_blank(v[at])) ++at;
    const std::uint16_t name_at = at;
    while (at < end && v[at] != '=' && v[at] != ';') ++at;
    MimeValue key = mime_trim(v + name_at, static_cast<std::uint16_t>(at - name_at));
    bool star = key.length > 0 && key.at[key.length - 1] == '*';
    if (star) --key.length;
    const bool wanted = at < end && v[at] == '=' && mime_same(key.at, key.length, name);
    if (at < end && v[at] == '=') ++at;
    while (at < end && mime_is_blank(v[at])) ++at;
    std::uint16_t n = 0;
    if (at < end && v[at] == '"') {
      for (++at; at < end && v[at] != '"'; ++at) {
        if (v[at] == '\\' && at + 1 < end) ++at;
        if (n < MIME_PARAM_MAX) out[n++] = v[at];
      }
      if (at < end) ++at;  // the closing quote
      while (at < end && v[at] != ';') ++at;
    } else {
      for (; at < end && v[at] != ';'; ++at)
        if (n < MIME_PARAM_MAX) out[n++] = v[at];
      while (n > 0 && mime_is_blank(out[n - 1])) --n;
    }
    if (wanted) {
      *out_len = n;
      *extended = star;
      return true;
    }
  }
  return false;
}

struct MimeNameBuffer {
  char* out;
  std::uint8_t length;
};

void mime_name_put(void* context, const char* text, std::uint8_t length) {
  MimeNameBuffer* b = static_cast<MimeNameBuffer*>(context);
  if (b->length + length > MIME_NAME_SHOWN) return;
  for (std::uint8_t i = 0; i < length; ++i) b->out[b->length++] = text[i];
}

// A file name as shown: charset'language'percent-escapes in the extended form,
// else header text with its encoded words.
void mime_file_name(MimePart* part, const std::uint8_t* value, std::uint16_t length, bool extended) {
  if (!extended) {
    mime_header_text(value, length, part->name, sizeof part->name);
    return;
  }
  std::uint16_t quote = 0;
  while (quote < length && value[quote] != '\'') ++quote;
  std::uint16_t text = static_cast<std::uint16_t>(quote + 1);
  while (text < length && value[text] != '\'') ++text;
  if (text >= length) {
    mime_header_text(value, length, part->name, sizeof part->name);  // not the extended form after all
    return;
  }
  MimeNameBuffer buffer{part->name, 0};
  MimeText shown;
  mime_text_start(&shown, mime_charset_of(value, quote), MimeTextSink{mime_name_put, &buffer});
  for (std::uint16_t i = static_cast<std::uint16_t>(text + 1); i < length; ++i) {
    std::uint8_t b = value[i];
    if (b == '%' && i + 2 < length && mime_hex_value(value[i + 1]) >= 0 && mime_hex_value(value[i + 2]) >= 0) {
      b = static_cast<std::uint8_t>(mime_hex_value(value[i + 1]) * 16 + mime_hex_value(value[i + 2]));
      i = static_cast<std::uint16_t>(i + 2);
    }
    mime_text_byte(&shown, b == '\n' || b == '\r' ? ' ' : b);
  }
  mime_text_flush(&shown);
  part->name[buffer.length] = '\0';
}

}  // namespace

void mime_part_reset(MimePart* part) {
  const char plain[] = "text/plain";
  for (std::uint8_t i = 0; i < sizeof plain; ++i) part->type[i] = plain[i];
  part->charset = MIME_CS_RAW;
  part->encoding = MIME_ENC_PLAIN;
  part->attachment = false;
  part->name[0] = '\0';
  part->boundary_len = 0;
}

void mime_part_field(MimePart* part, const MimeFieldReader* f) {
  static std::uint8_t param[MIME_PARAM_MAX];
  std::uint16_t n = 0;
  bool extended = false;
  if (mime_field_is(f, "Content-Type")) {
    const MimeValue type = mime_first(f);
    if (type.length == 0) return;
    std::uint8_t i = 0;
    for (; i < type.length && i < MIME_TYPE_MAX; ++i) part->type[i] = static_cast<char>(mime_lower(type.at[i]));
    part->type[i] = '\0';
    if (mime_param(f, "charset", param, &n, &extended)) part->charset = mime_charset_of(param, n);
    if (mime_param(f, "boundary", param, &n, &extended) && n <= MIME_BOUNDARY_MAX) {
      for (std::uint16_t k = 0; k < n; ++k) part->boundary[k] = param[k];
      part->boundary_len = static_cast<std::uint8_t>(n);
    }
    // The type's name is the older place for a file name; the disposition's wins.
    if (part->name[0] == '\0' && mime_param(f, "name", param, &n, &extended)) mime_file_name(part, param, n, extended);
  } else if (mime_field_is(f, "Content-Disposition")) {
    const MimeValue kind = mime_first(f);
    part->attachment = mime_same(kind.at, kind.length, "attachment");
    if (mime_param(f, "filename", param, &n, &extended)) mime_file_name(part, param, n, extended);
  } else if (mime_field_is(f, "Content-Transfer-Encoding")) {
    const MimeValue kind = mime_first(f);
    if (mime_same(kind.at, kind.length, "quoted-printable"))
      part->encoding = MIME_ENC_QP;
    else if (mime_same(kind.at, kind.length, "base64"))
      part->encoding = MIME_ENC_BASE64;
    else
      part->encoding = MIME_ENC_PLAIN;  // 7bit, 8bit, binary, and any other: as it is
  }
}
