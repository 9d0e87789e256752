// A fixed arena of memory handed out in blocks: the heap from which the
// serial driver's rings come. First fit over a chain of blocks, each behind a
// small header; a freed block joins its free neighbours, so that the rings
// can be had again after the port was closed.
#pragma once
#include <cstddef>
#include <cstdint>

struct MetalArena {
  std::uint8_t* memory;
  std::size_t size;
  std::uint16_t live;  // blocks handed out and not yet returned
};

// `memory` must be aligned to 8 bytes; `size` is rounded down to 8.
void metal_arena_init(MetalArena& arena, std::uint8_t* memory, std::size_t size);
// A block of `size` bytes aligned to 8, or null when no free block is that large.
void* metal_arena_alloc(MetalArena& arena, std::size_t size);
// Returns a block from metal_arena_alloc; null, or a pointer the arena never
// gave (or gave and took back), does nothing.
void metal_arena_free(MetalArena& arena, void* block);
