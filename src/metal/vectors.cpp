// The interrupt vector table behind DOS's get and set vector services, and
// the code addresses the system's handlers are named by. The stubs dispatch
// every hardware interrupt through this table, so that a handler the system
// installs is the one that runs.
#include "pc/vectors.h"

#include "metal/cpu.h"
#include "metal/machine.h"
#include "pc/serial_chips.h"

namespace {

constexpr std::uint16_t METAL_CODE_SLOT_SIZE = 16;
constexpr std::uint8_t METAL_SLAVE_COMMAND = 0xA0;
constexpr std::uint8_t METAL_PIC_READ_ISR = 0x0B;
constexpr std::uint8_t METAL_SPURIOUS_IRQ = 7;

PcHandler metal_code_slots[PC_CODE_SLOTS];
PcFarPtr metal_vector_table[256];
volatile std::uint32_t metal_taken;

void metal_unexpected_irq() { metal_outb(PC_PIC_COMMAND, PC_PIC_EOI); }

}  // namespace

PcFarPtr pc_code_address(PcHandler handler) {
  for (std::uint8_t slot = 0; slot < PC_CODE_SLOTS; ++slot) {
    if (metal_code_slots[slot] == nullptr) metal_code_slots[slot] = handler;
    if (metal_code_slots[slot] == handler) {
      return PcFarPtr{PC_CODE_SEGMENT, static_cast<std::uint16_t>(slot * METAL_CODE_SLOT_SIZE)};
    }
  }
  return PcFarPtr{0, 0};
}

PcHandler pc_code_at(PcFarPtr address) {
  if (address.segment != PC_CODE_SEGMENT || address.offset % METAL_CODE_SLOT_SIZE != 0) return nullptr;
  const unsigned slot = address.offset / METAL_CODE_SLOT_SIZE;
  return slot < PC_CODE_SLOTS ? metal_code_slots[slot] : nullptr;
}

PcFarPtr pc_vector_get(std::uint8_t vector) {
  const bool were_on = metal_interrupts_off();
  const PcFarPtr address = metal_vector_table[vector];
  metal_interrupts_restore(were_on);
  return address;
}

// Both halves change together: an interrupt never finds half a vector.
void pc_vector_set(std::uint8_t vector, PcFarPtr address) {
  const bool were_on = metal_interrupts_off();
  metal_vector_table[vector] = address;
  metal_interrupts_restore(were_on);
}

std::uint32_t pc_interrupts_taken() { return metal_taken; }
std::uint32_t metal_interrupts_taken() { return metal_taken; }

void metal_vectors_setup() {
  const PcFarPtr unexpected = pc_code_address(metal_unexpected_irq);
  for (std::uint8_t irq = 0; irq < 8; ++irq) {
    pc_vector_set(static_cast<std::uint8_t>(PC_PIC_VECTOR_BASE + irq), unexpected);
  }
  pc_vector_set(PC_PIC_VECTOR_BASE + 0, pc_code_address(metal_timer_isr));
  pc_vector_set(PC_PIC_VECTOR_BASE + 1, pc_code_address(metal_keyboard_isr));
}

void metal_irq(std::uint8_t irq) {
  if (irq >= 8) {
    // The slave's lines stay masked; should one fire, both controllers end it.
    metal_outb(METAL_SLAVE_COMMAND, PC_PIC_EOI);
    metal_outb(PC_PIC_COMMAND, PC_PIC_EOI);
    return;
  }
  if (irq == METAL_SPURIOUS_IRQ) {
    // A request that vanished before the acknowledge shows as IRQ 7 with
    // nothing in service: no handler, and no end of interrupt.
    metal_outb(PC_PIC_COMMAND, METAL_PIC_READ_ISR);
    const std::uint8_t in_service = metal_inb(PC_PIC_COMMAND);
    if (!(in_service & 0x80)) return;
  }
  metal_taken = metal_taken + 1;
  metal_entropy_event(irq);
  const PcHandler handler = pc_code_at(metal_vector_table[PC_PIC_VECTOR_BASE + irq]);
  if (handler) {
    handler();
  } else {
    metal_unexpected_irq();  // a vector into nowhere: the interrupt must still end
  }
}
