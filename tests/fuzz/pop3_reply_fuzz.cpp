// Feeds arbitrary bytes to the POP3 reply reader as a server's replies, each
// expected with or without a body as the input's first byte says. A reply's
// text stays inside what was kept, a body hands on at most two bytes at a
// time, and what the body gives is what a plain line-by-line reading of the
// same bytes gives: its lines with their leading dot removed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/email/pop3_reply.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr std::size_t FUZZ_MAX = 1 << 16;
std::uint8_t fuzz_body[FUZZ_MAX];
std::uint8_t fuzz_expected[FUZZ_MAX];

// The body as a simple reading sees it, from data[0] to its end line: its
// length, or -1 if no end line comes.
long fuzz_reference(const std::uint8_t* data, std::size_t size, std::size_t* used) {
  std::size_t at = 0, n = 0;
  while (at < size) {
    std::size_t end = at;
    while (end < size && data[end] != '\n') ++end;
    if (end == size) {
      // No line end yet: the reader has given all but a held dot and CR.
      std::size_t from = at;
      if (from < end && data[from] == '.') ++from;
      if (from < end && from == at + 1 && data[from] == '\r' && from + 1 == end) ++from;
      std::memcpy(fuzz_expected + n, data + from, end - from);
      n += end - from;
      *used = size;
      return -static_cast<long>(n) - 1;
    }
    const std::size_t line = end + 1 - at;
    if (data[at] == '.' && (line == 2 || (line == 3 && data[at + 1] == '\r'))) {
      *used = end + 1;
      return static_cast<long>(n);
    }
    const std::size_t from = data[at] == '.' ? at + 1 : at;
    std::memcpy(fuzz_expected + n, data + from, end + 1 - from);
    n += end + 1 - from;
    at = end + 1;
  }
  *used = size;
  return -static_cast<long>(n) - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > FUZZ_MAX) return 0;
  const bool multi_line = (data[0] & 1) != 0;
  Pop3Reply reply;
  pop3_reply_expect(&reply, multi_line);
  std::size_t body_len = 0;
  bool in_body = false;
  bool ended = false;
  std::size_t body_start = 0;
  for (std::size_t i = 1; i < size && !ended; ++i) {
    const Pop3Step step = pop3_reply_byte(&reply, data[i]);
    switch (step) {
      case POP3_OK:
      case POP3_ERR:
      case POP3_BAD:
        fuzz_check(!in_body);
        fuzz_check(reply.text >= reply.line && reply.text + reply.text_len <= reply.line + sizeof reply.line);
        fuzz_check(reply.text_len <= POP3_TEXT_MAX);
        if (step == POP3_OK && multi_line) in_body = true, body_start = i + 1;
        if (!in_body) ended = true;
        break;
      case POP3_DATA:
        fuzz_check(in_body && reply.data_len >= 1 && reply.data_len <= 2);
        std::memcpy(fuzz_body + body_len, reply.data, reply.data_len);
        body_len += reply.data_len;
        break;
      case POP3_END:
        fuzz_check(in_body);
        ended = true;
        break;
      case POP3_MORE:
        break;
    }
  }
  if (in_body) {
    std::size_t used = 0;
    const long expected = fuzz_reference(data + body_start, size - body_start, &used);
    const std::size_t n = expected < 0 ? static_cast<std::size_t>(-expected - 1) : static_cast<std::size_t>(expected);
    fuzz_check(ended == (expected >= 0));
    fuzz_check(n == body_len && std::memcmp(fuzz_body, fuzz_expected, n) == 0);
  }
  return 0;
}
