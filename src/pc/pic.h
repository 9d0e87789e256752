// The master 8259 interrupt controller: IRQ 0 to 7 on vectors 0x08 to 0x0F,
// edge-triggered, fixed priority (IRQ 0 highest), as the BIOS programs it.
#pragma once
#include <cstdint>

#include "pc/serial_chips.h"

// What DOS leaves: timer, keyboard, cascade and IRQ 6 open; the serial and
// printer lines masked until a driver opens them.
constexpr std::uint8_t PC_PIC_POWER_ON_MASK = 0xB8;

std::uint8_t pc_pic_read(std::uint16_t port);
void pc_pic_write(std::uint16_t port, std::uint8_t value);

// A device drives its interrupt line. A request is latched when the line rises
// and holds only while the line stays high: a line that is already high when
// its interrupt ends raises no new request until it falls and rises again.
void pc_pic_set_line(std::uint8_t irq, bool high);

// The processor takes an interrupt: the highest-priority request that is not
// masked and outranks everything in service moves into service, and its IRQ
// is returned; -1 when there is none.
int pc_pic_acknowledge();

std::uint8_t pc_pic_requests();    // latched requests whose lines are still high
std::uint8_t pc_pic_in_service();

void pc_pic_reset();
