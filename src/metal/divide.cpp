#include "metal/divide.h"

namespace {

// Leading zero bits of a 64-bit value, from the 32-bit bit scan (bsr) that
// every 386 has; __builtin_clzll would call back into the library.
int divide_leading_zeros(std::uint64_t value) {
  const auto high = static_cast<std::uint32_t>(value >> 32);
  if (high != 0) return __builtin_clz(high);
  const auto low = static_cast<std::uint32_t>(value);
  return low != 0 ? 32 + __builtin_clz(low) : 64;
}

}  // namespace

std::uint64_t metal_divide_u64(std::uint64_t n, std::uint64_t d, std::uint64_t* rest) {
  if (d == 0) {
    *rest = n;
    return ~std::uint64_t{0};
  }
  if (n < d) {
    *rest = n;
    return 0;
  }
  // Both in 32 bits: the processor's own division.
  if ((n >> 32) == 0) {
    const auto a = static_cast<std::uint32_t>(n);
    const auto b = static_cast<std::uint32_t>(d);
    *rest = a % b;
    return a / b;
  }
  // Shift and subtract from the divisor aligned under the dividend's top bit:
  // one step per bit of the quotient (a clock's nanoseconds over a second's
  // take about ten), never 64 when the divisor is large.
  const int shift = divide_leading_zeros(d) - divide_leading_zeros(n);
  std::uint64_t divisor = d << shift;
  std::uint64_t quotient = 0;
  for (int step = 0; step <= shift; ++step) {
    quotient <<= 1;
    if (n >= divisor) {
      n -= divisor;
      quotient |= 1;
    }
    divisor >>= 1;
  }
  *rest = n;
  return quotient;
}

std::int64_t metal_divide_s64(std::int64_t n, std::int64_t d, std::int64_t* rest) {
  // Magnitudes as unsigned values, so that the most negative value negates.
  const std::uint64_t un = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t ud = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  std::uint64_t urest = 0;
  std::uint64_t uquotient = metal_divide_u64(un, ud, &urest);
  if ((n < 0) != (d < 0)) uquotient = 0 - uquotient;
  if (n < 0) urest = 0 - urest;
  *rest = static_cast<std::int64_t>(urest);
  return static_cast<std::int64_t>(uquotient);
}

#if defined(__i386__)
// The names g++ calls for 64-bit / and % on a 32-bit processor.
extern "C" {
std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* rest);
std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d);
std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d);
std::int64_t __divmoddi4(std::int64_t n, std::int64_t d, std::int64_t* rest);
std::int64_t __divdi3(std::int64_t n, std::int64_t d);
std::int64_t __moddi3(std::int64_t n, std::int64_t d);

std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* rest) {
  std::uint64_t r = 0;
  const std::uint64_t q = metal_divide_u64(n, d, &r);
  if (rest) *rest = r;
  return q;
}
std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) { return __udivmoddi4(n, d, nullptr); }
std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r = 0;
  metal_divide_u64(n, d, &r);
  return r;
}
std::int64_t __divmoddi4(std::int64_t n, std::int64_t d, std::int64_t* rest) {
  std::int64_t r = 0;
  const std::int64_t q = metal_divide_s64(n, d, &r);
  if (rest) *rest = r;
  return q;
}
std::int64_t __divdi3(std::int64_t n, std::int64_t d) { return __divmoddi4(n, d, nullptr); }
std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  std::int64_t r = 0;
  metal_divide_s64(n, d, &r);
  return r;
}
}  // extern "C"
#endif
