// Software interrupts: the BIOS services the system calls, raised with a
// register block as the 8086 would hold it.
#pragma once
#include <cstdint>

constexpr std::uint16_t PC_FLAG_CARRY = 0x0001;
constexpr std::uint16_t PC_FLAG_ZERO = 0x0040;

struct PcRegs {
  std::uint16_t ax, bx, cx, dx, si, di, ds, es;
  std::uint16_t flags;
};

constexpr std::uint8_t pc_high(std::uint16_t reg) { return static_cast<std::uint8_t>(reg >> 8); }
constexpr std::uint8_t pc_low(std::uint16_t reg) { return static_cast<std::uint8_t>(reg & 0xFF); }
constexpr std::uint16_t pc_word(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

constexpr std::uint8_t PC_INT_VIDEO = 0x10;
constexpr std::uint8_t PC_INT_KEYBOARD = 0x16;
constexpr std::uint8_t PC_INT_TIME = 0x1A;

// Raises software interrupt `vector`. A vector with no service behind it returns
// with every register as it was, which is what callers of an absent resident
// service see on the PC.
void pc_int(std::uint8_t vector, PcRegs& regs);
