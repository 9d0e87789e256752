// The image's own 64-bit division against the host's, across the shapes that
// take its different paths: 32-bit operands, a divisor far below the
// dividend, divisors with the top bit set, and the signed edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "metal/divide.h"

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t S64_MIN = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t S64_MAX = std::numeric_limits<std::int64_t>::max();

TEST(MetalDivide, UnsignedMatchesTheHost) {
  struct Case {
    std::uint64_t n, d;
  };
  const Case cases[] = {
      {0, 1},
      {7, 7},
      {6, 7},
      {0xFFFFFFFFu, 3},
      {1000000000000ull, 1000000000},       // a clock's nanoseconds in seconds
      {1193182ull * 86400 * 365, 65536},    // a year of timer counts
      {U64_MAX, 1},
      {U64_MAX, 2},
      {U64_MAX, U64_MAX},
      {U64_MAX - 1, U64_MAX},
      {U64_MAX, 0x8000000000000000ull},
      {0x8000000000000000ull, 0x8000000000000001ull},
      {0x123456789ABCDEF0ull, 0x0FEDCBA9ull},
      {0x123456789ABCDEF0ull, 0x100000000ull},
      {0x123456789ABCDEF0ull, 0x123456789ABCDEFull},
  };
  for (const Case& c : cases) {
    std::uint64_t rest = 0;
    EXPECT_EQ(metal_divide_u64(c.n, c.d, &rest), c.n / c.d) << c.n << " / " << c.d;
    EXPECT_EQ(rest, c.n % c.d) << c.n << " % " << c.d;
  }
  // A pseudo-random sweep over every width of dividend and divisor.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const std::uint64_t n = x >> (i % 64);
    const std::uint64_t d = (x * 0x2545F4914F6CDD1Dull) >> ((i / 64) % 64) | 1;
    std::uint64_t rest = 0;
    ASSERT_EQ(metal_divide_u64(n, d, &rest), n / d) << n << " / " << d;
    ASSERT_EQ(rest, n % d) << n << " % " << d;
  }
}

TEST(MetalDivide, SignedRoundsTowardZero) {
  struct Case {
    std::int64_t n, d;
  };
  const Case cases[] = {
      {7, 2}, {-7, 2}, {7, -2}, {-7, -2}, {-1, 400}, {-399, 400}, {-400, 400},
      {S64_MIN, 1}, {S64_MIN, 2}, {S64_MIN, S64_MAX}, {S64_MAX, S64_MIN}, {S64_MIN, S64_MIN},
      {-315532800ll * 1000000000, 86400},
  };
  for (const Case& c : cases) {
    std::int64_t rest = 0;
    EXPECT_EQ(metal_divide_s64(c.n, c.d, &rest), c.n / c.d) << c.n << " / " << c.d;
    EXPECT_EQ(rest, c.n % c.d) << c.n << " % " << c.d;
  }
}

TEST(MetalDivide, ZeroDivisorDoesNotTrap) {
  std::uint64_t rest = 0;
  EXPECT_EQ(metal_divide_u64(12345, 0, &rest), U64_MAX);
  EXPECT_EQ(rest, 12345u);
  std::int64_t srest = 0;
  metal_divide_s64(-5, 0, &srest);
  EXPECT_EQ(srest, -5);
}

}  // namespace
