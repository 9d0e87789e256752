// What a processor exception leaves on the screen: the machine stops, and a
// real PC has no debug port to say why, so the text goes into video memory.
#pragma once
#include <cstdint>

constexpr std::uint8_t METAL_CRASH_COLUMNS = 80;
constexpr std::uint8_t METAL_CRASH_ATTRIBUTE = 0x4F;  // bright white on red: plain on a mono screen too

// The report's two rows, each METAL_CRASH_COLUMNS characters padded with
// spaces: "Pelorax stopped: exception 0x0d (general protection) at 0x00101234
// error 0x00000000", then what to do. `rows` takes 2 * METAL_CRASH_COLUMNS.
void metal_crash_text(std::uint32_t vector, std::uint32_t error, std::uint32_t eip, char* rows);

// The report on the screen's top two rows (the colour text page at 0xB8000,
// or the monochrome one at 0xB0000 when the BIOS set mode 7) and on port 0xE9.
void metal_crash_report(std::uint32_t vector, std::uint32_t error, std::uint32_t eip);
