// The interrupt vector table at 0000:0000 (four bytes a vector: offset, then
// segment) and the code its far pointers name. Interrupt handlers are C++
// functions; the machine gives each one a far address in a reserved code
// segment, so that a vector, or a far pointer in a register pair, names it.
#pragma once
#include <cstdint>

struct PcFarPtr {
  std::uint16_t segment;
  std::uint16_t offset;
};

constexpr bool operator==(PcFarPtr a, PcFarPtr b) { return a.segment == b.segment && a.offset == b.offset; }

using PcHandler = void (*)();

constexpr std::uint16_t PC_CODE_SEGMENT = 0xF000;  // handler n at offset 16 × n
constexpr std::uint8_t PC_CODE_SLOTS = 32;

// The far address of `handler`, given to it on first use; 0000:0000 when every
// slot is taken.
PcFarPtr pc_code_address(PcHandler handler);
// The handler at `address`, or null when it names no known code.
PcHandler pc_code_at(PcFarPtr address);

PcFarPtr pc_vector_get(std::uint8_t vector);
void pc_vector_set(std::uint8_t vector, PcFarPtr address);

// The processor takes every pending hardware interrupt the controller lets
// through, calling the handler its vector names; a vector that names no known
// code does nothing (and the interrupt stays in service). Handlers never nest.
// Called only between main-loop passes and while the host waits.
void pc_dispatch_interrupts();
// Hardware interrupts taken since power-on (wrapping), so that the board can
// tell whether any came in a stretch of time.
std::uint32_t pc_interrupts_taken();

// Power-on: the hardware vectors 0x08 to 0x0F name the BIOS's handler for
// unexpected interrupts, which only ends the interrupt.
void pc_vectors_reset();
