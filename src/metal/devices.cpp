// The BIOS's timer and keyboard interrupts: the time-of-day count and the
// keystroke buffer the BIOS services read.
#include "metal/cpu.h"
#include "metal/keys.h"
#include "metal/machine.h"
#include "pc/keyboard.h"
#include "pc/serial_chips.h"
#include "pc/timer.h"

namespace {
constexpr std::uint16_t METAL_KBD_DATA = 0x60;
constexpr std::uint16_t METAL_KBD_STATUS = 0x64;
constexpr std::uint8_t METAL_KBD_OUTPUT_FULL = 0x01;
constexpr std::uint8_t METAL_KBD_FROM_MOUSE = 0x20;  // the byte waiting is the PS/2 mouse's
MetalKeys metal_keys;
}  // namespace

// The count keeps rising across midnight (the system's clock never steps back).
void metal_timer_isr() {
  pc_timer_advance(1);
  metal_outb(PC_PIC_COMMAND, PC_PIC_EOI);
}

void metal_keyboard_isr() {
  const std::uint8_t status = metal_inb(METAL_KBD_STATUS);
  if (status & METAL_KBD_OUTPUT_FULL) {
    const std::uint8_t byte = metal_inb(METAL_KBD_DATA);
    std::uint16_t keystroke = 0;
    // A keystroke that finds the buffer full is lost, as with the BIOS.
    if (!(status & METAL_KBD_FROM_MOUSE) && metal_keys_take(metal_keys, byte, &keystroke)) pc_kbd_push(keystroke);
  }
  metal_outb(PC_PIC_COMMAND, PC_PIC_EOI);
}
