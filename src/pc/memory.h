// The PC's real-mode memory as the system sees it: one megabyte addressed by
// segment and offset. Every access wraps like the 8086 does (the offset within
// its 64 KiB, the linear address within 20 bits), so no address a caller can
// form reaches outside the machine.
#pragma once
#include <cstdint>

constexpr std::uint32_t PC_MEMORY_SIZE = 0x100000;

std::uint8_t pc_peekb(std::uint16_t segment, std::uint16_t offset);
std::uint16_t pc_peekw(std::uint16_t segment, std::uint16_t offset);
void pc_pokeb(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void pc_pokew(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// Linear address of segment:offset, reduced to 20 bits.
std::uint32_t pc_linear(std::uint16_t segment, std::uint16_t offset);

// The whole memory, for the host's display adapter and for tests that look at it.
const std::uint8_t* pc_memory_view();

// Counts (wrapping) the writes that change what the display adapter shows:
// the text segments at 0xB000 and 0xB800 and the BIOS data area's display
// fields (mode, page, cursor, CRT port). The host draws the screen only after
// it moved.
std::uint32_t pc_display_changes();

// Power-on state: every byte zero.
void pc_memory_clear();
