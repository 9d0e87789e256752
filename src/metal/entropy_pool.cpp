#include "metal/entropy_pool.h"

namespace {
std::uint32_t metal_rotate(std::uint32_t value, unsigned by) { return (value << by) | (value >> (32 - by)); }
}  // namespace

// The pool only has to keep the samples' variation, not hide it: whoever
// takes it hashes it (the TLS layer's HMAC-DRBG). A multiply spreads a
// sample's low bits, where the variation is, over the whole word, and each
// word also takes in its neighbour, so that nothing cancels out when the
// same sample comes twice.
void metal_pool_mix(MetalEntropyPool* pool, std::uint32_t sample, std::uint8_t quarters) {
  const std::uint8_t i = pool->next % METAL_POOL_WORDS;
  const std::uint32_t before = pool->words[(i + METAL_POOL_WORDS - 1) % METAL_POOL_WORDS];
  pool->words[i] = metal_rotate(pool->words[i], 7) ^ (sample * 0x9E3779B1u) ^ metal_rotate(before, 19);
  pool->next = static_cast<std::uint8_t>((i + 1) % METAL_POOL_WORDS);
  const std::uint32_t count = pool->quarters + quarters;
  pool->quarters = static_cast<std::uint16_t>(count > METAL_POOL_MAX_QUARTERS ? METAL_POOL_MAX_QUARTERS : count);
}

std::uint16_t metal_pool_bits(const MetalEntropyPool& pool) { return static_cast<std::uint16_t>(pool.quarters / 4); }

std::uint16_t metal_pool_take(MetalEntropyPool* pool, std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) {
    const std::uint32_t word = pool->words[(i / 4) % METAL_POOL_WORDS];
    out[i] = static_cast<std::uint8_t>(word >> (8 * (i % 4)));
  }
  const std::uint32_t bits = metal_pool_bits(*pool);
  const std::uint32_t room = std::uint32_t{size} * 8;
  pool->quarters = 0;
  return static_cast<std::uint16_t>(bits < room ? bits : room);
}
