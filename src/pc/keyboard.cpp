/*
 * Keeps keystrokes in a ring, first in, first out, between a head and a tail index; equal indices
 * mean empty, so a push that would make them meet is refused.
 */
#include "pc/keyboard.h"

namespace {
std::uint16_t pc_kbd_ring[PC_KBD_BUFFER_SIZE];
std::uint8_t pc_kbd_head;  // oldest keystroke
std::uint8_t pc_kbd_tail;  // next free slot
}

std::uint8_t pc_kbd_count() {
  // Adding the size first keeps a wrapped difference from going negative: head 14, tail 2 gives (2
  // + 16 - 14) % 16 = 4.
  return static_cast<std::uint8_t>((pc_kbd_tail + PC_KBD_BUFFER_SIZE - pc_kbd_head) % PC_KBD_BUFFER_SIZE);
}

bool pc_kbd_push(std::uint16_t keystroke) {
  const auto next = static_cast<std::uint8_t>((pc_kbd_tail + 1) % PC_KBD_BUFFER_SIZE);
  if (next == pc_kbd_head) return false;
  pc_kbd_ring[pc_kbd_tail] = keystroke;
  pc_kbd_tail = next;
  return true;
}

bool pc_kbd_peek(std::uint16_t* keystroke) {
  if (pc_kbd_head == pc_kbd_tail) return false;
  *keystroke = pc_kbd_ring[pc_kbd_head];
  return true;
}

bool pc_kbd_pop(std::uint16_t* keystroke) {
  if (!pc_kbd_peek(keystroke)) return false;
  pc_kbd_head = static_cast<std::uint8_t>((pc_kbd_head + 1) % PC_KBD_BUFFER_SIZE);
  return true;
}

void pc_kbd_clear() { pc_kbd_head = pc_kbd_tail = 0; }
