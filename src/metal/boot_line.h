// The boot command line (GRUB's or QEMU's -append): words of the form
// NAME=value become the DOS environment, as the Linux program's settings do
// (IP=10.0.2.15 DNS=10.0.2.3 TZ=UTC+00:00). Other words (the kernel's own
// path, which loaders put first) are passed over.
#pragma once
#include <cstddef>

constexpr std::size_t METAL_BOOT_LINE_SIZE = 512;  // longer lines are cut
constexpr std::size_t METAL_BOOT_WORD_SIZE = 128;  // longer words are passed over

// Calls `set` for each NAME=value word, in order; returns how many it took.
int metal_boot_line_apply(const char* line, bool (*set)(const char* name, const char* value));
