// Feeds arbitrary bytes to the body reader as a message, ended anywhere. The
// text it shows holds only the screen's characters and line ends, an HTML
// part never gives more bytes than came, and the reader, once ended, gives
// nothing more.
#include <cstddef>
#include <cstdint>

#include "apps/email/mime_body.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

struct FuzzSeen {
  std::size_t text;
  std::size_t html;
  bool ended;
};

void fuzz_text(void* context, const char* text, std::uint8_t length) {
  FuzzSeen* seen = static_cast<FuzzSeen*>(context);
  fuzz_check(!seen->ended && length > 0 && length < CS_SUBSTITUTE_SIZE + 80);
  for (std::uint8_t i = 0; i < length; ++i) {
    const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
    fuzz_check(b == '\n' || b >= 0x20);
  }
  seen->text += length;
}

void fuzz_html(void* context, const std::uint8_t*, std::uint16_t length) {
  FuzzSeen* seen = static_cast<FuzzSeen*>(context);
  fuzz_check(!seen->ended);
  seen->html += length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MimeBody body;
  FuzzSeen seen{0, 0, false};
  mime_body_start(&body, MimeBodySink{fuzz_text, fuzz_html, &seen});
  for (std::size_t i = 0; i < size; ++i) mime_body_byte(&body, data[i]);
  mime_body_end(&body);
  fuzz_check(body.depth <= MIME_DEPTH_MAX);
  fuzz_check(seen.html <= size);
  seen.ended = true;
  mime_body_byte(&body, '\n');
  mime_body_end(&body);
  return 0;
}
