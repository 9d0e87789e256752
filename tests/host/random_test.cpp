// The host's random source behind the model's device: two starts of the
// machine seed the secure connection's generator differently.
#include "host/random.h"

#include <gtest/gtest.h>

#include <array>

#include "net/tls/tls_random.h"
#include "pc/board.h"
#include "pc/entropy.h"

namespace {

std::array<std::uint8_t, 32> first_output_after_start() {
  pc_entropy_attach(host_random_fill);
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  br_hmac_drbg_context drbg;
  EXPECT_TRUE(tls_random_seed(&drbg));
  std::array<std::uint8_t, 32> out{};
  br_hmac_drbg_generate(&drbg, out.data(), out.size());
  pc_entropy_attach(nullptr);
  return out;
}

TEST(HostRandom, TwoStartsSeedDifferently) {
  const auto first = first_output_after_start();
  const auto second = first_output_after_start();
  EXPECT_NE(first, second);
}

TEST(HostRandom, FillsEveryByte) {
  // 4 KB in one call: getrandom may return less at a time; all of it is filled.
  std::array<std::uint8_t, 4096> a{}, b{};
  ASSERT_TRUE(host_random_fill(a.data(), a.size()));
  ASSERT_TRUE(host_random_fill(b.data(), b.size()));
  int same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  EXPECT_LT(same, 64);  // about 16 expected by chance
}

}  // namespace
