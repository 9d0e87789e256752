/*
 * Turns bytes into what a terminal can show and typed characters back into bytes, from constant
 * tables and with no state. The glyph lookup splits the byte range between a local table for
 * 0x00-0x1F and the kernel's table for the upper half, and the way back searches that same upper
 * table. The fallback pairs an ASCII look-alike, which every byte has, with a line-drawing code
 * for the bytes that have an entry in a list.
 */
#include "host/cp437.h"

#include "kernel/cp437.h"

namespace {

// 0x01-0x1F: the PC shows its control codes as symbols.
constexpr char32_t HOST_CP437_LOW[32] = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Plain ASCII look-alikes, one per byte, for 0x00-0x1F and 0x80-0xFF.
constexpr char HOST_ASCII_LOW[] = " oo*****#o#*****><|!PS_|^v><L-^v";
// Eight rows of sixteen, indexed by the byte less 0x80: 0x9C is the thirteenth character of the
// second row, 'L' for the pound sign.
constexpr char HOST_ASCII_HIGH[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// The sizes include the closing zero, 32 + 1 and 128 + 1. A character dropped from a table or
// added to it would shift all look-alikes after it, so the build stops instead.
static_assert(sizeof HOST_ASCII_LOW == 33 && sizeof HOST_ASCII_HIGH == 129);

struct HostAcsEntry {
  std::uint8_t code;
  HostAcs acs;
};

// Double and mixed lines fold into the single-line set, so 0xC9 and 0xDA are both the upper left
// corner, and half blocks become full ones. A byte without an entry falls back to ASCII alone.
constexpr HostAcsEntry HOST_ACS_TABLE[] = {
    {0x04, HostAcs::diamond},  {0x07, HostAcs::bullet},   {0x10, HostAcs::rarrow},
    {0x11, HostAcs::larrow},   {0x18, HostAcs::uarrow},   {0x19, HostAcs::darrow},
    {0x1A, HostAcs::rarrow},   {0x1B, HostAcs::larrow},   {0x1E, HostAcs::uarrow},
    {0x1F, HostAcs::darrow},   {0x9C, HostAcs::sterling},
    {0xB0, HostAcs::ckboard},  {0xB1, HostAcs::ckboard},  {0xB2, HostAcs::ckboard},
    {0xB3, HostAcs::vline},    {0xB4, HostAcs::rtee},     {0xB5, HostAcs::rtee},
    {0xB6, HostAcs::rtee},     {0xB7, HostAcs::urcorner}, {0xB8, HostAcs::urcorner},
    {0xB9, HostAcs::rtee},     {0xBA, HostAcs::vline},    {0xBB, HostAcs::urcorner},
    {0xBC, HostAcs::lrcorner}, {0xBD, HostAcs::lrcorner}, {0xBE, HostAcs::lrcorner},
    {0xBF, HostAcs::urcorner}, {0xC0, HostAcs::llcorner}, {0xC1, HostAcs::btee},
    {0xC2, HostAcs::ttee},     {0xC3, HostAcs::ltee},     {0xC4, HostAcs::hline},
    {0xC5, HostAcs::plus},     {0xC6, HostAcs::ltee},     {0xC7, HostAcs::ltee},
    {0xC8, HostAcs::llcorner}, {0xC9, HostAcs::ulcorner}, {0xCA, HostAcs::btee},
    {0xCB, HostAcs::ttee},     {0xCC, HostAcs::ltee},     {0xCD, HostAcs::hline},
    {0xCE, HostAcs::plus},     {0xCF, HostAcs::btee},     {0xD0, HostAcs::btee},
    {0xD1, HostAcs::ttee},     {0xD2, HostAcs::ttee},     {0xD3, HostAcs::llcorner},
    {0xD4, HostAcs::llcorner}, {0xD5, HostAcs::ulcorner}, {0xD6, HostAcs::ulcorner},
    {0xD7, HostAcs::plus},     {0xD8, HostAcs::plus},     {0xD9, HostAcs::lrcorner},
    {0xDA, HostAcs::ulcorner}, {0xDB, HostAcs::block},    {0xDC, HostAcs::block},
    {0xDD, HostAcs::block},    {0xDE, HostAcs::block},    {0xDF, HostAcs::block},
    {0xE3, HostAcs::pi},       {0xF1, HostAcs::plminus},  {0xF2, HostAcs::gequal},
    {0xF3, HostAcs::lequal},   {0xF8, HostAcs::degree},   {0xF9, HostAcs::bullet},
    {0xFA, HostAcs::bullet},   {0xFE, HostAcs::block},
};

}  // namespace

char32_t host_cp437_glyph(std::uint8_t code) {
  if (code < 0x20) return HOST_CP437_LOW[code];
  // 0x7F lies between the two tables and has a picture of its own, so it must be caught before the
  // last return passes it on as a character.
  if (code == 0x7F) return CS_CP437_HOUSE;
  if (code == 0xFF) return U' ';  // the no-break space shows as a blank
  if (code >= 0x80) return CS_CP437_HIGH[code - 0x80];
  return code;
}

// Writes *code only when it returns true.
bool host_cp437_from_unicode(char32_t c, std::uint8_t* code) {
  if (c >= 0x20 && c < 0x7F) {
    *code = static_cast<std::uint8_t>(c);
    return true;
  }
  // Also stops 0x7F, because the ASCII test above ends at 0x7E.
  if (c < 0xA0) return false;  // control codes and the C1 range
  // The position in the table gives the byte: U+00E9 stands at index 2 and so becomes 0x82.
  for (int i = 0; i < 128; ++i) {
    if (CS_CP437_HIGH[i] == c) {
      *code = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

// The look-alike is worked out first because both returns carry it: 0xC4 gives hline with '-',
// while 'A' gives none with 'A'.
HostFallback host_cp437_fallback(std::uint8_t code) {
  char ascii = static_cast<char>(code);
  if (code < 0x20) ascii = HOST_ASCII_LOW[code];
  else if (code == 0x7F) ascii = '^';
  else if (code >= 0x80) ascii = HOST_ASCII_HIGH[code - 0x80];
  for (const auto& entry : HOST_ACS_TABLE)
    if (entry.code == code) return HostFallback{entry.acs, ascii};
  return HostFallback{HostAcs::none, ascii};
}
