#include "host/key_sequences.h"

#include <cstring>

namespace {

constexpr std::uint16_t HOST_BIOS_HOME = 0x4700;
constexpr std::uint16_t HOST_BIOS_UP = 0x4800;
constexpr std::uint16_t HOST_BIOS_PAGE_UP = 0x4900;
constexpr std::uint16_t HOST_BIOS_LEFT = 0x4B00;
constexpr std::uint16_t HOST_BIOS_RIGHT = 0x4D00;
constexpr std::uint16_t HOST_BIOS_END = 0x4F00;
constexpr std::uint16_t HOST_BIOS_DOWN = 0x5000;
constexpr std::uint16_t HOST_BIOS_PAGE_DOWN = 0x5100;
constexpr std::uint16_t HOST_BIOS_INSERT = 0x5200;
constexpr std::uint16_t HOST_BIOS_DELETE = 0x5300;
constexpr std::uint16_t HOST_BIOS_SHIFT_TAB = 0x0F00;

struct HostSequenceKey {
  const char* sequence;  // after the Escape, modifiers taken out
  std::uint16_t keystroke;
};

// The forms of xterm and its kin (CSI letters and SS3 in cursor-key
// application mode), of the VT220 and rxvt ("1~" to "8~"), and of the Linux
// console ("[[A" to "[[E").
constexpr HostSequenceKey HOST_SEQUENCE_KEYS[] = {
    {"[A", HOST_BIOS_UP},        {"[B", HOST_BIOS_DOWN},        {"[C", HOST_BIOS_RIGHT},
    {"[D", HOST_BIOS_LEFT},      {"[H", HOST_BIOS_HOME},        {"[F", HOST_BIOS_END},
    {"[Z", HOST_BIOS_SHIFT_TAB}, {"OA", HOST_BIOS_UP},          {"OB", HOST_BIOS_DOWN},
    {"OC", HOST_BIOS_RIGHT},     {"OD", HOST_BIOS_LEFT},        {"OH", HOST_BIOS_HOME},
    {"OF", HOST_BIOS_END},       {"[1~", HOST_BIOS_HOME},       {"[2~", HOST_BIOS_INSERT},
    {"[3~", HOST_BIOS_DELETE},   {"[4~", HOST_BIOS_END},        {"[5~", HOST_BIOS_PAGE_UP},
    {"[6~", HOST_BIOS_PAGE_DOWN}, {"[7~", HOST_BIOS_HOME},      {"[8~", HOST_BIOS_END},
    {"OP", 0x3B00},              {"OQ", 0x3C00},                {"OR", 0x3D00},
    {"OS", 0x3E00},              {"[[A", 0x3B00},               {"[[B", 0x3C00},
    {"[[C", 0x3D00},             {"[[D", 0x3E00},               {"[[E", 0x3F00},
    {"[11~", 0x3B00},            {"[12~", 0x3C00},              {"[13~", 0x3D00},
    {"[14~", 0x3E00},            {"[15~", 0x3F00},              {"[17~", 0x4000},
    {"[18~", 0x4100},            {"[19~", 0x4200},              {"[20~", 0x4300},
    {"[21~", 0x4400},            {"[23~", 0x8500},              {"[24~", 0x8600},
};

bool host_is_digit(std::uint32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool host_sequence_introducer(std::uint32_t c) { return c == '[' || c == 'O'; }

bool host_sequence_parameter(const char* sequence, int length, std::uint32_t c) {
  if (sequence[0] != '[') return false;
  // The Linux console's function keys put a second '[' first, then only
  // their letter.
  if (length == 1 && c == '[') return true;
  if (length >= 2 && sequence[1] == '[') return false;
  return host_is_digit(c) || c == ';';
}

bool host_sequence_final(std::uint32_t c) { return c >= '@' && c <= '~'; }

std::uint16_t host_sequence_keystroke(const char* sequence, int length) {
  // A modifier ("1;5H" is Ctrl-Home, "3;2~" Shift-Delete) gives the key
  // itself; a letter's lone parameter 1 is its default.
  char key[HOST_SEQUENCE_PARAMETERS + 3];
  int n = 0;
  bool modifier = false;
  for (int i = 0; i < length - 1 && n < HOST_SEQUENCE_PARAMETERS + 1; ++i) {
    if (sequence[i] == ';') modifier = true;
    if (!modifier) key[n++] = sequence[i];
  }
  const char final = sequence[length - 1];
  if (final != '~' && n == 2 && key[1] == '1') n = 1;
  key[n++] = final;
  key[n] = '\0';
  for (const HostSequenceKey& entry : HOST_SEQUENCE_KEYS)
    if (std::strcmp(entry.sequence, key) == 0) return entry.keystroke;
  return 0;
}
