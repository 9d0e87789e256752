#include "metal/keys.h"

namespace {

constexpr std::uint8_t METAL_KEY_RELEASE = 0x80;
constexpr std::uint8_t METAL_KEY_EXTENDED = 0xE0;
constexpr std::uint8_t METAL_KEY_PAUSE = 0xE1;
constexpr std::uint8_t METAL_PAUSE_LENGTH = 5;  // bytes after 0xE1

constexpr std::uint8_t METAL_SC_CTRL = 0x1D;
constexpr std::uint8_t METAL_SC_LEFT_SHIFT = 0x2A;
constexpr std::uint8_t METAL_SC_RIGHT_SHIFT = 0x36;
constexpr std::uint8_t METAL_SC_ALT = 0x38;
constexpr std::uint8_t METAL_SC_CAPS_LOCK = 0x3A;
constexpr std::uint8_t METAL_SC_F1 = 0x3B;
constexpr std::uint8_t METAL_SC_F10 = 0x44;
constexpr std::uint8_t METAL_SC_NUM_LOCK = 0x45;
constexpr std::uint8_t METAL_SC_KEYPAD_FIRST = 0x47;
constexpr std::uint8_t METAL_SC_KEYPAD_LAST = 0x53;
constexpr std::uint8_t METAL_SC_F11 = 0x57;
constexpr std::uint8_t METAL_SC_F12 = 0x58;
constexpr std::uint8_t METAL_SC_ENTER = 0x1C;
constexpr std::uint8_t METAL_SC_KEYPAD_SLASH = 0x35;
constexpr std::uint8_t METAL_SC_TAB = 0x0F;

// Characters of the main block by scan code 0x00 to 0x39, without and with Shift.
constexpr char METAL_PLAIN[] =
    "\0\x1b" "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char METAL_SHIFTED[] =
    "\0\x1b" "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
constexpr std::uint8_t METAL_MAIN_KEYS = sizeof METAL_PLAIN - 1;
static_assert(sizeof METAL_PLAIN == sizeof METAL_SHIFTED && METAL_MAIN_KEYS == 0x3A);

// The keypad 0x47 to 0x53 with Num Lock on (and no Shift): its digits.
constexpr char METAL_KEYPAD_DIGITS[] = "789-456+1230.";
// Ctrl with the grey keys and keypad 0x47 to 0x53: the BIOS's own scan codes
// (0: the key gives nothing with Ctrl).
constexpr std::uint8_t METAL_KEYPAD_CTRL[] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74,
                                              0x90, 0x75, 0x91, 0x76, 0x92, 0x93};

constexpr std::uint16_t metal_word(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>((scan << 8) | character);
}

bool metal_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool metal_shift(const MetalKeys& keys) { return keys.left_shift || keys.right_shift; }

// Function keys: F1 to F10 at 0x3B to 0x44 move to 0x54, 0x5E, 0x68 with
// Shift, Ctrl, Alt; F11 and F12 are 0x85 and 0x86, then +2, +4, +6.
std::uint16_t metal_function_key(const MetalKeys& keys, std::uint8_t scan) {
  if (scan >= METAL_SC_F1 && scan <= METAL_SC_F10) {
    const std::uint8_t index = static_cast<std::uint8_t>(scan - METAL_SC_F1);
    if (keys.alt) return metal_word(static_cast<std::uint8_t>(0x68 + index), 0);
    if (keys.ctrl) return metal_word(static_cast<std::uint8_t>(0x5E + index), 0);
    if (metal_shift(keys)) return metal_word(static_cast<std::uint8_t>(0x54 + index), 0);
    return metal_word(scan, 0);
  }
  const std::uint8_t base = scan == METAL_SC_F11 ? 0x85 : 0x86;
  std::uint8_t shift = 0;
  if (keys.alt) shift = 6;
  else if (keys.ctrl) shift = 4;
  else if (metal_shift(keys)) shift = 2;
  return metal_word(static_cast<std::uint8_t>(base + shift), 0);
}

// The keypad and, when `grey`, the enhanced keyboard's separate cursor block.
bool metal_keypad_key(const MetalKeys& keys, std::uint8_t scan, bool grey, std::uint16_t* keystroke) {
  const std::uint8_t index = static_cast<std::uint8_t>(scan - METAL_SC_KEYPAD_FIRST);
  const char digit = METAL_KEYPAD_DIGITS[index];
  if (keys.alt) return false;
  if (keys.ctrl) {
    if (METAL_KEYPAD_CTRL[index] == 0) return false;
    *keystroke = metal_word(METAL_KEYPAD_CTRL[index], 0);
    return true;
  }
  // '-' and '+' type themselves either way; digits only with Num Lock (Shift
  // turns it round for the moment).
  if (digit == '-' || digit == '+') {
    *keystroke = metal_word(scan, static_cast<std::uint8_t>(digit));
    return true;
  }
  if (!grey && keys.num_lock != metal_shift(keys)) {
    *keystroke = metal_word(scan, static_cast<std::uint8_t>(digit));
    return true;
  }
  if (scan == 0x4C) return false;  // the keypad's middle key moves nothing
  *keystroke = metal_word(scan, 0);
  return true;
}

bool metal_main_key(const MetalKeys& keys, std::uint8_t scan, std::uint16_t* keystroke) {
  const char plain = METAL_PLAIN[scan];
  if (keys.alt) {
    // Alt with a letter (or the space bar) gives its scan code alone.
    if (!metal_letter(plain) && plain != ' ') return false;
    *keystroke = metal_word(scan, 0);
    return true;
  }
  if (keys.ctrl) {
    if (metal_letter(plain)) {
      *keystroke = metal_word(scan, static_cast<std::uint8_t>(plain & 0x1F));
      return true;
    }
    switch (plain) {
      case '\r': *keystroke = metal_word(scan, '\n'); return true;
      case '\b': *keystroke = metal_word(scan, 0x7F); return true;
      case '[': case ']': case '\\': case 0x1b: case ' ':
        *keystroke = metal_word(scan, static_cast<std::uint8_t>(plain == ' ' ? ' ' : (plain & 0x1F)));
        return true;
      default: return false;
    }
  }
  if (scan == METAL_SC_TAB && metal_shift(keys)) {
    *keystroke = metal_word(scan, 0);
    return true;
  }
  char c = metal_shift(keys) ? METAL_SHIFTED[scan] : plain;
  if (keys.caps_lock && metal_letter(c)) c = static_cast<char>(c ^ 0x20);
  if (c == 0) return false;
  *keystroke = metal_word(scan, static_cast<std::uint8_t>(c));
  return true;
}

// A modifier or lock key: true when `scan` was one (pressed or released).
bool metal_modifier(MetalKeys& keys, std::uint8_t scan, bool released, bool extended) {
  switch (scan) {
    case METAL_SC_LEFT_SHIFT:
    case METAL_SC_RIGHT_SHIFT:
      // After 0xE0 these are the shifts the keyboard fakes around grey keys.
      if (!extended) (scan == METAL_SC_LEFT_SHIFT ? keys.left_shift : keys.right_shift) = !released;
      return true;
    case METAL_SC_CTRL: keys.ctrl = !released; return true;
    case METAL_SC_ALT: keys.alt = !released; return true;
    case METAL_SC_CAPS_LOCK:
      if (!released) keys.caps_lock = !keys.caps_lock;
      return true;
    case METAL_SC_NUM_LOCK:
      if (!released && !extended) keys.num_lock = !keys.num_lock;
      return true;
    default: return false;
  }
}

}  // namespace

void metal_keys_reset(MetalKeys& keys) { keys = MetalKeys{}; }

bool metal_keys_take(MetalKeys& keys, std::uint8_t byte, std::uint16_t* keystroke) {
  if (keys.pause_bytes > 0) {
    --keys.pause_bytes;
    return false;
  }
  if (byte == METAL_KEY_PAUSE) {
    keys.pause_bytes = METAL_PAUSE_LENGTH;
    keys.extended = false;
    return false;
  }
  if (byte == METAL_KEY_EXTENDED) {
    keys.extended = true;
    return false;
  }
  const bool extended = keys.extended;
  keys.extended = false;
  const bool released = (byte & METAL_KEY_RELEASE) != 0;
  const auto scan = static_cast<std::uint8_t>(byte & ~METAL_KEY_RELEASE);
  if (metal_modifier(keys, scan, released, extended) || released) return false;
  if (extended) {
    if (scan == METAL_SC_ENTER) {
      *keystroke = metal_word(scan, keys.ctrl ? '\n' : '\r');
      return !keys.alt;
    }
    if (scan == METAL_SC_KEYPAD_SLASH) {
      *keystroke = metal_word(scan, '/');
      return !keys.alt && !keys.ctrl;
    }
    if (scan >= METAL_SC_KEYPAD_FIRST && scan <= METAL_SC_KEYPAD_LAST) return metal_keypad_key(keys, scan, true, keystroke);
    return false;  // the Windows keys, the menu key, multimedia keys
  }
  if (scan < METAL_MAIN_KEYS) return metal_main_key(keys, scan, keystroke);
  if ((scan >= METAL_SC_F1 && scan <= METAL_SC_F10) || scan == METAL_SC_F11 || scan == METAL_SC_F12) {
    *keystroke = metal_function_key(keys, scan);
    return true;
  }
  if (scan >= METAL_SC_KEYPAD_FIRST && scan <= METAL_SC_KEYPAD_LAST) return metal_keypad_key(keys, scan, false, keystroke);
  return false;
}
