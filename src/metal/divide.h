// The 64-bit division of a 32-bit processor, written here instead of taken
// from the toolchain's library, whose helpers are built for later processors
// (they begin with instructions a 386 lacks). g++ calls it through the names
// it expects (__udivdi3 and its kin, in divide.cpp).
#pragma once
#include <cstdint>

// Quotient of n / d, with the remainder in *rest. A zero divisor gives the
// quotient ~0 and the remainder n, so nothing traps.
std::uint64_t metal_divide_u64(std::uint64_t n, std::uint64_t d, std::uint64_t* rest);

// The same for signed values, rounding toward zero as C++ does; the remainder
// has the sign of n.
std::int64_t metal_divide_s64(std::int64_t n, std::int64_t d, std::int64_t* rest);
