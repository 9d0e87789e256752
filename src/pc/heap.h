// The DOS heap: the only dynamic memory the system has (the serial driver's
// two rings come from it).
#pragma once
#include <cstddef>
#include <cstdint>

// A block of `size` bytes, or null when the heap has no room.
void* pc_heap_alloc(std::size_t size);
// Returns a block from pc_heap_alloc; null does nothing.
void pc_heap_free(void* block);

// Blocks handed out and not yet returned.
std::uint16_t pc_heap_blocks();

// For tests: after `successes` more allocations succeed, the next `failures`
// ones find no room. Power-on turns this off.
void pc_heap_fail(std::uint16_t successes, std::uint16_t failures);
void pc_heap_reset();
