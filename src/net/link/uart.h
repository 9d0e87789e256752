// The interrupt-driven serial port driver: one UART (8250/16450/16550A, its
// FIFOs used when it has them) on the
// master 8259. Its interrupt handler fills a 4096-byte receive ring and drains a
// 1280-byte transmit ring, both taken from the heap when the port opens; the
// main loop takes and queues bytes without waiting. One port is open at a time.
#pragma once
#include <cstdint>

#include "capacities.h"

constexpr std::uint16_t UART_RX_SIZE = OPT_UART_RX_SIZE;
constexpr std::uint16_t UART_TX_SIZE = OPT_UART_TX_SIZE;

// One allocation: the record, then its `size` storage bytes.
struct UartRing {
  std::uint16_t size;
  std::uint16_t put_pos;  // moved by the producer only
  std::uint16_t get_pos;  // moved by the consumer only
  std::uint16_t free;     // size when empty, 0 when full; both sides change it
  std::uint8_t* buf;
};

// Null when the heap has no room.
UartRing* uart_ring_new(std::uint16_t size);
void uart_ring_free(UartRing* ring);
// -1 when full, else the free places left after storing.
int uart_ring_put(UartRing* ring, std::uint8_t byte);
// The next byte (0 to 255), or -1 when empty.
int uart_ring_get(UartRing* ring);

// Opens the port named by `port` ('1' to '4', 'P'; anything else is '1') and
// installs the interrupt handler; the UART raises no interrupt until
// uart_set_params. 1 when open; 0 when a ring cannot be had, with nothing
// changed and no port touched.
int uart_open(char port);
// Speed from the decimal `rate` (empty, not a number or 0: 2400) and framing
// from the three characters; enables the UART's interrupts.
void uart_set_params(const char* rate, char data_bits, char parity, char stop_bits);
// The next received byte (0 to 255), or -1 when none waits. Called by the
// main loop's poll, it also starts the transmitter again when bytes wait and
// it is idle: no transmit path waits on an interrupt that may never come.
int uart_getc();
// Queues `byte`: -1 when the transmit ring is full (the byte is lost), else the
// free places left.
int uart_putc(std::uint8_t byte);
// Free places in the transmit ring; 0 while no port is open.
std::uint16_t uart_tx_room();

// Line status errors counted since the port's parameters were set.
struct UartLineErrors {
  std::uint16_t overruns;  // a byte came before the one before it was read
  std::uint16_t parity;
  std::uint16_t framing;   // no stop bit where one belonged: the wrong rate, or noise
  std::uint16_t breaks;
};
UartLineErrors uart_line_errors();
// True while the open port's 16550 FIFOs are in use.
bool uart_has_fifo();
// Restores the UART, the vector and the controller mask; frees both rings.
void uart_close();
void uart_raise_dtr();
// The handler on vector IRQ + 8.
void uart_isr();

// While no port is open (before uart_open, after a failed one, after
// uart_close) every call but uart_open and the ring operations does nothing:
// uart_getc and uart_putc return -1 and no I/O port is touched.
