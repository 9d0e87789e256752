// The BIOS services the system raises, served natively (protected mode has no
// BIOS to call): video 0x0F and 0x02 over the BIOS data area and the CRT
// controller, keyboard 0x00 and 0x01 over the keystroke buffer the keyboard
// interrupt fills, time of day 0x00 from the timer interrupt's count, and DOS.
// Every other vector, the resident service 0x61 among them, has nothing behind
// it and returns the registers as they were, as on a PC without it.
#include "metal/cpu.h"
#include "pc/bios_data.h"
#include "pc/bios_video.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/timer.h"

namespace {

constexpr std::uint8_t METAL_CRTC_CURSOR_HIGH = 0x0E;
constexpr std::uint8_t METAL_CRTC_CURSOR_LOW = 0x0F;

void metal_crtc_write(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  metal_outb(port, index);
  metal_outb(static_cast<std::uint16_t>(port + 1), value);
}

// The CRT controller shows the active page's cursor at `position` (row << 8 |
// column); a row below the screen hides it.
void metal_crtc_cursor(std::uint16_t position) {
  const std::uint16_t columns = pc_peekw(PC_BDA_SEGMENT, PC_BDA_COLUMNS);
  const std::uint16_t start = static_cast<std::uint16_t>(pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET) / 2);
  const auto cell = static_cast<std::uint16_t>(start + pc_high(position) * columns + pc_low(position));
  const std::uint16_t port = pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT);
  metal_crtc_write(port, METAL_CRTC_CURSOR_HIGH, static_cast<std::uint8_t>(cell >> 8));
  metal_crtc_write(port, METAL_CRTC_CURSOR_LOW, static_cast<std::uint8_t>(cell & 0xFF));
}

// The keyboard interrupt adds to the buffer at any moment: each look at it is
// made with interrupts off.
bool metal_kbd_take(std::uint16_t* keystroke, bool remove) {
  const bool were_on = metal_interrupts_off();
  const bool got = remove ? pc_kbd_pop(keystroke) : pc_kbd_peek(keystroke);
  metal_interrupts_restore(were_on);
  return got;
}

void metal_bios_keyboard(PcRegs& regs) {
  std::uint16_t keystroke = 0;
  switch (pc_high(regs.ax)) {
    case 0x00:  // wait for a keystroke and take it
      while (!metal_kbd_take(&keystroke, true)) pc_halt();
      regs.ax = keystroke;
      break;
    case 0x01:  // zero flag clear when a keystroke waits, which stays in the buffer
      if (metal_kbd_take(&keystroke, false)) {
        regs.ax = keystroke;
        regs.flags = static_cast<std::uint16_t>(regs.flags & ~PC_FLAG_ZERO);
      } else {
        regs.flags = static_cast<std::uint16_t>(regs.flags | PC_FLAG_ZERO);
      }
      break;
    default: break;
  }
}

}  // namespace

void pc_int(std::uint8_t vector, PcRegs& regs) {
  switch (vector) {
    case PC_INT_VIDEO:
      if (pc_bios_video(regs)) metal_crtc_cursor(regs.dx);
      break;
    case PC_INT_KEYBOARD: metal_bios_keyboard(regs); break;
    case PC_INT_TIME: pc_timer_bios_time(regs); break;
    case PC_INT_DOS: {
      // DOS runs its services with interrupts off where they touch what an
      // interrupt reads (the vectors, the clock).
      const bool were_on = metal_interrupts_off();
      pc_dos_service(regs);
      metal_interrupts_restore(were_on);
      break;
    }
    default: break;
  }
}
