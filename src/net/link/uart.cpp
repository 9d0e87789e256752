#include "net/link/uart.h"

#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/vectors.h"

namespace {

// Register offsets from uart_base.
constexpr std::uint16_t UART_DATA = 0;  // divisor latch low while DLAB is set
constexpr std::uint16_t UART_IER = 1;   // divisor latch high while DLAB is set
constexpr std::uint16_t UART_IIR = 2;
constexpr std::uint16_t UART_LCR = 3;
constexpr std::uint16_t UART_MCR = 4;
constexpr std::uint16_t UART_LSR = 5;
constexpr std::uint16_t UART_MSR = 6;

constexpr std::uint16_t UART_PIC_COMMAND = 0x20;
constexpr std::uint16_t UART_PIC_MASK = 0x21;
constexpr std::uint8_t UART_PIC_EOI = 0x20;

constexpr std::uint8_t UART_LCR_DLAB = 0x80;
constexpr std::uint8_t UART_MCR_DTR_OUT2 = 0x09;
constexpr std::uint8_t UART_IER_OFF = 0x00;
constexpr std::uint8_t UART_IER_RECEIVE = 0x0D;  // received data, line status, modem status
constexpr std::uint8_t UART_IER_ALL = 0x0F;      // and transmitter empty
constexpr std::uint8_t UART_MSR_RI = 0x40;
constexpr std::uint8_t UART_LINE_ERROR_BYTE = 0x21;  // '!' stands in for a byte received badly

constexpr std::uint8_t UART_IIR_MODEM = 0;
constexpr std::uint8_t UART_IIR_TRANSMIT = 2;
constexpr std::uint8_t UART_IIR_RECEIVE = 4;
constexpr std::uint8_t UART_IIR_LINE = 6;

constexpr std::int32_t UART_CLOCK_BAUD = 115200;
constexpr std::int32_t UART_DEFAULT_RATE = 2400;

struct UartPort {
  char name;
  std::uint16_t base;
  std::uint8_t irq;
};

constexpr UartPort UART_PORTS[] = {
    {'1', 0x3F8, 4}, {'2', 0x2F8, 3}, {'3', 0x3E8, 4}, {'4', 0x2E8, 3}, {'P', 0x8070, 4},
};

std::uint16_t uart_base;
std::uint8_t uart_irq;
UartRing* uart_rx;  // null while closed
UartRing* uart_tx;
std::uint8_t uart_msr;

// Saved at open, restored at close.
PcFarPtr uart_saved_vector;
std::uint8_t uart_saved_lcr;
std::uint8_t uart_saved_mcr;
std::uint8_t uart_saved_dll;
std::uint8_t uart_saved_dlm;
std::uint8_t uart_saved_imr;

std::uint8_t uart_in(std::uint16_t offset) { return pc_inb(static_cast<std::uint16_t>(uart_base + offset)); }
void uart_out(std::uint16_t offset, std::uint8_t value) {
  pc_outb(static_cast<std::uint16_t>(uart_base + offset), value);
}

std::uint8_t uart_vector() { return static_cast<std::uint8_t>(uart_irq + 8); }

PcFarPtr uart_get_vector(std::uint8_t vector) {
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_VECTOR, vector);
  pc_int(PC_INT_DOS, regs);
  return PcFarPtr{regs.es, regs.bx};
}

void uart_set_vector(std::uint8_t vector, PcFarPtr handler) {
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_SET_VECTOR, vector);
  regs.ds = handler.segment;
  regs.dx = handler.offset;
  pc_int(PC_INT_DOS, regs);
}

// The rate as a C library would read it: leading white space, a sign, digits
// up to the first non-digit, in 32 bits.
std::int32_t uart_parse_rate(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<std::uint32_t>(*text++ - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint8_t uart_line_control(char data_bits, char parity, char stop_bits) {
  std::uint8_t bits = 0x00;
  switch (parity) {
    case 'E': case 'e': bits = 0x18; break;
    case 'O': case 'o': bits = 0x08; break;
    case 'S': case 's': bits = 0x28; break;
    default: break;
  }
  switch (data_bits) {
    case '5': break;
    case '6': bits |= 0x01; break;
    case '7': bits |= 0x02; break;
    default: bits |= 0x03; break;
  }
  if (stop_bits == '2') bits |= 0x04;
  return bits;
}

bool uart_is_open() { return uart_rx != nullptr; }

}  // namespace

// The main loop and the handler share each ring: the producer alone moves
// put_pos, the consumer alone moves get_pos, and both change `free`. On the PC
// each change of `free` is one read-modify-write instruction the interrupt
// cannot split; on the host the handler runs only between main-loop passes,
// never inside these functions, so the plain increments here are just as
// indivisible.
UartRing* uart_ring_new(std::uint16_t size) {
  void* block = pc_heap_alloc(sizeof(UartRing) + size);
  if (!block) return nullptr;
  auto* ring = static_cast<UartRing*>(block);
  ring->size = size;
  ring->put_pos = 0;
  ring->get_pos = 0;
  ring->free = size;
  ring->buf = static_cast<std::uint8_t*>(block) + sizeof(UartRing);
  return ring;
}

void uart_ring_free(UartRing* ring) { pc_heap_free(ring); }

int uart_ring_put(UartRing* ring, std::uint8_t byte) {
  if (ring->free == 0) return -1;
  ring->buf[ring->put_pos] = byte;
  ring->put_pos = static_cast<std::uint16_t>(ring->put_pos + 1 == ring->size ? 0 : ring->put_pos + 1);
  --ring->free;
  return ring->free;
}

int uart_ring_get(UartRing* ring) {
  if (ring->free == ring->size) return -1;
  const std::uint8_t byte = ring->buf[ring->get_pos];
  ring->get_pos = static_cast<std::uint16_t>(ring->get_pos + 1 == ring->size ? 0 : ring->get_pos + 1);
  ++ring->free;
  return byte;
}

int uart_open(char port) {
  UartRing* rx = uart_ring_new(UART_RX_SIZE);
  if (!rx) return 0;
  UartRing* tx = uart_ring_new(UART_TX_SIZE);
  if (!tx) {
    uart_ring_free(rx);
    return 0;
  }
  uart_close();  // one port at a time: opening another moves the driver there
  uart_rx = rx;
  uart_tx = tx;
  uart_base = UART_PORTS[0].base;
  uart_irq = UART_PORTS[0].irq;
  for (const UartPort& p : UART_PORTS) {
    if (p.name == port) {
      uart_base = p.base;
      uart_irq = p.irq;
    }
  }
  uart_out(UART_IER, UART_IER_OFF);
  uart_saved_lcr = uart_in(UART_LCR);
  uart_saved_mcr = uart_in(UART_MCR);
  uart_out(UART_LCR, static_cast<std::uint8_t>(uart_in(UART_LCR) | UART_LCR_DLAB));
  uart_saved_dll = uart_in(UART_DATA);
  uart_saved_dlm = uart_in(UART_IER);
  uart_out(UART_LCR, static_cast<std::uint8_t>(uart_in(UART_LCR) & ~UART_LCR_DLAB));
  uart_out(UART_MCR, UART_MCR_DTR_OUT2);
  uart_saved_vector = uart_get_vector(uart_vector());
  uart_set_vector(uart_vector(), pc_code_address(uart_isr));
  uart_saved_imr = pc_inb(UART_PIC_MASK);
  pc_outb(UART_PIC_MASK, static_cast<std::uint8_t>(uart_saved_imr & ~(1u << uart_irq)));
  return 1;
}

void uart_set_params(const char* rate, char data_bits, char parity, char stop_bits) {
  if (!uart_is_open()) return;  // no port was selected, so no port may be written
  uart_out(UART_LCR, static_cast<std::uint8_t>(uart_in(UART_LCR) | UART_LCR_DLAB));
  std::int32_t baud = uart_parse_rate(rate);
  if (baud == 0) baud = UART_DEFAULT_RATE;
  std::int32_t divisor = UART_CLOCK_BAUD / baud;
  // Above 115200 baud the quotient is 0, which the chip would count as 65536:
  // the fastest rate the chip has is the nearer wish.
  if (divisor == 0) divisor = 1;
  const auto latch = static_cast<std::uint32_t>(divisor);
  uart_out(UART_DATA, static_cast<std::uint8_t>(latch & 0xFF));
  uart_out(UART_IER, static_cast<std::uint8_t>((latch >> 8) & 0xFF));
  uart_out(UART_LCR, uart_line_control(data_bits, parity, stop_bits));
  uart_out(UART_MCR, UART_MCR_DTR_OUT2);
  uart_out(UART_IER, UART_IER_RECEIVE);
}

int uart_getc() {
  if (!uart_is_open()) return -1;
  return uart_ring_get(uart_rx);
}

int uart_putc(std::uint8_t byte) {
  if (!uart_is_open()) return -1;
  if ((uart_msr & UART_MSR_RI) == 0) uart_raise_dtr();
  const int free = uart_ring_put(uart_tx, byte);
  if (free < 0) return -1;
  // The UART answers with a transmitter-empty interrupt once its holding
  // register is empty, which starts sending or keeps it going.
  uart_out(UART_IER, UART_IER_ALL);
  return free;
}

std::uint16_t uart_tx_room() { return uart_is_open() ? uart_tx->free : 0; }

void uart_close() {
  if (!uart_is_open()) return;
  uart_out(UART_IER, UART_IER_OFF);
  uart_out(UART_MCR, uart_saved_mcr);
  uart_out(UART_LCR, static_cast<std::uint8_t>(uart_in(UART_LCR) | UART_LCR_DLAB));
  uart_out(UART_DATA, uart_saved_dll);
  uart_out(UART_IER, uart_saved_dlm);
  uart_out(UART_LCR, uart_saved_lcr);
  pc_outb(UART_PIC_MASK, uart_saved_imr);
  uart_set_vector(uart_vector(), uart_saved_vector);
  uart_ring_free(uart_rx);
  uart_ring_free(uart_tx);
  uart_rx = nullptr;
  uart_tx = nullptr;
}

void uart_raise_dtr() {
  if (!uart_is_open()) return;
  uart_out(UART_MCR, static_cast<std::uint8_t>(uart_in(UART_MCR) | 0x01));
}

// Serves every pending cause, one byte per cause and pass, until the UART
// reports none; then ends the interrupt at the controller.
void uart_isr() {
  for (;;) {
    const std::uint8_t cause = static_cast<std::uint8_t>(uart_in(UART_IIR) & 0x0F);
    if (cause == UART_IIR_MODEM) {
      uart_msr = uart_in(UART_MSR);
    } else if (cause == UART_IIR_TRANSMIT) {
      if (uart_tx->free == uart_tx->size) {
        uart_out(UART_IER, UART_IER_RECEIVE);
      } else {
        uart_out(UART_DATA, static_cast<std::uint8_t>(uart_ring_get(uart_tx)));
      }
    } else if (cause == UART_IIR_RECEIVE) {
      uart_ring_put(uart_rx, uart_in(UART_DATA));  // a byte that finds the ring full is lost
    } else if (cause == UART_IIR_LINE) {
      uart_in(UART_LSR);
      uart_in(UART_DATA);
      uart_ring_put(uart_rx, UART_LINE_ERROR_BYTE);
    } else {
      break;
    }
  }
  uart_msr = uart_in(UART_MSR);
  pc_outb(UART_PIC_COMMAND, UART_PIC_EOI);
}
