// Characters between the web and the screen: the browser's names for the
// screen's stand-ins (kernel/unicode.h), and the bytes of windows-1252.
#pragma once
#include <cstdint>

#include "kernel/unicode.h"

constexpr std::uint8_t HTML_UNKNOWN_CHAR = CS_UNKNOWN_CHAR;
constexpr std::uint8_t HTML_NO_CHAR = 0;  // a character that shows as nothing

// The character of a windows-1252 byte; from 0xA0 up it is ISO-8859-1.
std::uint16_t html_unicode_of_cp1252(std::uint8_t byte);
