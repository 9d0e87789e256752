// The machine's source of randomness, reached as a device: on Linux the
// host's random source behind the model (attached by the host at start); on a
// real PC what the machine layer gathers from the timing of outside events
// (the timer chip's counter at each interrupt of a key or a serial byte) and
// the CMOS clock (src/metal/entropy.cpp).
#pragma once
#include <cstdint>

// The bits of entropy the device holds now, by its own count.
std::uint16_t pc_entropy_bits();

// Fills out[0, size) and returns how many bits of entropy the bytes carry by
// the device's count (at most 8 x size): what it gave is spent. 0 when it has
// nothing (the bytes are then still written, and worthless).
std::uint16_t pc_entropy_read(std::uint8_t* out, std::uint16_t size);

// The model's device: a source that fills `size` bytes with fresh random
// bytes, or false when it cannot. None attached (a test machine): the device
// has nothing.
using PcEntropySource = bool (*)(std::uint8_t* out, std::uint16_t size);
void pc_entropy_attach(PcEntropySource source);
