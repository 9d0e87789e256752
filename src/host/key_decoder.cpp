#include "host/key_decoder.h"

#include <curses.h>

#include "host/cp437.h"

namespace {

constexpr std::uint16_t HOST_BIOS_ESCAPE = 0x011B;
constexpr std::uint16_t HOST_BIOS_ENTER = 0x1C0D;
constexpr std::uint16_t HOST_BIOS_BACKSPACE = 0x0E08;
constexpr std::uint16_t HOST_BIOS_TAB = 0x0F09;
constexpr std::uint16_t HOST_BIOS_SHIFT_TAB = 0x0F00;
constexpr std::uint16_t HOST_BIOS_CTRL_2 = 0x0300;  // Ctrl-@ (character code 0)
constexpr std::uint16_t HOST_BIOS_F1 = 0x3B00;
constexpr std::uint16_t HOST_BIOS_F11 = 0x8500;
constexpr std::uint16_t HOST_BIOS_F12 = 0x8600;
constexpr std::uint8_t HOST_CHAR_ESCAPE = 0x1B;
constexpr std::uint8_t HOST_CHAR_POWER_OFF = 0x1C;  // Ctrl-backslash

bool host_escape_waiting;
std::uint64_t host_escape_since;
// The sequence after the waiting Escape: introducer and parameters, and
// whether parameters past the room were dropped.
char host_sequence[HOST_SEQUENCE_PARAMETERS + 2];
int host_sequence_length;
bool host_sequence_overlong;

// The US keyboard's scan codes of the printable ASCII characters, unshifted and
// shifted side by side.
struct HostScanKeys {
  std::uint8_t scan;
  const char* characters;
};

constexpr HostScanKeys HOST_SCAN_KEYS[] = {
    {0x02, "1!"}, {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"}, {0x06, "5%"}, {0x07, "6^"}, {0x08, "7&"},
    {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"}, {0x0C, "-_"}, {0x0D, "=+"}, {0x10, "qQ"}, {0x11, "wW"},
    {0x12, "eE"}, {0x13, "rR"}, {0x14, "tT"}, {0x15, "yY"}, {0x16, "uU"}, {0x17, "iI"}, {0x18, "oO"},
    {0x19, "pP"}, {0x1A, "[{"}, {0x1B, "]}"}, {0x1E, "aA"}, {0x1F, "sS"}, {0x20, "dD"}, {0x21, "fF"},
    {0x22, "gG"}, {0x23, "hH"}, {0x24, "jJ"}, {0x25, "kK"}, {0x26, "lL"}, {0x27, ";:"}, {0x28, "'\""},
    {0x29, "`~"}, {0x2B, "\\|"}, {0x2C, "zZ"}, {0x2D, "xX"}, {0x2E, "cC"}, {0x2F, "vV"}, {0x30, "bB"},
    {0x31, "nN"}, {0x32, "mM"}, {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"}, {0x39, " "},
};

// Both characters of a key give the same scan code, so '1' and '!' are 0x02; the character half of
// the keystroke tells them apart.
std::uint8_t host_scan_of(std::uint8_t character) {
  for (const auto& key : HOST_SCAN_KEYS)
    for (const char* c = key.characters; *c; ++c)
      if (static_cast<std::uint8_t>(*c) == character) return key.scan;
  return 0;  // typed some other way (as with Alt and the keypad): no scan code
}

// Characters typed in the terminal that code page 437 has no glyph for, as
// the ASCII a typewriter would write: the euro sign, typographic quotes,
// dashes and the ellipsis (guillemets and the others with a glyph keep it).
struct HostAsciiForm {
  char32_t c;
  const char* ascii;
};
constexpr HostAsciiForm HOST_ASCII_FORMS[] = {
    {U'\u20AC', "EUR"}, {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201B', "'"},
    {U'\u2032', "'"},   {U'\u2039', "<"},  {U'\u203A', ">"},  {U'\u201C', "\""}, {U'\u201D', "\""},
    {U'\u201E', "\""},  {U'\u201F', "\""}, {U'\u2033', "\""}, {U'\u2010', "-"},  {U'\u2011', "-"},
    {U'\u2012', "-"},   {U'\u2013', "-"},  {U'\u2212', "-"},  {U'\u2014', "--"}, {U'\u2015', "--"},
    {U'\u2026', "..."},
};

const char* host_ascii_form(char32_t c) {
  for (const auto& form : HOST_ASCII_FORMS)
    if (form.c == c) return form.ascii;
  return nullptr;
}

std::uint16_t host_keystroke(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// F1 to F10 have consecutive scan codes, so F3 is 0x3B00 + 2 * 0x100 = 0x3D00. F11 and F12 lie
// outside that run and need their own constants.
std::uint16_t host_function_keystroke(int number) {  // 1-12
  if (number == 11) return HOST_BIOS_F11;
  if (number == 12) return HOST_BIOS_F12;
  return static_cast<std::uint16_t>(HOST_BIOS_F1 + (number - 1) * 0x100);
}

// 0 when the key has no BIOS keystroke.
std::uint16_t host_translate_function_key(std::uint32_t code) {
  for (int n = 1; n <= 12; ++n)
    if (code == static_cast<std::uint32_t>(KEY_F(n))) return host_function_keystroke(n);
  switch (code) {
    case KEY_ENTER: return HOST_BIOS_ENTER;
    case KEY_BACKSPACE: return HOST_BIOS_BACKSPACE;
    case KEY_BTAB: return HOST_BIOS_SHIFT_TAB;
    // The keypad's corner keys (A1, A3, C1, C3) act as Home, Page Up, End and Page Down.
    case KEY_HOME: case KEY_A1: return 0x4700;
    case KEY_UP: return 0x4800;
    case KEY_PPAGE: case KEY_A3: return 0x4900;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_END: case KEY_C1: return 0x4F00;
    case KEY_DOWN: return 0x5000;
    case KEY_NPAGE: case KEY_C3: return 0x5100;
    case KEY_IC: return 0x5200;
    case KEY_DC: return 0x5300;
    default: return 0;
  }
}

std::uint16_t host_translate_character(std::uint32_t c) {
  switch (c) {
    // These cases come before the control-letter rule below, so Ctrl-M and Ctrl-J act as Enter,
    // Ctrl-H as Backspace and Ctrl-I as Tab.
    case '\r': case '\n': return HOST_BIOS_ENTER;
    case 0x7F: case 0x08: return HOST_BIOS_BACKSPACE;
    case '\t': return HOST_BIOS_TAB;
    case 0x00: return HOST_BIOS_CTRL_2;
    case HOST_CHAR_POWER_OFF: return HOST_KEY_POWER_OFF;
    default: break;
  }
  // Above 26 only 0x1D-0x1F get here, since host_keys_feed keeps Escape (0x1B) and the switch
  // takes 0x1C; the index into the three-character string relies on that. Ctrl-A gives 'a', scan
  // code 0x1E, and so 0x1E01.
  if (c < 0x20) {
    // Ctrl-A to Ctrl-Z carry the scan code of their letter; Ctrl-] to Ctrl-_
    // that of their key.
    const std::uint8_t base = c <= 26 ? static_cast<std::uint8_t>('a' + c - 1)
                                      : static_cast<std::uint8_t>("]^_"[c - 0x1D]);
    return host_keystroke(host_scan_of(base), static_cast<std::uint8_t>(c));
  }
  std::uint8_t code = 0;
  // A character outside code page 437 gives 0 and is dropped. One without a key on the US keyboard
  // keeps scan code 0: U+00E9 becomes 0x0082.
  if (!host_cp437_from_unicode(static_cast<char32_t>(c), &code)) return 0;
  return host_keystroke(host_scan_of(code), code);
}

// Zero stands for no keystroke; Ctrl-@ still passes because its scan code makes it 0x0300. There
// is no bounds check: a feed emits at most a held Escape and one more key, which fills the two
// places.
void host_emit(HostKeystrokes* out, std::uint16_t key) {
  if (key != 0) out->keys[out->count++] = key;
}

// What waits is given out as it was typed: Escape, then the sequence's
// characters (those past the room are gone).
void host_give_out_waiting(HostKeystrokes* out) {
  host_escape_waiting = false;
  host_emit(out, HOST_BIOS_ESCAPE);
  for (int i = 0; i < host_sequence_length; ++i)
    host_emit(out, host_translate_character(static_cast<std::uint8_t>(host_sequence[i])));
  host_sequence_length = 0;
}

// A character while a sequence is under way: true when it was taken.
bool host_sequence_take(std::uint32_t c, HostKeystrokes* out) {
  if (host_sequence_parameter(host_sequence, host_sequence_length, c)) {
    if (host_sequence_length < HOST_SEQUENCE_PARAMETERS + 1) {
      host_sequence[host_sequence_length++] = static_cast<char>(c);
    } else {
      host_sequence_overlong = true;
    }
    return true;
  }
  if (!host_sequence_final(c)) return false;
  host_escape_waiting = false;
  if (!host_sequence_overlong) {
    host_sequence[host_sequence_length++] = static_cast<char>(c);
    // A key the PC has no keystroke for gives nothing: its bytes are not text.
    host_emit(out, host_sequence_keystroke(host_sequence, host_sequence_length));
  }
  host_sequence_length = 0;
  return true;
}

}  // namespace

void host_keys_reset() {
  host_escape_waiting = false;
  host_sequence_length = 0;
}

HostKeystrokes host_keys_feed(HostKeyEvent event, std::uint64_t now) {
  HostKeystrokes out{};
  const bool character = !event.function_key;
  if (host_escape_waiting) {
    const std::uint64_t since = now - host_escape_since;
    const bool in_time = since < HOST_ESCAPE_WAIT_NS;
    if (host_sequence_length > 0) {
      if (in_time && character && host_sequence_take(event.code, &out)) return out;
      host_give_out_waiting(&out);
    } else if (in_time && character && event.code >= '0' && event.code <= '9') {
      host_escape_waiting = false;
      const int number = event.code == '0' ? 10 : static_cast<int>(event.code - '0');
      host_emit(&out, host_function_keystroke(number));
      return out;
    } else if (since < HOST_SEQUENCE_GAP_NS && character && host_sequence_introducer(event.code)) {
      host_sequence[0] = static_cast<char>(event.code);
      host_sequence_length = 1;
      host_sequence_overlong = false;
      return out;
    } else {
      host_give_out_waiting(&out);
    }
  }
  if (character && event.code == HOST_CHAR_ESCAPE) {
    host_escape_waiting = true;
    host_escape_since = now;
    return out;
  }
  if (const char* ascii = character ? host_ascii_form(static_cast<char32_t>(event.code)) : nullptr) {
    for (; *ascii != '\0'; ++ascii) host_emit(&out, host_translate_character(static_cast<std::uint8_t>(*ascii)));
    return out;
  }
  host_emit(&out, character ? host_translate_character(event.code) : host_translate_function_key(event.code));
  return out;
}

HostKeystrokes host_keys_expire(std::uint64_t now) {
  HostKeystrokes out{};
  if (host_escape_waiting && now - host_escape_since >= HOST_ESCAPE_WAIT_NS) host_give_out_waiting(&out);
  return out;
}

bool host_keys_deadline(std::uint64_t* when) {
  if (!host_escape_waiting) return false;
  *when = host_escape_since + HOST_ESCAPE_WAIT_NS;
  return true;
}
