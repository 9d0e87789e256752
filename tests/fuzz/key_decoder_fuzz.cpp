// Terminal key events at any times through the key decoder: no more
// keystrokes per event than the record holds, never a keystroke 0, Escape's
// wait kept and ended only as the time says (a sequence under way never moves
// its deadline), and no Escape lost (an Escape that waits is given out by its
// deadline, or ends in a key's sequence).
#include <curses.h>

#include <cstddef>
#include <cstdint>

#include "host/key_decoder.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_keys(const HostKeystrokes& keys) {
  fuzz_check(keys.count >= 0 && keys.count <= HOST_KEYSTROKES_MAX);
  for (int i = 0; i < keys.count; ++i) fuzz_check(keys.keys[i] != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host_keys_reset();
  std::uint64_t now = 1'000'000'000;
  // Each event: a kind byte, two code bytes, a time step byte.
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const std::uint8_t kind = data[at];
    std::uint32_t code = static_cast<std::uint32_t>(data[at + 1] | data[at + 2] << 8);
    const bool function_key = (kind & 1) != 0;
    if (function_key) code = static_cast<std::uint32_t>(KEY_MIN + code % (KEY_MAX - KEY_MIN + 1));
    else if (kind & 2) code &= 0x7F;  // mostly ASCII, Escape, digits and sequence bytes often
    else if (kind & 4) code = (kind & 8) ? 0x1B : static_cast<std::uint32_t>("0123456789[O;~HF"[code % 16]);
    now += static_cast<std::uint64_t>(data[at + 3]) * 10'000'000;  // up to 2.55 s

    std::uint64_t deadline = 0;
    const bool waiting = host_keys_deadline(&deadline);
    if (kind & 0x80) {
      const HostKeystrokes expired = host_keys_expire(now);
      check_keys(expired);
      if (!waiting || now < deadline) fuzz_check(expired.count == 0);
      if (waiting && now >= deadline) fuzz_check(expired.count >= 1 && !host_keys_deadline(&deadline));
      continue;
    }
    const HostKeystrokes keys = host_keys_feed(HostKeyEvent{function_key, code}, now);
    check_keys(keys);
    std::uint64_t after = 0;
    const bool still = host_keys_deadline(&after);
    // A wait that goes on is the same wait, unless a new Escape began one.
    if (waiting && still && !(!function_key && code == 0x1B)) fuzz_check(after == deadline);
    // A wait that ended late gave out at least its Escape.
    if (waiting && now >= deadline && !still) fuzz_check(keys.count >= 1);

  }
  return 0;
}
