// The first megabyte as the system addresses it, segment and offset, over the
// flat 4 GiB segments: linear address segment x 16 + offset, reduced to 20
// bits as the 8086 would (the A20 wrap-around), so that the system reaches
// the same bytes it would in real mode.
#include "pc/memory.h"

#include <cstdint>

namespace {
// The address goes through an empty asm so that the compiler treats it as any
// pointer, not as an access to a fixed object it knows to be out of bounds.
volatile std::uint8_t* metal_byte(std::uint16_t segment, std::uint16_t offset) {
  std::uintptr_t linear = pc_linear(segment, offset);
  asm("" : "+r"(linear));
  return reinterpret_cast<volatile std::uint8_t*>(linear);
}
}  // namespace

std::uint32_t pc_linear(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & (PC_MEMORY_SIZE - 1);
}

std::uint8_t pc_peekb(std::uint16_t segment, std::uint16_t offset) { return *metal_byte(segment, offset); }

// A word at offset 0xFFFF wraps within its segment, as on the 8086.
std::uint16_t pc_peekw(std::uint16_t segment, std::uint16_t offset) {
  const std::uint8_t low = pc_peekb(segment, offset);
  const std::uint8_t high = pc_peekb(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(low | (high << 8));
}

void pc_pokeb(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) { *metal_byte(segment, offset) = value; }

void pc_pokew(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  pc_pokeb(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  pc_pokeb(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}
