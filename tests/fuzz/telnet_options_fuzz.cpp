// The peer's bytes, in segments of any size, through the telnet client's
// option parser, with the answers it owes taken between segments into buffers
// of any size. What is kept is never more than what came; every answer is
// IAC WONT or IAC DONT and an option; each option is refused at most once per
// connection (answering repeats could loop); bytes without IAC pass unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/telnet/telnet_parts.h"

namespace {

constexpr std::uint8_t IAC = 255, DONT = 254, WONT = 252;
constexpr std::uint16_t MOST_ANSWERS = 3 * 256 * 2;

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telnet_options_reset();
  bool answered[2][256] = {};
  static std::uint8_t answers[MOST_ANSWERS];
  static char segment[256];
  std::size_t at = 0;
  while (at < size) {
    // A segment: its length, the room for answers after it, its bytes.
    const std::uint8_t length = data[at++];
    const std::uint8_t room_byte = at < size ? data[at++] : 0;
    const std::size_t n = length < size - at ? length : size - at;
    std::memcpy(segment, data + at, n);
    at += n;
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i) plain = plain && static_cast<std::uint8_t>(segment[i]) != IAC;

    const std::uint16_t kept = telnet_options_filter(segment, static_cast<std::uint16_t>(n));
    fuzz_check(kept <= n);
    if (plain && n > 0 && room_byte == 0xFF) {
      // A fresh connection: plain text is all data.
      telnet_options_reset();
      for (bool& a : answered[0]) a = false;
      for (bool& a : answered[1]) a = false;
      std::memcpy(segment, data + at - n, n);
      fuzz_check(telnet_options_filter(segment, static_cast<std::uint16_t>(n)) == n);
      fuzz_check(std::memcmp(segment, data + at - n, n) == 0);
    }

    const std::uint16_t room = static_cast<std::uint16_t>(room_byte * 3 % (MOST_ANSWERS + 1));
    const std::uint16_t written = telnet_options_take(answers, room);
    fuzz_check(written <= room && written % 3 == 0);
    for (std::uint16_t i = 0; i < written; i += 3) {
      fuzz_check(answers[i] == IAC && (answers[i + 1] == WONT || answers[i + 1] == DONT));
      bool& once = answered[answers[i + 1] == WONT ? 0 : 1][answers[i + 2]];
      fuzz_check(!once);
      once = true;
    }
  }
  return 0;
}
