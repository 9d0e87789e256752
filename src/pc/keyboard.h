// The BIOS keystroke buffer: what the keyboard interrupt stores and the BIOS
// keyboard service hands out, scan code in the high byte, character code in the low.
#pragma once
#include <cstdint>

constexpr std::uint8_t PC_KBD_BUFFER_SIZE = 16;  // the BIOS keeps one slot free: 15 keys

// Stores a keystroke as the keyboard interrupt would; false when the buffer is full.
bool pc_kbd_push(std::uint16_t keystroke);
std::uint8_t pc_kbd_count();
void pc_kbd_clear();

// Used by the BIOS keyboard service.
bool pc_kbd_peek(std::uint16_t* keystroke);
bool pc_kbd_pop(std::uint16_t* keystroke);
