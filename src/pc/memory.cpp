#include "pc/memory.h"

#include "pc/bios_data.h"

namespace {
std::uint8_t pc_memory[PC_MEMORY_SIZE];
std::uint32_t pc_display_change_count;

// The two text segments, each as far as an offset into it reaches.
constexpr std::uint32_t PC_VIDEO_FIRST = std::uint32_t{PC_VIDEO_SEGMENT_MONO} << 4;
constexpr std::uint32_t PC_VIDEO_END = (std::uint32_t{PC_VIDEO_SEGMENT_COLOUR} << 4) + 0x10000;
// From the video mode to the CRT controller's port, in linear addresses.
constexpr std::uint32_t PC_BDA_DISPLAY_FIRST = (std::uint32_t{PC_BDA_SEGMENT} << 4) + PC_BDA_VIDEO_MODE;
constexpr std::uint32_t PC_BDA_DISPLAY_END = (std::uint32_t{PC_BDA_SEGMENT} << 4) + PC_BDA_CRT_PORT + 2;

bool pc_shown(std::uint32_t linear) {
  return (linear >= PC_VIDEO_FIRST && linear < PC_VIDEO_END) ||
         (linear >= PC_BDA_DISPLAY_FIRST && linear < PC_BDA_DISPLAY_END);
}
}  // namespace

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
  const std::uint32_t linear = pc_linear(segment, offset);
  // The system sets the cursor on every pass; only a change counts.
  if (pc_memory[linear] != value && pc_shown(linear)) ++pc_display_change_count;
  pc_memory[linear] = value;
}

void pc_pokew(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  pc_pokeb(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  pc_pokeb(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

const std::uint8_t* pc_memory_view() { return pc_memory; }

std::uint32_t pc_display_changes() { return pc_display_change_count; }

void pc_memory_clear() {
  for (auto& byte : pc_memory) byte = 0;
  ++pc_display_change_count;
}
