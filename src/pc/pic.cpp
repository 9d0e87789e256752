#include "pc/pic.h"

namespace {

constexpr std::uint8_t PC_PIC_OCW3 = 0x08;           // bits 4-3 = 01: an operation command word 3
constexpr std::uint8_t PC_PIC_OCW3_MASK = 0x18;
constexpr std::uint8_t PC_PIC_OCW3_READ_ISR = 0x03;  // low bits 11: reads give the in-service register
constexpr std::uint8_t PC_PIC_ICW1 = 0x10;           // bit 4: start of initialisation
constexpr std::uint8_t PC_PIC_SPECIFIC_EOI = 0x60;   // | IRQ number

std::uint8_t pc_pic_imr;
std::uint8_t pc_pic_isr;
std::uint8_t pc_pic_lines;   // levels of the eight input lines
std::uint8_t pc_pic_edges;   // rising edges not yet acknowledged
bool pc_pic_read_isr;

std::uint8_t pc_pic_bit(std::uint8_t irq) { return static_cast<std::uint8_t>(1u << irq); }

// Bit number of the lowest set bit (the highest priority), 8 when none.
std::uint8_t pc_pic_first(std::uint8_t bits) {
  std::uint8_t irq = 0;
  while (irq < 8 && (bits & pc_pic_bit(irq)) == 0) ++irq;
  return irq;
}

}  // namespace

std::uint8_t pc_pic_requests() { return static_cast<std::uint8_t>(pc_pic_edges & pc_pic_lines); }
std::uint8_t pc_pic_in_service() { return pc_pic_isr; }

std::uint8_t pc_pic_read(std::uint16_t port) {
  if (port == PC_PIC_MASK) return pc_pic_imr;
  return pc_pic_read_isr ? pc_pic_isr : pc_pic_requests();
}

void pc_pic_write(std::uint16_t port, std::uint8_t value) {
  if (port == PC_PIC_MASK) {
    pc_pic_imr = value;
    return;
  }
  if (value & PC_PIC_ICW1) return;  // the BIOS has initialised the controller; nothing re-initialises it
  if ((value & PC_PIC_OCW3_MASK) == PC_PIC_OCW3) {
    if (value & 0x02) pc_pic_read_isr = (value & PC_PIC_OCW3_READ_ISR) == PC_PIC_OCW3_READ_ISR;
    return;
  }
  if (value == PC_PIC_EOI) {
    const std::uint8_t irq = pc_pic_first(pc_pic_isr);
    if (irq < 8) pc_pic_isr = static_cast<std::uint8_t>(pc_pic_isr & ~pc_pic_bit(irq));
  } else if ((value & 0xF8) == PC_PIC_SPECIFIC_EOI) {
    pc_pic_isr = static_cast<std::uint8_t>(pc_pic_isr & ~pc_pic_bit(value & 7));
  }
}

void pc_pic_set_line(std::uint8_t irq, bool high) {
  if (irq > 7) return;
  const std::uint8_t bit = pc_pic_bit(irq);
  if (high && (pc_pic_lines & bit) == 0) pc_pic_edges |= bit;
  if (high) {
    pc_pic_lines |= bit;
  } else {
    pc_pic_lines = static_cast<std::uint8_t>(pc_pic_lines & ~bit);
  }
}

int pc_pic_acknowledge() {
  const std::uint8_t ready = static_cast<std::uint8_t>(pc_pic_requests() & ~pc_pic_imr);
  const std::uint8_t irq = pc_pic_first(ready);
  if (irq >= pc_pic_first(pc_pic_isr)) return -1;  // none, or nothing outranks what is in service
  pc_pic_edges = static_cast<std::uint8_t>(pc_pic_edges & ~pc_pic_bit(irq));
  pc_pic_isr |= pc_pic_bit(irq);
  return irq;
}

void pc_pic_reset() {
  pc_pic_imr = PC_PIC_POWER_ON_MASK;
  pc_pic_isr = 0;
  pc_pic_lines = 0;
  pc_pic_edges = 0;
  pc_pic_read_isr = false;
}
