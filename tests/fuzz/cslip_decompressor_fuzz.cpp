// The header decompressor, fed what the line may bring: frames of any bytes,
// a lost frame now and then. A restored datagram fits the room given, and
// one restored from compressed headers says its own length and carries a
// correct IP header checksum; nothing is read or written outside the buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/checksum.h"
#include "net/link/cslip.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CslipDecompressor d;
  static std::uint8_t frame[0x7F * 5];
  static std::uint8_t out[600];
  cslip_decompressor_init(d);
  std::size_t i = 0;
  while (i < size) {
    // Each frame: a length byte (its top bit: a frame was lost before it),
    // then that many bytes of the input.
    const std::uint8_t head = data[i++];
    if ((head & 0x80) != 0) cslip_toss(d);
    std::size_t length = static_cast<std::size_t>(head & 0x7F) * 5;
    if (length > size - i) length = size - i;
    std::memcpy(frame, data + i, length);
    i += length;
    const std::uint16_t room = static_cast<std::uint16_t>(40 + (head & 0x7F) * 4);
    const std::uint16_t n = cslip_uncompress(d, frame, static_cast<std::uint16_t>(length), out, room);
    fuzz_check(n <= room);
    if (n != 0 && length != 0 && (frame[0] & 0x80) != 0) {
      fuzz_check(n >= 40);
      fuzz_check(((out[2] << 8) | out[3]) == n);
      fuzz_check(net_chksum(out, 20) == 0xFFFF);
    }
  }
  return 0;
}
