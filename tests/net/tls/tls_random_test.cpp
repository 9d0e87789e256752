// The seed of the secure connection's random generator: from the machine's
// random device only, and only when it has enough.
#include "net/tls/tls_random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "pc/entropy.h"

namespace {

int source_calls;
std::uint8_t source_next;

bool counting_source(std::uint8_t* out, std::uint16_t size) {
  ++source_calls;
  for (std::uint16_t i = 0; i < size; ++i) out[i] = source_next++;
  return true;
}

bool failing_source(std::uint8_t*, std::uint16_t) {
  ++source_calls;
  return false;
}

std::array<std::uint8_t, 32> output(br_hmac_drbg_context* drbg) {
  std::array<std::uint8_t, 32> out{};
  br_hmac_drbg_generate(drbg, out.data(), out.size());
  return out;
}

class Seed : public testing::Test {
 protected:
  void SetUp() override {
    source_calls = 0;
    source_next = 0;
  }
  void TearDown() override { pc_entropy_attach(nullptr); }
};

TEST_F(Seed, IsRefusedWithoutEntropyAndLeavesTheGeneratorAlone) {
  for (PcEntropySource source : {static_cast<PcEntropySource>(nullptr), &failing_source}) {
    pc_entropy_attach(source);
    br_hmac_drbg_context drbg;
    std::memset(&drbg, 0x5A, sizeof drbg);
    const br_hmac_drbg_context before = drbg;
    EXPECT_FALSE(tls_random_seed(&drbg));
    EXPECT_EQ(std::memcmp(&drbg, &before, sizeof drbg), 0);
  }
}

TEST_F(Seed, ComesFromTheDevicesBytes) {
  pc_entropy_attach(counting_source);
  br_hmac_drbg_context drbg;
  ASSERT_TRUE(tls_random_seed(&drbg));
  EXPECT_EQ(source_calls, 1);  // 32 bytes of a source that counts each at 8 bits
  // The same as a generator seeded with the bytes the device gave.
  std::uint8_t expected_seed[TLS_SEED_CHUNK];
  for (std::uint8_t i = 0; i < TLS_SEED_CHUNK; ++i) expected_seed[i] = i;
  br_hmac_drbg_context expected;
  br_hmac_drbg_init(&expected, &br_sha256_vtable, expected_seed, sizeof expected_seed);
  EXPECT_EQ(output(&drbg), output(&expected));
  // A second seed takes fresh bytes and differs.
  br_hmac_drbg_context again;
  ASSERT_TRUE(tls_random_seed(&again));
  br_hmac_drbg_init(&expected, &br_sha256_vtable, expected_seed, sizeof expected_seed);
  EXPECT_NE(output(&again), output(&expected));
}

}  // namespace
