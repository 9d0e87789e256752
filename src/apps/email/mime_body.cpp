// The body, a byte at a time. Lines are watched for a boundary of any open
// multipart (an outer one closes the inner ones, as a broken message may
// need); a line is held only while it may still be one. The content between
// goes through its transfer encoding's decoder to the part's role.
#include "apps/email/mime_body.h"

namespace {

constexpr std::uint8_t MIME_LF = 0x0A;
constexpr std::uint8_t MIME_CR = 0x0D;
constexpr std::uint32_t MIME_KB = 1024;

// Decoder states of quoted-printable.
constexpr std::uint8_t MIME_QP_TEXT = 0;
constexpr std::uint8_t MIME_QP_EQUALS = 1;  // after '='
constexpr std::uint8_t MIME_QP_HEX = 2;     // after '=' and a hex digit, kept in decode_bits
constexpr std::uint8_t MIME_QP_SOFT = 3;    // after '=' and white space or CR: a soft line break

bool mime_starts(const char* text, const char* start) {
  for (; *start != '\0'; ++start, ++text)
    if (*text != *start) return false;
  return true;
}

int mime_hex(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

int mime_base64(std::uint8_t b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}

void mime_shown(void* context, const char* text, std::uint8_t length) {
  MimeBody* body = static_cast<MimeBody*>(context);
  if (length == 0) return;
  body->last_shown = text[length - 1];
  body->sink.text(body->sink.context, text, length);
}

void mime_say(MimeBody* body, const char* text) {
  std::uint8_t n = 0;
  while (text[n] != '\0') ++n;
  mime_shown(body, text, n);
}

void mime_say_number(MimeBody* body, std::uint32_t value) {
  char digits[10];
  std::uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  char out[10];
  for (std::uint8_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  mime_shown(body, out, n);
}

// "[attachment: report.pdf, application/pdf, 48 KB]" on a line of its own.
void mime_name_part(MimeBody* body) {
  if (body->last_shown != '\n' && body->last_shown != '\0') mime_say(body, "\n");
  mime_say(body, "[attachment: ");
  if (body->part.name[0] != '\0') {
    mime_say(body, body->part.name);
    mime_say(body, ", ");
  }
  mime_say(body, body->part.type);
  mime_say(body, ", ");
  const std::uint32_t size = body->part_size;
  if (size < MIME_KB) {
    mime_say_number(body, size);
    mime_say(body, size == 1 ? " byte]\n" : " bytes]\n");
  } else if (size < 10 * MIME_KB * MIME_KB) {
    mime_say_number(body, (size + MIME_KB / 2) / MIME_KB);
    mime_say(body, " KB]\n");
  } else {
    mime_say_number(body, (size + MIME_KB * MIME_KB / 2) / (MIME_KB * MIME_KB));
    mime_say(body, " MB]\n");
  }
}

// A decoded byte of the part's content.
void mime_content(MimeBody* body, std::uint8_t byte) {
  switch (body->role) {
    case MIME_ROLE_TEXT:
      mime_text_byte(&body->text, byte);
      return;
    case MIME_ROLE_HTML:
      body->sink.html(body->sink.context, &byte, 1);
      return;
    case MIME_ROLE_NAMED:
      if (body->part_size < 0xFFFFFFFFu) ++body->part_size;
      return;
    case MIME_ROLE_SKIP:
      return;
  }
}

void mime_qp_byte(MimeBody* body, std::uint8_t byte) {
  switch (body->decode_state) {
    case MIME_QP_TEXT:
      if (byte == '=')
        body->decode_state = MIME_QP_EQUALS;
      else
        mime_content(body, byte);
      return;
    case MIME_QP_EQUALS:
      if (mime_hex(byte) >= 0) {
        body->decode_bits = byte;
        body->decode_state = MIME_QP_HEX;
      } else if (byte == MIME_LF) {
        body->decode_state = MIME_QP_TEXT;  // "=" at a line's end joins it to the next
      } else if (byte == ' ' || byte == '\t' || byte == MIME_CR) {
        body->decode_state = MIME_QP_SOFT;
        body->decode_held = byte == MIME_CR ? 0 : 1;  // the blanks, if text follows after all
      } else {
        // A lone '=' is shown as it came.
        body->decode_state = MIME_QP_TEXT;
        mime_content(body, '=');
        mime_qp_byte(body, byte);
      }
      return;
    case MIME_QP_HEX:
      body->decode_state = MIME_QP_TEXT;
      if (mime_hex(byte) >= 0) {
        mime_content(body, static_cast<std::uint8_t>(mime_hex(static_cast<std::uint8_t>(body->decode_bits)) * 16 + mime_hex(byte)));
      } else {
        mime_content(body, '=');
        mime_content(body, static_cast<std::uint8_t>(body->decode_bits));
        mime_qp_byte(body, byte);
      }
      return;
    case MIME_QP_SOFT:
      if (byte == MIME_LF) {
        body->decode_state = MIME_QP_TEXT;
      } else if (byte == ' ' || byte == '\t') {
        if (body->decode_held < 0xFF) ++body->decode_held;
      } else if (byte != MIME_CR) {
        // White space after '=' and more text: the '=' and the blanks were text.
        body->decode_state = MIME_QP_TEXT;
        mime_content(body, '=');
        for (std::uint8_t i = 0; i < body->decode_held; ++i) mime_content(body, ' ');
        body->decode_held = 0;
        mime_qp_byte(body, byte);
      }
      return;
  }
}

// Base64 ignores what is not of its alphabet (line ends, spaces); '=' ends a
// group early, and a new group may follow, as concatenated parts have it.
void mime_base64_byte(MimeBody* body, std::uint8_t byte) {
  if (byte == '=') {
    if (body->decode_held >= 2) mime_content(body, static_cast<std::uint8_t>(body->decode_bits >> (body->decode_held * 6 - 8)));
    if (body->decode_held == 3) mime_content(body, static_cast<std::uint8_t>(body->decode_bits >> 2));
    body->decode_held = 0;
    body->decode_bits = 0;
    return;
  }
  const int v = mime_base64(byte);
  if (v < 0) return;
  body->decode_bits = (body->decode_bits << 6) | static_cast<std::uint32_t>(v);
  if (++body->decode_held < 4) return;
  mime_content(body, static_cast<std::uint8_t>(body->decode_bits >> 16));
  mime_content(body, static_cast<std::uint8_t>(body->decode_bits >> 8));
  mime_content(body, static_cast<std::uint8_t>(body->decode_bits));
  body->decode_held = 0;
  body->decode_bits = 0;
}

// A byte of the part's content as it came.
void mime_encoded(MimeBody* body, std::uint8_t byte) {
  if (body->role == MIME_ROLE_SKIP) return;
  switch (body->part.encoding) {
    case MIME_ENC_PLAIN:
      mime_content(body, byte);
      return;
    case MIME_ENC_QP:
      mime_qp_byte(body, byte);
      return;
    case MIME_ENC_BASE64:
      mime_base64_byte(body, byte);
      return;
  }
}

// The part's content has ended.
void mime_part_end(MimeBody* body) {
  // Base64 that ends without its padding still gives its whole bytes.
  if (body->part.encoding == MIME_ENC_BASE64 && body->decode_held >= 2) mime_base64_byte(body, '=');
  if (body->role == MIME_ROLE_TEXT) mime_text_flush(&body->text);
  if (body->role == MIME_ROLE_NAMED) mime_name_part(body);
  body->role = MIME_ROLE_SKIP;
}

// The part's header has ended: what its content is to become.
void mime_part_begin(MimeBody* body) {
  MimePart* part = &body->part;
  body->part_size = 0;
  body->decode_state = 0;
  body->decode_bits = 0;
  body->decode_held = 0;
  const std::uint8_t parent = static_cast<std::uint8_t>(body->depth - 1);
  const bool in_chosen = body->depth > 0 && body->alternative[parent] && body->chosen[parent];
  if (in_chosen) {
    body->role = MIME_ROLE_SKIP;  // another form of what was read
    return;
  }
  if (mime_starts(part->type, "multipart/") && part->boundary_len > 0 && body->depth < MIME_DEPTH_MAX) {
    const std::uint8_t level = body->depth++;
    for (std::uint8_t i = 0; i < part->boundary_len; ++i) body->boundary[level][i] = part->boundary[i];
    body->boundary_len[level] = part->boundary_len;
    body->alternative[level] = mime_starts(part->type, "multipart/alternative");
    body->chosen[level] = false;
    body->role = MIME_ROLE_SKIP;  // the preamble
    return;
  }
  const bool readable = !body->text_done && !part->attachment;
  if (readable && mime_starts(part->type, "text/plain") &&
      (part->type[10] == '\0' || part->type[10] == ' ')) {
    body->role = MIME_ROLE_TEXT;
    mime_text_start(&body->text, part->charset, MimeTextSink{mime_shown, body});
  } else if (readable && mime_starts(part->type, "text/html") && body->sink.html != nullptr) {
    body->role = MIME_ROLE_HTML;
    body->html_charset = part->charset;
  } else {
    body->role = MIME_ROLE_NAMED;
    return;
  }
  body->text_done = true;
  if (body->depth > 0) body->chosen[parent] = true;
}

// The held line is a boundary of an open multipart: its level, and whether
// it closes that multipart; -1 if it is none.
int mime_boundary_of(const MimeBody* body, bool* closing) {
  const std::uint8_t* line = body->hold;
  std::uint8_t n = body->hold_len;
  while (n > 0 && (line[n - 1] == MIME_CR || line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  if (n < 2 || line[0] != '-' || line[1] != '-') return -1;
  for (int level = body->depth - 1; level >= 0; --level) {
    const std::uint8_t length = body->boundary_len[level];
    if (n != length + 2 && n != length + 4) continue;
    bool same = true;
    for (std::uint8_t i = 0; i < length && same; ++i) same = line[2 + i] == body->boundary[level][i];
    if (!same) continue;
    if (n == length + 4 && (line[n - 2] != '-' || line[n - 1] != '-')) continue;
    *closing = n == length + 4;
    return level;
  }
  return -1;
}

// A byte of the body outside the headers, a line's held start released or not.
void mime_body_content(MimeBody* body, std::uint8_t byte) {
  if (body->phase == MIME_BODY_HEADER) {
    for (;;) {
      const MimeFieldStep step = mime_field_byte(&body->fields, byte);
      if (step == MIME_FIELD_MORE) return;
      if (step == MIME_FIELD_END) {
        mime_part_begin(body);
        body->phase = MIME_BODY_CONTENT;
        return;
      }
      mime_part_field(&body->part, &body->fields);  // READY: then the byte again
    }
  }
  mime_encoded(body, byte);
}

void mime_release(MimeBody* body) {
  body->holding = false;
  for (std::uint8_t i = 0; i < body->hold_len; ++i) mime_body_content(body, body->hold[i]);
  body->hold_len = 0;
}

// A held line ended: a boundary moves on to the next part, anything else is content.
void mime_line_end(MimeBody* body) {
  bool closing = false;
  const int level = mime_boundary_of(body, &closing);
  if (level < 0) {
    mime_release(body);
    mime_body_content(body, MIME_LF);
    return;
  }
  body->holding = false;
  body->hold_len = 0;
  if (body->phase == MIME_BODY_HEADER) body->role = MIME_ROLE_SKIP;  // a part with no end to its header
  mime_part_end(body);
  if (closing) {
    body->depth = static_cast<std::uint8_t>(level);  // the epilogue, passed over
    body->phase = MIME_BODY_CONTENT;
    return;
  }
  body->depth = static_cast<std::uint8_t>(level + 1);
  body->phase = MIME_BODY_HEADER;
  mime_field_reset(&body->fields);
  mime_part_reset(&body->part);
}

}  // namespace

void mime_body_start(MimeBody* body, MimeBodySink sink) {
  body->phase = MIME_BODY_HEADER;
  body->sink = sink;
  mime_field_reset(&body->fields);
  mime_part_reset(&body->part);
  body->role = MIME_ROLE_SKIP;
  body->depth = 0;
  body->text_done = false;
  body->html_charset = MIME_CS_RAW;
  body->part_size = 0;
  body->hold_len = 0;
  body->line_start = true;
  body->holding = false;
  body->decode_state = 0;
  body->decode_bits = 0;
  body->decode_held = 0;
  body->last_shown = '\0';
}

void mime_body_byte(MimeBody* body, std::uint8_t byte) {
  if (body->phase == MIME_BODY_ENDED) return;
  // Boundaries count only inside a multipart and only at a line's start.
  if (body->line_start && body->depth > 0 && byte == '-') body->holding = true;
  body->line_start = byte == MIME_LF;
  if (!body->holding) {
    mime_body_content(body, byte);
    return;
  }
  if (byte == MIME_LF) {
    mime_line_end(body);
    return;
  }
  if (body->hold_len < MIME_HOLD_MAX && (body->hold_len != 1 || byte == '-')) {
    body->hold[body->hold_len++] = byte;
    return;
  }
  // Too long for a boundary, or not "--": the line is content.
  mime_release(body);
  mime_body_content(body, byte);
}

void mime_body_end(MimeBody* body) {
  if (body->phase == MIME_BODY_ENDED) return;
  if (body->holding) mime_release(body);
  if (body->phase == MIME_BODY_HEADER) {
    if (mime_field_finish(&body->fields)) mime_part_field(&body->part, &body->fields);
    mime_part_begin(body);  // a header with no body: a part of nothing
  }
  mime_part_end(body);
  body->phase = MIME_BODY_ENDED;
}
