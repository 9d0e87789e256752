// The serial ports: 8250/16450 UARTs without FIFOs at the four standard base
// ports, COM1 and COM3 on IRQ 4, COM2 and COM4 on IRQ 3. The processor side is
// the eight registers at the base port; the line side is what the cable (the
// serial line adaptor) does: deliver a received byte, take the byte to send.
// Loopback (modem control bit 4) is not modelled.
#pragma once
#include <cstdint>

#include "pc/serial_chips.h"

constexpr std::uint8_t PC_UARTS = 4;

// A modem that is switched on and connected: clear to send, data set ready,
// carrier detected, no ring.
constexpr std::uint8_t PC_UART_MODEM_ATTACHED = PC_UART_MSR_CTS | PC_UART_MSR_DSR | PC_UART_MSR_DCD;

struct PcUart {
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t rbr, thr, ier, lcr, mcr, lsr, msr, scratch;
  std::uint8_t dll, dlm;  // divisor latch
  bool thre_pending;      // transmitter-empty cause, until IIR reports it or THR is written
};

// The UART at `base`, or null.
PcUart* pc_uart_at(std::uint16_t base);
// The UART whose registers include `port`, with the register's offset; or null.
PcUart* pc_uart_decoding(std::uint16_t port, std::uint8_t* offset);

// Register access by the processor, with the chip's side effects (reading the
// receive buffer, the line status, the modem status or the identification
// clears what it reports).
std::uint8_t pc_uart_read(PcUart& uart, std::uint8_t offset);
void pc_uart_write(PcUart& uart, std::uint8_t offset, std::uint8_t value);

// Line side. A received byte completes: refused (false) while the receiver
// still holds an unread byte, so the caller keeps it and paces; with
// `framing_error` the line status reports a framing error for it.
bool pc_uart_line_put(PcUart& uart, std::uint8_t byte, bool framing_error);
// The transmitter holds a byte to send.
bool pc_uart_line_holds(const PcUart& uart);
// The line takes the byte to send; the holding register is empty again. False
// when there is none.
bool pc_uart_line_take(PcUart& uart, std::uint8_t* byte);
// The modem's status lines (CTS, DSR, RI, DCD in bits 4 to 7) change; the
// modem status register records the changes as the chip does.
void pc_uart_line_modem(PcUart& uart, std::uint8_t status);
// Time one character takes on the line at the programmed divisor and framing:
// start bit, data bits, parity, stop bits (1.5 for 5 data bits with two).
std::uint64_t pc_uart_byte_time_ns(const PcUart& uart);

void pc_uart_reset();
