// The system's capacities that several modules share, each stated once here;
// a module names a capacity in its own words (BROWSER_ADDRESS_SIZE,
// DRAW_SCREEN_COLUMNS) but takes its value from this header.
#pragma once
#include <cstdint>

// The text screen: 80 columns of 25 rows, each cell a character and its
// attribute in video memory.
constexpr std::uint8_t CAP_SCREEN_COLUMNS = 80;
constexpr std::uint8_t CAP_SCREEN_ROWS = 25;
constexpr std::uint16_t CAP_SCREEN_ROW_BYTES = CAP_SCREEN_COLUMNS * 2;

// A web address holds 253 characters: typed, followed, redirected to, sent
// as a form's query, or asked for as a path; the long addresses of real
// pages fit. Buffers add the terminator (and an attribute value one more
// character, which tells a value too long), all within 8-bit sizes.
constexpr std::uint8_t CAP_ADDRESS_LEN = 253;
constexpr std::uint8_t CAP_ADDRESS_SIZE = CAP_ADDRESS_LEN + 1;

// The host name of a web address holds 32 characters.
constexpr std::uint8_t CAP_HOST_NAME_LEN = 32;
constexpr std::uint8_t CAP_HOST_NAME_SIZE = CAP_HOST_NAME_LEN + 1;
