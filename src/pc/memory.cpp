#include "pc/memory.h"

namespace {
std::uint8_t pc_memory[PC_MEMORY_SIZE];
}

std::uint32_t pc_linear(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & (PC_MEMORY_SIZE - 1);
}

std::uint8_t pc_peekb(std::uint16_t segment, std::uint16_t offset) {
  return pc_memory[pc_linear(segment, offset)];
}

std::uint16_t pc_peekw(std::uint16_t segment, std::uint16_t offset) {
  // The high byte sits at offset + 1 of the same segment, wrapping inside it.
  const auto high = pc_peekb(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(pc_peekb(segment, offset) | (high << 8));
}

void pc_pokeb(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  pc_memory[pc_linear(segment, offset)] = value;
}

void pc_pokew(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  pc_pokeb(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  pc_pokeb(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

const std::uint8_t* pc_memory_view() { return pc_memory; }

void pc_memory_clear() {
  for (auto& byte : pc_memory) byte = 0;
}
