/*
 * Hands console bytes to the one installed hook; empty writes and a null hook are ignored.
 */
#include "pc/console.h"

namespace {
PcConsoleHook pc_console_hook;
}

void pc_console_set_hook(PcConsoleHook hook) { pc_console_hook = hook; }

void pc_console_write(const std::uint8_t* bytes, std::uint16_t count) {
  if (pc_console_hook && count > 0) pc_console_hook(bytes, count);
}
