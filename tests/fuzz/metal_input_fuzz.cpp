// What the real PC reads from outside at boot and while it runs: the keyboard
// controller's bytes, the loader's command line and the CMOS clock's
// registers, all from the fuzzer's input at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "metal/boot_line.h"
#include "metal/keys.h"
#include "metal/rtc.h"

namespace {
bool metal_fuzz_set(const char* name, const char* value) {
  // The names and values handed out are whole strings inside the word.
  return std::strlen(name) + std::strlen(value) < METAL_BOOT_WORD_SIZE;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MetalKeys keys;
  metal_keys_reset(keys);
  for (std::size_t i = 0; i < size; ++i) {
    std::uint16_t word = 0;
    if (metal_keys_take(keys, data[i], &word) && word == 0) __builtin_trap();  // every key gives a code
  }
  // The line as the loader leaves it, up to the size the machine keeps; not
  // always ended by a NUL within it.
  char line[METAL_BOOT_LINE_SIZE];
  const std::size_t length = size < sizeof line ? size : sizeof line;
  std::memcpy(line, data, length);
  if (length < sizeof line) line[length] = 0;
  metal_boot_line_apply(line, metal_fuzz_set);
  if (size >= sizeof(MetalRtcReading)) {
    MetalRtcReading reading;
    std::memcpy(&reading, data, sizeof reading);
    if (metal_rtc_seconds(reading) < 315532800) __builtin_trap();  // never before 1980
  }
  return 0;
}
