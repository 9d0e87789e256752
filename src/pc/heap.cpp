/*
 * Wraps malloc and free with a count of live blocks and a scripted run of failures that each
 * allocation consults first.
 */
#include "pc/heap.h"

#include <cstdlib>

namespace {
std::uint16_t pc_heap_live;
std::uint16_t pc_heap_successes_left;
std::uint16_t pc_heap_failures_left;
}

void* pc_heap_alloc(std::size_t size) {
  // Successes count down only while failures remain: pc_heap_fail(2, 1) gives two blocks, one
  // null, then normal service.
  if (pc_heap_failures_left > 0) {
    if (pc_heap_successes_left == 0) {
      --pc_heap_failures_left;
      return nullptr;
    }
    --pc_heap_successes_left;
  }
  void* block = std::malloc(size);
  if (block) ++pc_heap_live;
  return block;
}

void pc_heap_free(void* block) {
  if (!block) return;
  std::free(block);
  --pc_heap_live;
}

std::uint16_t pc_heap_blocks() { return pc_heap_live; }

void pc_heap_fail(std::uint16_t successes, std::uint16_t failures) {
  pc_heap_successes_left = successes;
  pc_heap_failures_left = failures;
}

// Blocks still out stay counted.
void pc_heap_reset() { pc_heap_fail(0, 0); }
