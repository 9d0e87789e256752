// The body, a byte at a time. Lines are watched for a boundary of any open
// multipart (an outer one closes the inner ones, as a broken message may
// need); a line is held only while it may still be one. The content between
// goes through its transfer encoding's decoder to the part's role.
#include "apps/email/mime_body.h"

namespace {

constexpr std::uint8_t MIME_LF = 0x0A;
constexpr std::uint8_t MIME_CR = 0x0D;
constexpr std::uint32_t MIME_KB = 1024;

bool mime_starts(const char* text, const char* start) {
  for (; *start != '\0'; ++start, ++text)
    if (*text != *start) return false;
  return true;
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

// A decoded byte of the part's content, for the decoder.
void mime_decoded(void* context, std::uint8_t byte) { mime_content(static_cast<MimeBody*>(context), byte); }

// The part's content has ended.
void mime_part_end(MimeBody* body) {
  mime_decoder_end(&body->decoder);
  if (body->role == MIME_ROLE_TEXT) mime_text_flush(&body->text);
  if (body->role == MIME_ROLE_NAMED) mime_name_part(body);
  body->role = MIME_ROLE_SKIP;
}

// The part's header has ended: what its content is to become.
void mime_part_begin(MimeBody* body) {
  MimePart* part = &body->part;
  body->part_size = 0;
  mime_decoder_start(&body->decoder, part->encoding, mime_decoded, body);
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
  if (body->role != MIME_ROLE_SKIP) mime_decoder_byte(&body->decoder, byte);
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
  mime_decoder_start(&body->decoder, MIME_ENC_PLAIN, mime_decoded, body);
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
