/*
 * Turns pending interrupts into calls of C++ functions. A handler gets a slot, the slot gives it a
 * far address, and that address is stored in the vector table in the machine's memory; dispatch
 * goes the same way back, from vector to address to slot to function. Reading the table at each
 * interrupt means a vector changed by a program takes effect at the next one.
 */
#include "pc/vectors.h"

#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace {

constexpr std::uint16_t PC_VECTOR_SEGMENT = 0x0000;
constexpr std::uint16_t PC_CODE_SLOT_SIZE = 16;
// Each delivery clears the request it serves, so the loop ends by itself; the
// bound only stops a handler that keeps raising its own line.
constexpr std::uint8_t PC_DISPATCH_LIMIT = 64;

PcHandler pc_code_slots[PC_CODE_SLOTS];
bool pc_dispatching;
std::uint32_t pc_taken;

std::uint16_t pc_vector_offset(std::uint8_t vector) { return static_cast<std::uint16_t>(vector * 4u); }

// Without the end-of-interrupt command the controller would keep this interrupt in service and
// hold back those of equal or lower priority.
void pc_bios_unexpected_irq() { pc_outb(PC_PIC_COMMAND, PC_PIC_EOI); }

}  // namespace

PcFarPtr pc_code_address(PcHandler handler) {
  // Slots fill from the front and are not freed here, so the first empty one proves the handler
  // has none yet. The third handler gets offset 32.
  for (std::uint8_t slot = 0; slot < PC_CODE_SLOTS; ++slot) {
    if (pc_code_slots[slot] == nullptr) pc_code_slots[slot] = handler;
    if (pc_code_slots[slot] == handler) {
      return PcFarPtr{PC_CODE_SEGMENT, static_cast<std::uint16_t>(slot * PC_CODE_SLOT_SIZE)};
    }
  }
  return PcFarPtr{0, 0};
}

PcHandler pc_code_at(PcFarPtr address) {
  if (address.segment != PC_CODE_SEGMENT || address.offset % PC_CODE_SLOT_SIZE != 0) return nullptr;
  const unsigned slot = address.offset / PC_CODE_SLOT_SIZE;
  return slot < PC_CODE_SLOTS ? pc_code_slots[slot] : nullptr;
}

PcFarPtr pc_vector_get(std::uint8_t vector) {
  const std::uint16_t at = pc_vector_offset(vector);
  return PcFarPtr{pc_peekw(PC_VECTOR_SEGMENT, static_cast<std::uint16_t>(at + 2)), pc_peekw(PC_VECTOR_SEGMENT, at)};
}

void pc_vector_set(std::uint8_t vector, PcFarPtr address) {
  const std::uint16_t at = pc_vector_offset(vector);
  pc_pokew(PC_VECTOR_SEGMENT, at, address.offset);
  pc_pokew(PC_VECTOR_SEGMENT, static_cast<std::uint16_t>(at + 2), address.segment);
}

void pc_dispatch_interrupts() {
  if (pc_dispatching) return;  // a handler runs with interrupts disabled
  pc_dispatching = true;
  for (std::uint8_t i = 0; i < PC_DISPATCH_LIMIT; ++i) {
    const int irq = pc_pic_acknowledge();
    if (irq < 0) break;
    // Counted before the vector is looked up, so an interrupt whose vector names no code counts
    // too.
    ++pc_taken;
    const auto vector = static_cast<std::uint8_t>(PC_PIC_VECTOR_BASE + irq);
    if (PcHandler handler = pc_code_at(pc_vector_get(vector))) handler();
  }
  pc_dispatching = false;
}

std::uint32_t pc_interrupts_taken() { return pc_taken; }

void pc_vectors_reset() {
  const PcFarPtr unexpected = pc_code_address(pc_bios_unexpected_irq);
  for (std::uint8_t irq = 0; irq < 8; ++irq) {
    pc_vector_set(static_cast<std::uint8_t>(PC_PIC_VECTOR_BASE + irq), unexpected);
  }
}
