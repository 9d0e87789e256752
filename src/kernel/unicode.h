// Unicode text for the screen: UTF-8 decoded byte by byte, and how the screen
// shows a character that code page 437 may lack. The browser and the telnet
// client read text from other machines with it.
#pragma once
#include <cstdint>

constexpr std::uint8_t CS_UNKNOWN_CHAR = '?';
constexpr std::uint8_t CS_SUBSTITUTE_SIZE = 5;  // the longest ASCII form, "(TM)", and a terminator
constexpr std::uint8_t CS_UTF8_LONGEST = 4;     // bytes of one UTF-8 sequence

// A UTF-8 sequence being read; CsUtf8{} is between characters. The bytes are
// kept so that a reader that shows broken sequences as they came can.
struct CsUtf8 {
  std::uint32_t code;   // the character's bits so far
  std::uint32_t least;  // the least character of the sequence's length: no overlong forms
  std::uint8_t left;    // continuation bytes still expected; 0 between characters
  std::uint8_t held;    // bytes in `bytes`
  std::uint8_t bytes[CS_UTF8_LONGEST];
};

enum CsUtf8Step : std::uint8_t {
  CS_UTF8_MORE,    // the byte was taken; the sequence goes on
  CS_UTF8_CHAR,    // the byte ended a character: `code` (an ASCII byte is one)
  CS_UTF8_NONE,    // the byte was taken, and `bytes` (`held` of them) make no character:
                   // a stray continuation byte, a lead byte no character has, an
                   // overlong form, a surrogate or beyond U+10FFFF
  CS_UTF8_BROKEN,  // the sequence in `bytes` broke off before this byte, which was
                   // not taken: it is to be read afresh
};

// Reads one byte; after any step but MORE the decoder stands between characters
// (for BROKEN, `bytes` and `held` still say what broke off until the next call).
CsUtf8Step cs_utf8_step(CsUtf8* d, std::uint8_t b);
inline bool cs_utf8_pending(const CsUtf8* d) { return d->left > 0; }

// How the screen shows a character, into `out` (CS_SUBSTITUTE_SIZE bytes,
// terminated): ASCII as it is, the code page 437 glyph where one exists, else
// a readable ASCII form ("EUR", "(c)", "->", "!=", "..."), nothing for
// invisible format characters, '?' where nothing fits (controls included).
// Returns the number of bytes.
std::uint8_t cs_screen_text(std::uint32_t code_point, char* out);

// The character of a windows-1252 byte; from 0xA0 up it is ISO-8859-1, and
// the bytes the code page leaves unused stand for themselves. Web pages and
// mail in a Latin charset are read with it.
std::uint16_t cs_unicode_of_cp1252(std::uint8_t byte);
