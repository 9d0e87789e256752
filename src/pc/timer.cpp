#include "pc/timer.h"

#include "pc/interrupts.h"

namespace {
std::uint32_t pc_ticks;
}

std::uint32_t pc_timer_ticks() { return pc_ticks; }

// The count runs from power-on and never wraps at midnight. The count is read
// in one aligned load, which the timer interrupt cannot split.
void pc_timer_bios_time(PcRegs& regs) {
  if (pc_high(regs.ax) != 0x00) return;
  const std::uint32_t ticks = pc_timer_ticks();
  regs.cx = static_cast<std::uint16_t>(ticks >> 16);
  regs.dx = static_cast<std::uint16_t>(ticks & 0xFFFF);
  regs.ax = static_cast<std::uint16_t>(regs.ax & 0xFF00);
}

void pc_timer_set(std::uint32_t ticks) {
  if (ticks > pc_ticks) pc_ticks = ticks;
}

void pc_timer_advance(std::uint32_t ticks) { pc_ticks += ticks; }

void pc_timer_reset() { pc_ticks = 0; }

std::uint32_t pc_timer_ticks_in(std::uint64_t nanoseconds) {
  // Whole seconds and the rest apart, so that no product outgrows 64 bits;
  // floor(x / d) equals floor(floor(x) / d) for the whole divisor d.
  constexpr std::uint64_t ns_per_s = 1000000000;
  const std::uint64_t seconds = nanoseconds / ns_per_s;
  const std::uint64_t rest = nanoseconds % ns_per_s;
  const std::uint64_t scaled = seconds * PC_TIMER_HZ_NUM + rest * PC_TIMER_HZ_NUM / ns_per_s;
  return static_cast<std::uint32_t>(scaled / PC_TIMER_HZ_DEN);
}

std::uint64_t pc_timer_tick_start(std::uint32_t ticks) {
  constexpr std::uint64_t ns_per_s = 1000000000;
  const std::uint64_t scaled = std::uint64_t{ticks} * PC_TIMER_HZ_DEN;
  const std::uint64_t seconds = scaled / PC_TIMER_HZ_NUM;
  const std::uint64_t rest = scaled % PC_TIMER_HZ_NUM;
  return seconds * ns_per_s + (rest * ns_per_s + PC_TIMER_HZ_NUM - 1) / PC_TIMER_HZ_NUM;
}
