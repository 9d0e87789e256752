// The heap: a fixed arena in the image's own memory.
#include "pc/heap.h"

#include "capacities.h"
#include "metal/arena.h"
#include "metal/cpu.h"

namespace {
constexpr std::size_t METAL_HEAP_SIZE = OPT_METAL_HEAP_SIZE;
alignas(8) std::uint8_t metal_heap_memory[METAL_HEAP_SIZE];
MetalArena metal_heap;
bool metal_heap_ready;

MetalArena& metal_heap_arena() {
  if (!metal_heap_ready) {
    metal_arena_init(metal_heap, metal_heap_memory, sizeof metal_heap_memory);
    metal_heap_ready = true;
  }
  return metal_heap;
}
}  // namespace

void* pc_heap_alloc(std::size_t size) {
  const bool were_on = metal_interrupts_off();
  void* block = metal_arena_alloc(metal_heap_arena(), size);
  metal_interrupts_restore(were_on);
  return block;
}

void pc_heap_free(void* block) {
  const bool were_on = metal_interrupts_off();
  metal_arena_free(metal_heap_arena(), block);
  metal_interrupts_restore(were_on);
}

std::uint16_t pc_heap_blocks() { return metal_heap_arena().live; }
