// The secure connection's randomness (the client random, the ECDHE keys, the
// record nonces): BearSSL's HMAC-DRBG over SHA-256, seeded from the machine's
// random device and never from the time alone.
#pragma once
#include <bearssl.h>

#include <cstdint>

constexpr std::uint16_t TLS_SEED_BITS = 128;
constexpr std::uint8_t TLS_SEED_CHUNK = 32;  // bytes read from the device at a time
constexpr std::uint8_t TLS_SEED_READS = 4;

// Seeds `drbg` when the device gives at least TLS_SEED_BITS bits; false, with
// the generator untouched, when it does not hold that much yet (on a real PC
// just after start, before keys and bytes have come in): the caller asks
// again later.
bool tls_random_seed(br_hmac_drbg_context* drbg);
