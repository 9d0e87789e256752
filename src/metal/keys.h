// The keyboard controller's scan codes (set 1, as the 8042 hands them to the
// processor) turned into the BIOS's keystroke words: scan code in the high
// byte, character code in the low, as the BIOS keyboard service returns them
// (function 0x00: keys of the enhanced keyboard's grey block come as their
// keypad twins, with a character code of 0). Shift, Ctrl, Alt and Caps Lock
// are followed across bytes.
#pragma once
#include <cstdint>

struct MetalKeys {
  bool left_shift, right_shift, ctrl, alt, caps_lock, num_lock;
  bool extended;             // the last byte was the 0xE0 prefix
  std::uint8_t pause_bytes;  // bytes of the Pause key's 0xE1 sequence still to come
};

void metal_keys_reset(MetalKeys& keys);
// Takes one byte from the controller. True, with the word in *keystroke,
// when the byte completes a key press that the BIOS would store.
bool metal_keys_take(MetalKeys& keys, std::uint8_t byte, std::uint16_t* keystroke);
