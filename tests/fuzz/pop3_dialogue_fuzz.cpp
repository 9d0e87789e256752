// Feeds arbitrary bytes to the POP3 dialogue as a server's side, cut into
// segments wherever the input says, with the connection secure from the start
// or not and the handshake after STLS securing it or not. The client never
// sends USER or PASS on a connection that is not secure, every command is one
// line, and once the dialogue has finished nothing changes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/email/pop3.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

struct FuzzLink {
  bool secure;
};

bool fuzz_secure(void* context) { return static_cast<FuzzLink*>(context)->secure; }
void fuzz_text(void*, const char* text, std::uint8_t length) {
  for (std::uint8_t i = 0; i < length; ++i) fuzz_check(text[i] == '\n' || static_cast<std::uint8_t>(text[i]) >= 0x20);
}
void fuzz_html(void*, const std::uint8_t*, std::uint16_t) {}

Pop3Dialogue fuzz_dialogue;

void fuzz_take_command(Pop3Dialogue* d, const FuzzLink* link) {
  const char* text = nullptr;
  const std::uint8_t n = pop3_command(d, &text);
  if (n == 0) return;
  fuzz_check(n >= 6 && n <= POP3_COMMAND_MAX && text[n - 2] == '\r' && text[n - 1] == '\n');
  for (std::uint8_t i = 0; i + 2 < n; ++i) fuzz_check(text[i] != '\r' && text[i] != '\n');
  if (std::memcmp(text, "USER", 4) == 0 || std::memcmp(text, "PASS", 4) == 0) fuzz_check(link->secure);
  pop3_sent(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzLink link{(data[0] & 1) != 0};
  const bool handshake_secures = (data[0] & 2) != 0;
  const Pop3Job job = static_cast<Pop3Job>((data[0] >> 2) % 3);
  const Pop3Setup setup{"ann", "s3cret", fuzz_secure, &link, MimeBodySink{fuzz_text, fuzz_html, nullptr}};
  Pop3Dialogue* d = &fuzz_dialogue;
  fuzz_check(pop3_begin(d, &setup, job, 3));
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t control = data[at++];
    std::size_t length = static_cast<std::size_t>(control & 0x3F) + 1;
    if (length > size - at) length = size - at;
    const bool finished = d->stage == POP3_AT_FINISHED;
    const Pop3Outcome outcome = d->outcome;
    pop3_receive(d, data + at, static_cast<std::uint16_t>(length));
    at += length;
    if (d->stage == POP3_AT_TLS && (control & 0x40) != 0) {
      link.secure = handshake_secures;
      pop3_secured(d);
    }
    if (finished) fuzz_check(d->stage == POP3_AT_FINISHED && d->outcome == outcome);
    fuzz_check(d->listed <= POP3_LIST_MAX);
    fuzz_take_command(d, &link);
    if ((control & 0x80) != 0) pop3_closed(d);
  }
  pop3_closed(d);
  fuzz_check(d->stage == POP3_AT_FINISHED && d->outcome != POP3_OUTCOME_PENDING);
  const char* status = pop3_status(d);
  fuzz_check(status[0] != '\0' && std::strlen(status) < POP3_STATUS_MAX);
  return 0;
}
