// The host's random source behind the model's entropy device: the kernel's
// getrandom, which blocks only until the kernel's pool is first seeded.
#pragma once
#include <cstdint>

bool host_random_fill(std::uint8_t* out, std::uint16_t size);
