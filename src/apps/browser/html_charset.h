// Characters between the web and the screen: Unicode code points to the
// screen's code page 437 and back, and the bytes of windows-1252.
#pragma once
#include <cstdint>

constexpr std::uint8_t HTML_UNKNOWN_CHAR = '?';
constexpr std::uint8_t HTML_NO_CHAR = 0;  // a character that shows as nothing

constexpr std::uint8_t HTML_SUBSTITUTE_SIZE = 5;  // the longest ASCII form, "(TM)", and a terminator

// How the screen shows a character, into `out` (HTML_SUBSTITUTE_SIZE bytes,
// terminated): ASCII as it is, the code page 437 glyph where one exists, else
// a readable ASCII form ("EUR", "(c)", "->", "!=", "..."), nothing for
// invisible format characters, '?' where nothing fits (controls included).
// Returns the number of bytes.
std::uint8_t html_screen_text(std::uint32_t code_point, char* out);
// The character of a windows-1252 byte; from 0xA0 up it is ISO-8859-1.
std::uint16_t html_unicode_of_cp1252(std::uint8_t byte);
