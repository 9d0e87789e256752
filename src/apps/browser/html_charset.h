// Characters between the web and the screen: Unicode code points to the
// screen's code page 437 and back, and the bytes of windows-1252.
#pragma once
#include <cstdint>

constexpr std::uint8_t HTML_UNKNOWN_CHAR = '?';
constexpr std::uint8_t HTML_NO_CHAR = 0;  // a character that shows as nothing

// The screen's byte for a character: ASCII as it is, the code page 437 glyph
// where one exists, quotes and dashes as their ASCII forms, HTML_NO_CHAR for
// invisible format characters, '?' for the rest (controls included).
std::uint8_t html_screen_char(std::uint32_t code_point);
// The character of a windows-1252 byte; from 0xA0 up it is ISO-8859-1.
std::uint16_t html_unicode_of_cp1252(std::uint8_t byte);
