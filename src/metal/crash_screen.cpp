// The report's way out on the real PC: video memory and the debug port.
#include "metal/crash.h"
#include "metal/machine.h"

namespace {
constexpr std::uintptr_t METAL_COLOUR_TEXT = 0xB8000;
constexpr std::uintptr_t METAL_MONO_TEXT = 0xB0000;
constexpr std::uintptr_t METAL_BIOS_VIDEO_MODE = 0x449;
constexpr std::uint8_t METAL_MONO_MODE = 7;
// The address through an empty asm, so that the compiler takes it as any
// pointer and not as an object of its own that it knows the size of.
template <typename T>
volatile T* crash_physical(std::uintptr_t address) {
  asm("" : "+r"(address));
  return reinterpret_cast<volatile T*>(address);
}

}  // namespace

void metal_crash_report(std::uint32_t vector, std::uint32_t error, std::uint32_t eip) {
  char rows[2 * METAL_CRASH_COLUMNS];
  metal_crash_text(vector, error, eip, rows);
  // Volatile: the stores must reach the adapter, and nothing here reads them back.
  const std::uint8_t mode = *crash_physical<std::uint8_t>(METAL_BIOS_VIDEO_MODE);
  auto* screen = crash_physical<std::uint16_t>(mode == METAL_MONO_MODE ? METAL_MONO_TEXT : METAL_COLOUR_TEXT);
  for (unsigned i = 0; i < sizeof rows; ++i) {
    screen[i] = static_cast<std::uint16_t>((METAL_CRASH_ATTRIBUTE << 8) | static_cast<std::uint8_t>(rows[i]));
  }
  char line[METAL_CRASH_COLUMNS + 2];
  unsigned length = METAL_CRASH_COLUMNS;
  while (length > 0 && rows[length - 1] == ' ') --length;
  for (unsigned i = 0; i < length; ++i) line[i] = rows[i];
  line[length] = '\n';
  line[length + 1] = 0;
  metal_debug_write(line);
}
