#include "pc/entropy.h"

namespace {
PcEntropySource pc_entropy_source;
// What the model's device claims to hold: a source of the host's never runs dry.
constexpr std::uint16_t PC_ENTROPY_HOST_BITS = 4096;
}  // namespace

void pc_entropy_attach(PcEntropySource source) { pc_entropy_source = source; }

std::uint16_t pc_entropy_bits() { return pc_entropy_source != nullptr ? PC_ENTROPY_HOST_BITS : 0; }

std::uint16_t pc_entropy_read(std::uint8_t* out, std::uint16_t size) {
  if (pc_entropy_source != nullptr && pc_entropy_source(out, size)) {
    return static_cast<std::uint16_t>(size > PC_ENTROPY_HOST_BITS / 8 ? PC_ENTROPY_HOST_BITS : size * 8);
  }
  for (std::uint16_t i = 0; i < size; ++i) out[i] = 0;
  return 0;
}
