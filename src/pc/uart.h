// The serial ports: 8250/16450 UARTs without FIFOs (or, set per port, a
// 16550A with its two 16-byte FIFOs) at the four standard base ports, COM1
// and COM3 on IRQ 4, COM2 and COM4 on IRQ 3. The processor side is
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

enum class PcUartChip : std::uint8_t { UART_16450, UART_16550A };

// When the transmitter-empty cause arises and ends. Every chip raises it when
// the holding register empties while the interrupt is enabled, and writing
// THR ends it.
enum class PcUartThreRule : std::uint8_t {
  // The datasheets: enabling the interrupt (0 to 1) with THR empty raises it;
  // reading IIR ends it when IIR reports it.
  DATASHEET,
  // QEMU's: every IER write with the bit set and THR empty raises it again.
  EVERY_IER_WRITE,
  // Bochs': only enabling raises it, and every IIR read ends it, whatever
  // cause IIR reports.
  ANY_IIR_READ_ENDS,
};

struct PcUart {
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t rbr, thr, ier, lcr, mcr, lsr, msr, scratch;
  std::uint8_t dll, dlm;  // divisor latch
  bool thre_pending;      // transmitter-empty cause, until IIR reports it or THR is written
  PcUartChip chip;        // set before use; reset gives the 16450
  PcUartThreRule thre_rule;
  // The 16550A's FIFOs, while FCR has them on: received bytes (with a
  // framing error flag each) and bytes to send, oldest first.
  bool fifo_on;
  std::uint8_t rx_trigger;
  std::uint8_t rx_count, tx_count;
  std::uint8_t rx_fifo[PC_UART_FIFO_SIZE], tx_fifo[PC_UART_FIFO_SIZE];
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
// still holds an unread byte (with the FIFO on: while the FIFO is full), so
// the caller keeps it and paces; with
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
// The same time exactly, in units of 1 / PC_UART_TIME_SCALE nanosecond, so
// that bytes sent back to back keep to the rate (960 in exactly one second at
// 9600 baud 8N1) without a rounding error per byte.
constexpr std::uint64_t PC_UART_TIME_SCALE = 2 * PC_UART_CLOCK_BAUD;
std::uint64_t pc_uart_byte_time_scaled(const PcUart& uart);

void pc_uart_reset();
