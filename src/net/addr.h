// Dotted-quad address text.
#pragma once
#include <cstdint>

// 1 when `text` is exactly four numbers of 0 to 255 (one to three digits each)
// separated by single dots and followed by nothing or spaces, with the bytes
// written to `addr` first number first; 0 otherwise, `addr` then perhaps
// partly written.
std::uint8_t net_parse_addr(const char* text, std::uint8_t* addr);
