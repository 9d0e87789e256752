// The real PC's own parts that the system never sees: set-up at start, the
// hardware interrupts' way from the stubs to the handlers the vector table
// names, and the handlers the BIOS would have for the timer and keyboard.
#pragma once
#include <cstdint>

// Where the 8259s deliver IRQ 0 to 7 and 8 to 15: above the processor's
// exceptions. The system still speaks of IRQ n as vector 0x08 + n.
constexpr std::uint8_t METAL_IRQ_VECTOR_MASTER = 0x20;
constexpr std::uint8_t METAL_IRQ_VECTOR_SLAVE = 0x28;
constexpr std::uint8_t METAL_STUBS = 48;

// The boot command line as the loader gave it, kept before anything else can
// overwrite the loader's memory; empty when there was none.
const char* metal_boot_line();

// The GDT with flat code and data segments, and the IDT over the stubs.
void metal_cpu_setup();
// Both 8259s moved to their vectors and masked as DOS leaves them; the PIT at
// its default 18.2 Hz; the keyboard controller's output drained.
void metal_chips_setup();
// The power-on vector table: the timer's and keyboard's handlers on vectors
// 0x08 and 0x09, the handler for unexpected interrupts on the rest of 0x08 to
// 0x0F.
void metal_vectors_setup();

// A hardware interrupt on IRQ `irq`, with interrupts off: counted, and the
// handler the vector table names for it run.
void metal_irq(std::uint8_t irq);
std::uint32_t metal_interrupts_taken();
// The random device's sample of an interrupt on IRQ `irq` (src/metal/entropy.cpp).
void metal_entropy_event(std::uint8_t irq);

// The BIOS's own handlers.
void metal_timer_isr();
void metal_keyboard_isr();

// Text on QEMU's debug console (port 0xE9), where start-up messages and a
// fault's report go; on a real PC nothing listens there.
void metal_debug_write(const char* text);
void metal_debug_hex(std::uint32_t value);
