// The real PC's gathered randomness: samples of the timer chip's counter taken
// when something outside the machine happens, folded into a small pool, with a
// count of the entropy they are believed to carry. Plain computation, tested on
// the host; the device around it is src/metal/entropy.cpp.
#pragma once
#include <cstdint>

constexpr std::uint8_t METAL_POOL_WORDS = 16;  // 512 bits
// The count is kept in quarter bits, up to what the pool can hold.
constexpr std::uint16_t METAL_POOL_MAX_QUARTERS = METAL_POOL_WORDS * 32 * 4;

struct MetalEntropyPool {
  std::uint32_t words[METAL_POOL_WORDS];
  std::uint8_t next;
  std::uint16_t quarters;
};

// Folds one sample into the pool, crediting it with `quarters` quarter bits.
void metal_pool_mix(MetalEntropyPool* pool, std::uint32_t sample, std::uint8_t quarters);
// Whole bits on hand.
std::uint16_t metal_pool_bits(const MetalEntropyPool& pool);
// Writes the pool into out[0, size) (repeated when size is larger) and returns
// the bits they carry, at most 8 x size; the pool's count is then spent.
std::uint16_t metal_pool_take(MetalEntropyPool* pool, std::uint8_t* out, std::uint16_t size);
