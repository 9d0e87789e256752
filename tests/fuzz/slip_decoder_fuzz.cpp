// The host's SLIP decoder, fed what a PC (or anything on the line) may send:
// every frame it hands out is 1 to HOST_SLIP_MTU bytes, and encoding it and
// decoding that again gives it back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>

#include "host/serial/slip_codec.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HostSlipDecoder decoder;
  static HostSlipDecoder again;
  static std::uint8_t frame[HOST_SLIP_MTU];
  decoder = HostSlipDecoder{};
  for (std::size_t i = 0; i < size; ++i) {
    if (!host_slip_take(decoder, data[i])) continue;
    fuzz_check(decoder.length >= 1 && decoder.length <= HOST_SLIP_MTU);
    const std::size_t length = decoder.length;
    std::memcpy(frame, decoder.frame, length);

    std::deque<std::uint8_t> line;
    host_slip_encode(frame, length, line);
    fuzz_check(line.size() <= 2 + 2 * length);  // two ENDs and every byte escaped at worst
    again = HostSlipDecoder{};
    int frames = 0;
    for (const std::uint8_t byte : line) {
      if (!host_slip_take(again, byte)) continue;
      ++frames;
      fuzz_check(again.length == length && std::memcmp(again.frame, frame, length) == 0);
    }
    fuzz_check(frames == 1);
  }
  return 0;
}
