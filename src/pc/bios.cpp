// The BIOS services behind pc_int: video (0x10), keyboard (0x16) and time of day
// (0x1A), and the DOS services (0x21). Every other vector has no service on
// this machine.
#include "pc/bios_video.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/timer.h"

namespace {

void pc_bios_keyboard(PcRegs& regs) {
  std::uint16_t keystroke = 0;
  switch (pc_high(regs.ax)) {
    case 0x00:  // wait for a keystroke and take it
      while (!pc_kbd_pop(&keystroke)) pc_halt();
      regs.ax = keystroke;
      break;
    case 0x01:  // zero flag clear when a keystroke waits, which stays in the buffer
      if (pc_kbd_peek(&keystroke)) {
        regs.ax = keystroke;
        regs.flags = static_cast<std::uint16_t>(regs.flags & ~PC_FLAG_ZERO);
      } else {
        regs.flags = static_cast<std::uint16_t>(regs.flags | PC_FLAG_ZERO);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void pc_int(std::uint8_t vector, PcRegs& regs) {
  switch (vector) {
    case PC_INT_VIDEO: pc_bios_video(regs); break;
    case PC_INT_KEYBOARD: pc_bios_keyboard(regs); break;
    case PC_INT_TIME: pc_timer_bios_time(regs); break;
    case PC_INT_DOS: pc_dos_service(regs); break;
    default: break;  // no service installed: the registers come back unchanged
  }
}
