// The processor's I/O ports, as they are: the real UART and the real 8259.
#include "pc/ports.h"

#include "metal/cpu.h"

std::uint8_t pc_inb(std::uint16_t port) { return metal_inb(port); }
void pc_outb(std::uint16_t port, std::uint8_t value) { metal_outb(port, value); }
