// Scan codes of set 1, as the keyboard controller hands them over, into the
// keystroke words the BIOS keyboard service returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "metal/keys.h"

namespace {

// The words a run of controller bytes produces, from a fresh keyboard.
std::vector<std::uint16_t> typed(const std::vector<std::uint8_t>& bytes) {
  MetalKeys keys;
  metal_keys_reset(keys);
  std::vector<std::uint16_t> words;
  for (std::uint8_t byte : bytes) {
    std::uint16_t word = 0;
    if (metal_keys_take(keys, byte, &word)) words.push_back(word);
  }
  return words;
}

struct KeyCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> words;
};

}  // namespace

TEST(MetalKeys, ScanCodesBecomeBiosKeystrokes) {
  const KeyCase cases[] = {
      {"a letter, press and release", {0x1E, 0x9E}, {0x1E61}},
      {"Enter, Escape, Backspace, Tab", {0x1C, 0x01, 0x0E, 0x0F}, {0x1C0D, 0x011B, 0x0E08, 0x0F09}},
      {"Shift with a letter and a digit", {0x2A, 0x1E, 0x03, 0xAA, 0x1E}, {0x1E41, 0x0340, 0x1E61}},
      {"right Shift", {0x36, 0x35, 0xB6}, {0x353F}},
      {"Caps Lock turns letters, not digits", {0x3A, 0xBA, 0x1E, 0x02, 0x3A, 0xBA, 0x1E}, {0x1E41, 0x0231, 0x1E61}},
      {"Caps Lock with Shift gives lower case", {0x3A, 0xBA, 0x2A, 0x1E}, {0x1E61}},
      {"Ctrl with a letter", {0x1D, 0x2E, 0x9D, 0x2E}, {0x2E03, 0x2E63}},
      {"Alt with a letter gives the scan code alone", {0x38, 0x21, 0xB8}, {0x2100}},
      {"F1, F3 and F10; F1 with Shift, Ctrl, Alt", {0x3B, 0x3D, 0x44, 0x2A, 0x3B, 0xAA, 0x1D, 0x3B, 0x9D, 0x38, 0x3B},
       {0x3B00, 0x3D00, 0x4400, 0x5400, 0x5E00, 0x6800}},
      {"F11 and F12", {0x57, 0x58}, {0x8500, 0x8600}},
      {"grey arrows after 0xE0, as their keypad twins", {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50, 0xE0, 0x4B, 0xE0, 0x4D},
       {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"the keyboard's fake Shift around a grey key changes nothing", {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xAA, 0x1E},
       {0x4700, 0x1E61}},
      {"keypad without Num Lock moves, with it types digits", {0x48, 0x45, 0xC5, 0x48, 0x4F}, {0x4800, 0x4838, 0x4F31}},
      {"grey keys ignore Num Lock", {0x45, 0xE0, 0x48}, {0x4800}},
      {"keypad Enter and slash", {0xE0, 0x1C, 0xE0, 0x35}, {0x1C0D, 0x352F}},
      {"Ctrl with arrows", {0x1D, 0xE0, 0x4B, 0xE0, 0x4D}, {0x7300, 0x7400}},
      {"Pause's six bytes give nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
      {"releases alone, and unknown codes, give nothing", {0x9E, 0x81, 0x5B, 0x7F, 0xE0, 0x5B}, {}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(typed(c.bytes), c.words) << c.what;
}

TEST(MetalKeys, EveryByteSequenceIsSafe) {
  // Whatever the controller sends, the translator keeps to its tables.
  MetalKeys keys;
  metal_keys_reset(keys);
  std::uint16_t word = 0;
  for (int prefix : {-1, 0xE0, 0xE1}) {
    for (int byte = 0; byte < 256; ++byte) {
      if (prefix >= 0) metal_keys_take(keys, static_cast<std::uint8_t>(prefix), &word);
      metal_keys_take(keys, static_cast<std::uint8_t>(byte), &word);
    }
  }
  metal_keys_reset(keys);
  EXPECT_TRUE(metal_keys_take(keys, 0x1E, &word));
  EXPECT_EQ(word, 0x1E61);
}
