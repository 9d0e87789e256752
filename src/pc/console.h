// The DOS console's standard output, before the system takes the screen over.
// The host prints what arrives here on its own standard output; tests capture it.
#pragma once
#include <cstdint>

using PcConsoleHook = void (*)(const std::uint8_t* bytes, std::uint16_t count);

// Where console output goes; null (the power-on state of a bare machine)
// discards it. Kept across power-on, so the host may set it before.
void pc_console_set_hook(PcConsoleHook hook);
void pc_console_write(const std::uint8_t* bytes, std::uint16_t count);
