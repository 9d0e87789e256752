// Dotted-quad address text.
#pragma once
#include <cstdint>

// 1 when `text` is four numbers of at most three digits, each ended by '.' or by
// the terminating 0, with the bytes written to `addr` first number first
// (values wrap modulo 256); 0 otherwise, `addr` then perhaps partly written.
std::uint8_t net_parse_addr(const char* text, std::uint8_t* addr);
