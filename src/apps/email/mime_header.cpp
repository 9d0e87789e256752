// The header's fields, a byte at a time. A field is known to be whole only
// when the next line does not begin with white space (which folds it), so
// the reader hands a field on at the first byte of the line after it and
// asks for that byte again.
#include "apps/email/mime_header.h"

namespace {

constexpr std::uint8_t MIME_LF = 0x0A;
constexpr std::uint8_t MIME_CR = 0x0D;

bool mime_is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }

char mime_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void mime_field_begin(MimeFieldReader* r, std::uint8_t byte) {
  r->name_len = 0;
  r->value_len = 0;
  r->cut = false;
  r->phase = MIME_PHASE_NAME;
  r->name[r->name_len++] = static_cast<char>(byte);
}

void mime_value_byte(MimeFieldReader* r, std::uint8_t byte) {
  if (byte == MIME_CR) return;  // the line ends at its LF; a CR inside a value is no text
  if (r->value_len == 0 && mime_is_blank(byte)) return;
  if (r->value_len < MIME_VALUE_MAX)
    r->value[r->value_len++] = byte;
  else
    r->cut = true;
}

}  // namespace

void mime_field_reset(MimeFieldReader* reader) {
  reader->phase = MIME_PHASE_START;
  reader->pending = false;
  reader->name_len = 0;
  reader->value_len = 0;
  reader->cut = false;
}

MimeFieldStep mime_field_byte(MimeFieldReader* r, std::uint8_t byte) {
  switch (r->phase) {
    case MIME_PHASE_START:
      if (mime_is_blank(byte)) {
        // A folded line goes on with the field before it; one with no field
        // before it is passed over.
        r->phase = r->pending ? MIME_PHASE_VALUE : MIME_PHASE_SKIP;
        r->pending = false;
        if (r->phase == MIME_PHASE_VALUE) mime_value_byte(r, byte);
        return MIME_FIELD_MORE;
      }
      if (r->pending) {
        r->pending = false;
        return MIME_FIELD_READY;
      }
      if (byte == MIME_LF) {
        r->phase = MIME_PHASE_ENDED;
        return MIME_FIELD_END;
      }
      if (byte == MIME_CR) {
        r->phase = MIME_PHASE_EMPTY_CR;
        return MIME_FIELD_MORE;
      }
      mime_field_begin(r, byte);
      return MIME_FIELD_MORE;
    case MIME_PHASE_NAME:
      if (byte == ':') {
        while (r->name_len > 0 && r->name_len <= MIME_NAME_MAX && mime_is_blank(r->name[r->name_len - 1])) --r->name_len;
        r->phase = MIME_PHASE_VALUE;
      } else if (byte == MIME_LF) {
        r->phase = MIME_PHASE_START;  // a line with no colon is no field
      } else if (r->name_len < MIME_NAME_MAX) {
        r->name[r->name_len++] = static_cast<char>(byte);
      } else {
        r->name_len = MIME_NAME_MAX + 1;
      }
      return MIME_FIELD_MORE;
    case MIME_PHASE_VALUE:
      if (byte == MIME_LF) {
        r->phase = MIME_PHASE_START;
        r->pending = true;
      } else {
        mime_value_byte(r, byte);
      }
      return MIME_FIELD_MORE;
    case MIME_PHASE_SKIP:
      if (byte == MIME_LF) r->phase = MIME_PHASE_START;
      return MIME_FIELD_MORE;
    case MIME_PHASE_EMPTY_CR:
      if (byte == MIME_LF) {
        r->phase = MIME_PHASE_ENDED;
        return MIME_FIELD_END;
      }
      r->phase = MIME_PHASE_SKIP;  // a CR and more: no field, and not the end
      return mime_field_byte(r, byte);
    case MIME_PHASE_ENDED:
      return MIME_FIELD_END;
  }
  return MIME_FIELD_MORE;
}

bool mime_field_finish(MimeFieldReader* reader) {
  const bool whole = reader->pending || reader->phase == MIME_PHASE_VALUE;
  reader->pending = false;
  reader->phase = MIME_PHASE_ENDED;
  return whole;
}

bool mime_field_is(const MimeFieldReader* reader, const char* name) {
  if (reader->name_len > MIME_NAME_MAX) return false;
  std::uint8_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i >= reader->name_len || mime_lower(reader->name[i]) != mime_lower(name[i])) return false;
  return i == reader->name_len;
}

void mime_summary_reset(MimeSummary* summary) {
  summary->from[0] = '\0';
  summary->subject[0] = '\0';
}

void mime_summary_field(MimeSummary* summary, const MimeFieldReader* reader) {
  if (mime_field_is(reader, "From"))
    mime_header_from(reader->value, reader->value_len, summary->from, sizeof summary->from);
  else if (mime_field_is(reader, "Subject"))
    mime_header_text(reader->value, reader->value_len, summary->subject, sizeof summary->subject);
}
