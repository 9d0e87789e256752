// The boundary between text on the screen and text on the network. The screen's
// character set is code page 437, which agrees with ASCII on every code from
// 0x00 to 0x7F, so both directions leave every byte as it is; programs still
// call them at the points where text crosses the boundary.
#pragma once
#include <cstdint>

void cs_to_ascii(char* buffer, std::uint16_t length);
void cs_from_ascii(char* buffer, std::uint16_t length);
