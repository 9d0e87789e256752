// The register facts of the 8250/16450/16550 UART and of the master 8259 interrupt
// controller: where they sit and what their bits mean. One header for the
// machine's model of the chips, the system's serial driver and the host's
// serial device endpoint, so that all three speak of the same registers.
#pragma once
#include <cstdint>

// The four standard serial ports: COM1 and COM3 on IRQ 4, COM2 and COM4 on IRQ 3.
constexpr std::uint16_t PC_COM1_BASE = 0x3F8;
constexpr std::uint16_t PC_COM2_BASE = 0x2F8;
constexpr std::uint16_t PC_COM3_BASE = 0x3E8;
constexpr std::uint16_t PC_COM4_BASE = 0x2E8;
constexpr std::uint8_t PC_COM1_IRQ = 4;
constexpr std::uint8_t PC_COM2_IRQ = 3;

constexpr std::uint32_t PC_UART_CLOCK_BAUD = 115200;  // the rate at divisor 1

// Register offsets from the base port.
constexpr std::uint8_t PC_UART_DATA = 0;     // receive buffer / transmit holding; divisor low with DLAB
constexpr std::uint8_t PC_UART_IER = 1;      // interrupt enable; divisor high with DLAB
constexpr std::uint8_t PC_UART_IIR = 2;      // interrupt identification
constexpr std::uint8_t PC_UART_LCR = 3;      // line control
constexpr std::uint8_t PC_UART_MCR = 4;      // modem control
constexpr std::uint8_t PC_UART_LSR = 5;      // line status
constexpr std::uint8_t PC_UART_MSR = 6;      // modem status
constexpr std::uint8_t PC_UART_SCRATCH = 7;
constexpr std::uint8_t PC_UART_FCR = 2;      // FIFO control (write-only, the 16550's), where IIR is read

constexpr std::uint8_t PC_UART_IER_RDA = 0x01;   // received data available
constexpr std::uint8_t PC_UART_IER_THRE = 0x02;  // transmitter holding register empty
constexpr std::uint8_t PC_UART_IER_RLS = 0x04;   // receiver line status
constexpr std::uint8_t PC_UART_IER_MS = 0x08;    // modem status

// Interrupt identification (its low four bits), highest priority first; 1: nothing pending.
constexpr std::uint8_t PC_UART_IIR_CAUSE = 0x0F;
constexpr std::uint8_t PC_UART_IIR_RLS = 0x06;
constexpr std::uint8_t PC_UART_IIR_RDA = 0x04;
constexpr std::uint8_t PC_UART_IIR_THRE = 0x02;
constexpr std::uint8_t PC_UART_IIR_MS = 0x00;
constexpr std::uint8_t PC_UART_IIR_NONE = 0x01;
constexpr std::uint8_t PC_UART_IIR_TIMEOUT = 0x0C;  // 16550: bytes wait below the trigger level
constexpr std::uint8_t PC_UART_IIR_FIFOS = 0xC0;    // both set: the FIFOs are on (a 16550A)

// FIFO control: on, clear the receive FIFO, clear the transmit FIFO, and the
// receive trigger level in the top two bits (1, 4, 8 or 14 bytes).
constexpr std::uint8_t PC_UART_FCR_ENABLE = 0x01;
constexpr std::uint8_t PC_UART_FCR_CLEAR_RX = 0x02;
constexpr std::uint8_t PC_UART_FCR_CLEAR_TX = 0x04;
constexpr std::uint8_t PC_UART_FCR_TRIGGER = 0xC0;
constexpr std::uint8_t PC_UART_FCR_TRIGGER_1 = 0x00;
constexpr std::uint8_t PC_UART_FCR_TRIGGER_4 = 0x40;
constexpr std::uint8_t PC_UART_FCR_TRIGGER_8 = 0x80;
constexpr std::uint8_t PC_UART_FCR_TRIGGER_14 = 0xC0;
constexpr std::uint8_t PC_UART_FIFO_SIZE = 16;

// Line control: word length 5 + (bits 0-1), two stop bits, parity on, even
// parity, stick parity, divisor-latch access.
constexpr std::uint8_t PC_UART_LCR_WORD = 0x03;
constexpr std::uint8_t PC_UART_LCR_STOP2 = 0x04;
constexpr std::uint8_t PC_UART_LCR_PARITY = 0x08;
constexpr std::uint8_t PC_UART_LCR_EVEN = 0x10;
constexpr std::uint8_t PC_UART_LCR_STICK = 0x20;
constexpr std::uint8_t PC_UART_LCR_FRAMING = 0x1F;  // the bits that shape a character on the wire
constexpr std::uint8_t PC_UART_LCR_DLAB = 0x80;

constexpr std::uint8_t PC_UART_MCR_DTR = 0x01;
constexpr std::uint8_t PC_UART_MCR_RTS = 0x02;
constexpr std::uint8_t PC_UART_MCR_OUT2 = 0x08;  // gates the interrupt output onto the IRQ line

constexpr std::uint8_t PC_UART_LSR_DR = 0x01;
constexpr std::uint8_t PC_UART_LSR_OE = 0x02;
constexpr std::uint8_t PC_UART_LSR_PE = 0x04;
constexpr std::uint8_t PC_UART_LSR_FE = 0x08;
constexpr std::uint8_t PC_UART_LSR_BI = 0x10;
constexpr std::uint8_t PC_UART_LSR_THRE = 0x20;
constexpr std::uint8_t PC_UART_LSR_TEMT = 0x40;

constexpr std::uint8_t PC_UART_MSR_CTS = 0x10;
constexpr std::uint8_t PC_UART_MSR_DSR = 0x20;
constexpr std::uint8_t PC_UART_MSR_RI = 0x40;
constexpr std::uint8_t PC_UART_MSR_DCD = 0x80;

// The master 8259.
constexpr std::uint16_t PC_PIC_COMMAND = 0x20;  // end of interrupt; read: request or in-service register
constexpr std::uint16_t PC_PIC_MASK = 0x21;     // mask register, bit n masks IRQ n
constexpr std::uint8_t PC_PIC_EOI = 0x20;       // non-specific end of interrupt
constexpr std::uint8_t PC_PIC_VECTOR_BASE = 0x08;  // IRQ n raises vector 8 + n
