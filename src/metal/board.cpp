// The real PC's power-on as the system needs it, and its halt.
#include "pc/board.h"

#include "metal/boot_line.h"
#include "metal/cpu.h"
#include "metal/machine.h"
#include "metal/rtc.h"
#include "pc/bios_data.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/memory.h"

namespace {

constexpr std::uint8_t METAL_MODE_MONO = 7;
constexpr std::uint8_t METAL_MODE_COLOUR = 3;
constexpr std::uint16_t METAL_COLUMNS = 80;
constexpr std::uint8_t METAL_CRTC_CURSOR_START = 0x0A;
constexpr std::uint8_t METAL_CRTC_CURSOR_END = 0x0B;

std::uint32_t metal_interrupts_seen;

void metal_console(const std::uint8_t* bytes, std::uint16_t count) {
  char text[2] = {0, 0};
  for (std::uint16_t i = 0; i < count; ++i) {
    text[0] = static_cast<char>(bytes[i]);
    metal_debug_write(text);
  }
}

// The text mode the loader left, as the BIOS would report it: a monochrome
// adapter stays one; anything else is the colour adapter's 80 x 25 mode 3,
// page 0, with a visible underline cursor (loaders often hide it).
void metal_video_setup() {
  const bool mono = pc_peekb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE) == METAL_MODE_MONO &&
                    pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO;
  const std::uint16_t port = mono ? PC_CRT_PORT_MONO : PC_CRT_PORT_COLOUR;
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE, mono ? METAL_MODE_MONO : METAL_MODE_COLOUR);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_COLUMNS, METAL_COLUMNS);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET, 0);
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE, 0);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CRT_PORT, port);
  metal_outb(port, METAL_CRTC_CURSOR_START);
  metal_outb(static_cast<std::uint16_t>(port + 1), 0x0D);
  metal_outb(port, METAL_CRTC_CURSOR_END);
  metal_outb(static_cast<std::uint16_t>(port + 1), 0x0E);
}

}  // namespace

// The system asks no options of the real PC: what it is told comes from the
// boot command line, read before power-on into the environment.
bool pc_boot(int, char**, int*) {
  pc_console_set_hook(metal_console);
  pc_dos_set_clock(metal_rtc_seconds(metal_rtc_read()), 0);
  pc_dos_env_clear();
  metal_boot_line_apply(metal_boot_line(), pc_dos_env_set);
  pc_dos_reset();
  metal_video_setup();
  metal_vectors_setup();
  metal_chips_setup();
  metal_interrupts_seen = metal_interrupts_taken();
  asm volatile("sti" : : : "memory");
  metal_debug_write("Pelorax on the PC\n");
  return true;
}

// Interrupts come by themselves on the real PC.
void pc_service_interrupts() {}

// As on the modelled PC, the halt waits only after a whole stretch without an
// interrupt since the last halt: one that came meanwhile may have left work the
// last pass did not reach, and a keystroke still in the buffer is work to do
// now. The look and the halt happen with interrupts off until the HLT itself,
// so an interrupt after the look wakes the halt instead of being slept through.
void pc_halt() {
  metal_interrupts_off();
  const std::uint32_t taken = metal_interrupts_taken();
  const bool news = taken != metal_interrupts_seen;
  metal_interrupts_seen = taken;
  std::uint16_t keystroke = 0;
  if (news || pc_kbd_peek(&keystroke)) {
    asm volatile("sti" : : : "memory");
    return;
  }
  metal_wait_for_interrupt();
}
