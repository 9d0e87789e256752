// The toolkit's texts. Lengths: up to the first NUL, looking no further than
// `limit` bytes; a null text has length 0.
#pragma once
#include <cstdint>

#include "kernel/text.h"

inline std::uint16_t gui_text_length(const char* s, std::uint16_t limit = 255) { return text_length(s, limit); }
