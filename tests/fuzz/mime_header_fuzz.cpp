// Feeds arbitrary bytes to the header's field reader, and every field to the
// decoders of header text, of senders and of parts, with rooms of several
// sizes. What they write is terminated inside its room and holds only what
// the screen shows (no controls).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/email/mime_body.h"
#include "apps/email/mime_header.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

void fuzz_shown(const char* out, std::uint16_t length, std::uint16_t size) {
  fuzz_check(length < size && out[length] == '\0' && std::strlen(out) == length);
  for (std::uint16_t i = 0; i < length; ++i) fuzz_check(static_cast<std::uint8_t>(out[i]) >= 0x20);
}

void fuzz_field(const MimeFieldReader* reader, MimeSummary* summary, MimePart* part) {
  fuzz_check(reader->value_len <= MIME_VALUE_MAX);
  static const std::uint16_t sizes[] = {1, 2, 6, MIME_SHOWN_MAX + 1, 400};
  char out[400];
  for (std::uint16_t size : sizes) {
    fuzz_shown(out, mime_header_text(reader->value, reader->value_len, out, size), size);
    fuzz_shown(out, mime_header_from(reader->value, reader->value_len, out, size), size);
  }
  mime_summary_field(summary, reader);
  mime_part_field(part, reader);
  fuzz_check(part->boundary_len <= MIME_BOUNDARY_MAX);
  fuzz_shown(part->name, static_cast<std::uint16_t>(std::strlen(part->name)), MIME_NAME_SHOWN + 1);
  fuzz_check(std::strlen(part->type) <= MIME_TYPE_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MimeFieldReader reader;
  mime_field_reset(&reader);
  MimeSummary summary;
  mime_summary_reset(&summary);
  MimePart part;
  mime_part_reset(&part);
  std::size_t i = 0;
  std::size_t steps = 0;
  while (i < size) {
    fuzz_check(++steps <= 2 * size + 2);  // a byte is asked for again at most once
    const MimeFieldStep step = mime_field_byte(&reader, data[i]);
    if (step == MIME_FIELD_READY) {
      fuzz_field(&reader, &summary, &part);
      continue;
    }
    ++i;
    if (step == MIME_FIELD_END) break;
  }
  if (mime_field_finish(&reader)) fuzz_field(&reader, &summary, &part);
  fuzz_shown(summary.from, static_cast<std::uint16_t>(std::strlen(summary.from)), sizeof summary.from);
  fuzz_shown(summary.subject, static_cast<std::uint16_t>(std::strlen(summary.subject)), sizeof summary.subject);
  return 0;
}
