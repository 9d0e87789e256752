#include "metal/arena.h"

namespace {

constexpr std::size_t METAL_ARENA_ALIGN = 8;

// Each block starts with this header; the next block follows its bytes.
struct MetalBlock {
  std::uint32_t size;  // bytes after the header
  std::uint32_t used;  // 1 while handed out
};
static_assert(sizeof(MetalBlock) == METAL_ARENA_ALIGN);

MetalBlock* metal_arena_first(MetalArena& arena) { return reinterpret_cast<MetalBlock*>(arena.memory); }

MetalBlock* metal_arena_next(MetalArena& arena, MetalBlock* block) {
  std::uint8_t* next = reinterpret_cast<std::uint8_t*>(block) + sizeof(MetalBlock) + block->size;
  return next < arena.memory + arena.size ? reinterpret_cast<MetalBlock*>(next) : nullptr;
}

}  // namespace

void metal_arena_init(MetalArena& arena, std::uint8_t* memory, std::size_t size) {
  arena.memory = memory;
  arena.size = size / METAL_ARENA_ALIGN * METAL_ARENA_ALIGN;
  arena.live = 0;
  if (arena.size < sizeof(MetalBlock)) {
    arena.size = 0;
    return;
  }
  MetalBlock* first = metal_arena_first(arena);
  first->size = static_cast<std::uint32_t>(arena.size - sizeof(MetalBlock));
  first->used = 0;
}

void* metal_arena_alloc(MetalArena& arena, std::size_t size) {
  if (arena.size == 0 || size > arena.size) return nullptr;
  const std::size_t wanted = (size + METAL_ARENA_ALIGN - 1) / METAL_ARENA_ALIGN * METAL_ARENA_ALIGN;
  for (MetalBlock* block = metal_arena_first(arena); block; block = metal_arena_next(arena, block)) {
    if (block->used || block->size < wanted) continue;
    // What is left over becomes a free block of its own when a header fits.
    if (block->size >= wanted + sizeof(MetalBlock)) {
      auto* rest = reinterpret_cast<MetalBlock*>(reinterpret_cast<std::uint8_t*>(block) + sizeof(MetalBlock) + wanted);
      rest->size = static_cast<std::uint32_t>(block->size - wanted - sizeof(MetalBlock));
      rest->used = 0;
      block->size = static_cast<std::uint32_t>(wanted);
    }
    block->used = 1;
    ++arena.live;
    return reinterpret_cast<std::uint8_t*>(block) + sizeof(MetalBlock);
  }
  return nullptr;
}

void metal_arena_free(MetalArena& arena, void* pointer) {
  if (!pointer || arena.size == 0) return;
  // Only a block the chain knows is taken back: a stray pointer changes nothing.
  MetalBlock* previous = nullptr;
  for (MetalBlock* block = metal_arena_first(arena); block; block = metal_arena_next(arena, block)) {
    if (reinterpret_cast<std::uint8_t*>(block) + sizeof(MetalBlock) == pointer) {
      if (!block->used) return;
      block->used = 0;
      --arena.live;
      MetalBlock* next = metal_arena_next(arena, block);
      if (next && !next->used) block->size += static_cast<std::uint32_t>(sizeof(MetalBlock) + next->size);
      if (previous && !previous->used) previous->size += static_cast<std::uint32_t>(sizeof(MetalBlock) + block->size);
      return;
    }
    previous = block;
  }
}
