// The resident service behind software interrupt 0x61. The system calls it at
// start-up and at every screen initialisation and uses none of its answers.
#include "pc/interrupts.h"
#include "screen/screen.h"

namespace {
constexpr std::uint8_t RESIDENT_VECTOR = 0x61;
constexpr std::uint16_t RESIDENT_FN_RESET = 0x0000;
constexpr std::uint16_t RESIDENT_FN_GET = 0x0E00;
constexpr std::uint16_t RESIDENT_FN_SET = 0x0E01;
}  // namespace

ResidentRegs resident_regs;

void resident_call() {
  // The caller's own registers are untouched: the block is the only thing the
  // service sees and the only thing it changes.
  PcRegs regs{};
  regs.ax = resident_regs.ax;
  regs.bx = resident_regs.bx;
  regs.cx = resident_regs.cx;
  regs.dx = resident_regs.dx;
  regs.si = resident_regs.si;
  regs.di = resident_regs.di;
  regs.es = resident_regs.es;
  regs.ds = resident_regs.ds;
  pc_int(RESIDENT_VECTOR, regs);
  resident_regs.si = regs.si;
  resident_regs.di = regs.di;
  resident_regs.ds = regs.ds;
  resident_regs.es = regs.es;
  resident_regs.ax = regs.ax;
  resident_regs.bx = regs.bx;
  resident_regs.cx = regs.cx;
  resident_regs.dx = regs.dx;
}

void resident_reset() {
  resident_regs.ax = RESIDENT_FN_RESET;
  resident_call();
}

std::uint8_t resident_get() {
  resident_regs.ax = RESIDENT_FN_GET;
  resident_call();
  return pc_low(resident_regs.dx);
}

std::uint8_t resident_set(std::uint8_t value) {
  resident_regs.ax = RESIDENT_FN_SET;
  // The byte goes in sign-extended to the whole of DX.
  resident_regs.dx = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(value)));
  resident_call();
  return pc_low(resident_regs.dx);
}
