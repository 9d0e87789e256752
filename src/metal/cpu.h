// The processor's few instructions that C++ cannot say: port I/O, the
// interrupt flag and the halt. The real PC only: the Linux program never
// includes this.
#pragma once
#include <cstdint>

inline std::uint8_t metal_inb(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

inline void metal_outb(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

// A write to an unused port: about a microsecond, for chips that need a pause
// between two accesses (the 8259 during its initialisation, the CMOS clock).
inline void metal_io_pause() { metal_outb(0x80, 0); }

// Interrupts off, returning whether they were on, and back as they were.
inline bool metal_interrupts_off() {
  std::uint32_t flags;
  asm volatile("pushfl; popl %0; cli" : "=r"(flags) : : "memory");
  return (flags & 0x200) != 0;
}
inline void metal_interrupts_restore(bool were_on) {
  if (were_on) asm volatile("sti" : : : "memory");
}

// Waits for the next interrupt with interrupts on. STI takes effect only after
// the instruction that follows it, so no interrupt can slip in between the
// caller's last check (made with interrupts off) and the HLT.
inline void metal_wait_for_interrupt() { asm volatile("sti; hlt" : : : "memory"); }
