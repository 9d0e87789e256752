#include "net/link/uart.h"

#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/serial_chips.h"
#include "pc/vectors.h"

namespace {

constexpr std::uint8_t UART_MCR_DTR_OUT2 = PC_UART_MCR_DTR | PC_UART_MCR_OUT2;
constexpr std::uint8_t UART_IER_OFF = 0x00;
// Received data, line status, modem status; and with transmitter empty.
constexpr std::uint8_t UART_IER_RECEIVE = PC_UART_IER_RDA | PC_UART_IER_RLS | PC_UART_IER_MS;
constexpr std::uint8_t UART_IER_ALL = UART_IER_RECEIVE | PC_UART_IER_THRE;
constexpr std::uint8_t UART_LINE_ERROR_BYTE = 0x21;  // '!' stands in for a byte received badly
// With a 16550's FIFO the receive interrupt comes at 8 bytes: at 115200 baud
// that leaves the other 8 places, 0.7 ms, for the handler to begin before a
// byte is lost (14 would leave 0.17 ms, too little behind a slow BIOS call on a
// 386); at 9600 baud it is one interrupt per 8 bytes, and a shorter tail comes
// with the chip's timeout after four characters' time.
constexpr std::uint8_t UART_FCR_ON = PC_UART_FCR_ENABLE | PC_UART_FCR_CLEAR_RX | PC_UART_FCR_CLEAR_TX |
                                     PC_UART_FCR_TRIGGER_8;
// Every pass of the handler serves one cause; a chip that keeps reporting
// causes must not hold the handler for ever. (A port with no chip reads 0xFF,
// which names no cause.)
constexpr int UART_HANDLER_PASSES = 64;

constexpr std::int32_t UART_CLOCK_BAUD = static_cast<std::int32_t>(PC_UART_CLOCK_BAUD);
constexpr std::int32_t UART_DEFAULT_RATE = 2400;

struct UartPort {
  char name;
  std::uint16_t base;
  std::uint8_t irq;
};

constexpr UartPort UART_PORTS[] = {
    {'1', PC_COM1_BASE, PC_COM1_IRQ}, {'2', PC_COM2_BASE, PC_COM2_IRQ}, {'3', PC_COM3_BASE, PC_COM1_IRQ},
    {'4', PC_COM4_BASE, PC_COM2_IRQ}, {'P', 0x8070, PC_COM1_IRQ},
};

std::uint16_t uart_base;
std::uint8_t uart_irq;
UartRing* uart_rx;  // null while closed
UartRing* uart_tx;
std::uint8_t uart_msr;
std::uint8_t uart_ier;           // what IER holds, so that it is written only on a change
std::uint8_t uart_tx_burst = 1;  // bytes the transmitter takes at once: 16 with the FIFO
UartLineErrors uart_errors;

// Saved at open, restored at close.
bool uart_saved_fifo;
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
    case 'E': case 'e': bits = PC_UART_LCR_PARITY | PC_UART_LCR_EVEN; break;
    case 'O': case 'o': bits = PC_UART_LCR_PARITY; break;
    case 'S': case 's': bits = PC_UART_LCR_PARITY | PC_UART_LCR_STICK; break;
    default: break;
  }
  switch (data_bits) {  // the word length is 5 plus the two low bits
    case '5': break;
    case '6': bits |= 0x01; break;
    case '7': bits |= 0x02; break;
    default: bits |= PC_UART_LCR_WORD; break;
  }
  if (stop_bits == '2') bits |= PC_UART_LCR_STOP2;
  return bits;
}

bool uart_is_open() { return uart_rx != nullptr; }

void uart_set_ier(std::uint8_t value) {
  if (uart_ier == value) return;
  uart_ier = value;
  uart_out(PC_UART_IER, value);
}

// Reads the line status, counting the errors it reports (reading it clears them).
std::uint8_t uart_line_status() {
  const std::uint8_t status = uart_in(PC_UART_LSR);
  if (status & PC_UART_LSR_OE) ++uart_errors.overruns;
  if (status & PC_UART_LSR_PE) ++uart_errors.parity;
  if (status & PC_UART_LSR_FE) ++uart_errors.framing;
  if (status & PC_UART_LSR_BI) ++uart_errors.breaks;
  return status;
}

// Moves bytes from the ring into the empty holding register (or FIFO), then
// keeps the transmitter-empty interrupt on for the rest; with the ring empty
// it turns that interrupt off, so that an idle transmitter raises nothing.
// The holding register is written before the interrupt is enabled, so no
// chip's rule about enabling with THR empty decides whether sending goes on.
void uart_send_burst() {
  if (uart_tx->free == uart_tx->size) {
    uart_set_ier(UART_IER_RECEIVE);
    return;
  }
  for (std::uint8_t i = 0; i < uart_tx_burst; ++i) {
    const int byte = uart_ring_get(uart_tx);
    if (byte < 0) break;
    uart_out(PC_UART_DATA, static_cast<std::uint8_t>(byte));
  }
  uart_set_ier(UART_IER_ALL);
}

// Takes every byte the receiver holds (one, or the FIFO's), a byte received
// badly as '!'. `status` is the line status just read: its error bits belong
// to the byte now in the receive buffer, and reading it again would lose them.
void uart_receive(std::uint8_t status) {
  for (std::uint8_t i = 0; i < PC_UART_FIFO_SIZE && (status & PC_UART_LSR_DR); ++i) {
    const std::uint8_t byte = uart_in(PC_UART_DATA);
    // A byte that finds the ring full is lost.
    uart_ring_put(uart_rx, (status & (PC_UART_LSR_PE | PC_UART_LSR_FE | PC_UART_LSR_BI)) ? UART_LINE_ERROR_BYTE : byte);
    status = uart_line_status();
  }
}

// With interrupts kept out: THR empty and bytes waiting means that no
// transmitter-empty interrupt is on its way (some chips end it on any IIR
// read, whatever cause that read reported), so sending starts again here.
void uart_restart_transmitter() {
  if (uart_tx->free == uart_tx->size) return;
  const std::uint8_t status = uart_line_status();
  if (status & PC_UART_LSR_DR) uart_receive(status);  // keeps the byte's error bits with it
  if (status & PC_UART_LSR_THRE) uart_send_burst();
}

// The handler's work, also done from the main loop with the port's IRQ masked.
void uart_serve() {
  for (int pass = 0; pass < UART_HANDLER_PASSES; ++pass) {
    const std::uint8_t cause = static_cast<std::uint8_t>(uart_in(PC_UART_IIR) & PC_UART_IIR_CAUSE);
    if (cause == PC_UART_IIR_MS) {
      uart_msr = uart_in(PC_UART_MSR);
    } else if (cause == PC_UART_IIR_THRE) {
      uart_send_burst();
    } else if (cause == PC_UART_IIR_RDA || cause == PC_UART_IIR_TIMEOUT || cause == PC_UART_IIR_RLS) {
      uart_receive(uart_line_status());
    } else {
      break;
    }
  }
  uart_restart_transmitter();
}

// The main loop's check: a transmitter left idle with bytes in the ring is
// started again with the port's interrupt masked at the controller, so that
// the handler cannot run in between (a request that comes meanwhile is
// latched and taken after). The causes pending are served first, as the
// handler would: reading IIR may end the transmitter's cause, and a received
// byte's line status is read once.
void uart_kick() {
  if (uart_tx->free == uart_tx->size) return;
  const std::uint8_t mask = pc_inb(PC_PIC_MASK);
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(mask | (1u << uart_irq)));
  uart_serve();
  pc_outb(PC_PIC_MASK, mask);
}

// The 16550A's FIFOs when the chip has them, told by IIR's top two bits once
// FCR turned them on; an 8250 or 16450 ignores FCR, and an early 16550 (only
// the top bit) has FIFOs that lose bytes, so they stay off.
void uart_start_fifo() {
  uart_out(PC_UART_FCR, UART_FCR_ON);
  if ((uart_in(PC_UART_IIR) & PC_UART_IIR_FIFOS) == PC_UART_IIR_FIFOS) {
    uart_tx_burst = PC_UART_FIFO_SIZE;
  } else {
    uart_out(PC_UART_FCR, 0);
    uart_tx_burst = 1;
  }
}

}  // namespace

// The main loop and the handler share each ring: the producer alone moves
// put_pos, the consumer alone moves get_pos, and both change `free`. Each
// change of `free` must be one read-modify-write instruction that the
// interrupt cannot split: a plain `++` compiles to a load and a store some
// instructions apart, and a handler running between them would have its own
// change overwritten (the ring then counts a byte too many or too few, and
// loses or repeats bytes). The atomic operations make it one locked
// instruction; the count is then read on its own, as the 386 has no
// instruction that changes a word and returns it.
namespace {
std::uint16_t uart_ring_free_now(const UartRing* ring) { return __atomic_load_n(&ring->free, __ATOMIC_ACQUIRE); }
}  // namespace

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
  if (uart_ring_free_now(ring) == 0) return -1;
  ring->buf[ring->put_pos] = byte;
  ring->put_pos = static_cast<std::uint16_t>(ring->put_pos + 1 == ring->size ? 0 : ring->put_pos + 1);
  __atomic_fetch_sub(&ring->free, 1, __ATOMIC_ACQ_REL);
  return uart_ring_free_now(ring);
}

int uart_ring_get(UartRing* ring) {
  if (uart_ring_free_now(ring) == ring->size) return -1;
  const std::uint8_t byte = ring->buf[ring->get_pos];
  ring->get_pos = static_cast<std::uint16_t>(ring->get_pos + 1 == ring->size ? 0 : ring->get_pos + 1);
  __atomic_fetch_add(&ring->free, 1, __ATOMIC_ACQ_REL);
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
  uart_out(PC_UART_IER, UART_IER_OFF);
  uart_ier = UART_IER_OFF;
  uart_errors = UartLineErrors{};
  uart_tx_burst = 1;
  uart_saved_fifo = (uart_in(PC_UART_IIR) & PC_UART_IIR_FIFOS) == PC_UART_IIR_FIFOS;
  uart_saved_lcr = uart_in(PC_UART_LCR);
  uart_saved_mcr = uart_in(PC_UART_MCR);
  uart_out(PC_UART_LCR, static_cast<std::uint8_t>(uart_in(PC_UART_LCR) | PC_UART_LCR_DLAB));
  uart_saved_dll = uart_in(PC_UART_DATA);
  uart_saved_dlm = uart_in(PC_UART_IER);
  uart_out(PC_UART_LCR, static_cast<std::uint8_t>(uart_in(PC_UART_LCR) & ~PC_UART_LCR_DLAB));
  uart_out(PC_UART_MCR, UART_MCR_DTR_OUT2);
  uart_saved_vector = uart_get_vector(uart_vector());
  uart_set_vector(uart_vector(), pc_code_address(uart_isr));
  uart_saved_imr = pc_inb(PC_PIC_MASK);
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(uart_saved_imr & ~(1u << uart_irq)));
  return 1;
}

void uart_set_params(const char* rate, char data_bits, char parity, char stop_bits) {
  if (!uart_is_open()) return;  // no port was selected, so no port may be written
  uart_out(PC_UART_LCR, static_cast<std::uint8_t>(uart_in(PC_UART_LCR) | PC_UART_LCR_DLAB));
  std::int32_t baud = uart_parse_rate(rate);
  if (baud == 0) baud = UART_DEFAULT_RATE;
  std::int32_t divisor = UART_CLOCK_BAUD / baud;
  // Above 115200 baud the quotient is 0, which the chip would count as 65536:
  // the fastest rate the chip has is the nearer wish.
  if (divisor == 0) divisor = 1;
  const auto latch = static_cast<std::uint32_t>(divisor);
  uart_out(PC_UART_DATA, static_cast<std::uint8_t>(latch & 0xFF));
  uart_out(PC_UART_IER, static_cast<std::uint8_t>((latch >> 8) & 0xFF));
  uart_out(PC_UART_LCR, uart_line_control(data_bits, parity, stop_bits));
  uart_out(PC_UART_MCR, UART_MCR_DTR_OUT2);
  uart_start_fifo();
  uart_set_ier(UART_IER_RECEIVE);
  // What was received before (at another rate) is noise.
  uart_line_status();
  uart_errors = UartLineErrors{};
}

int uart_getc() {
  if (!uart_is_open()) return -1;
  uart_kick();
  return uart_ring_get(uart_rx);
}

int uart_putc(std::uint8_t byte) {
  if (!uart_is_open()) return -1;
  if ((uart_msr & PC_UART_MSR_RI) == 0) uart_raise_dtr();
  const int free = uart_ring_put(uart_tx, byte);
  if (free < 0) return -1;
  // An idle transmitter starts now; one that is sending takes the byte from
  // the ring at its next interrupt (or the main loop's check, if that is lost).
  if ((uart_ier & PC_UART_IER_THRE) == 0) uart_kick();
  return free;
}

std::uint16_t uart_tx_room() { return uart_is_open() ? uart_ring_free_now(uart_tx) : 0; }

UartLineErrors uart_line_errors() { return uart_errors; }

bool uart_has_fifo() { return uart_is_open() && uart_tx_burst > 1; }

void uart_close() {
  if (!uart_is_open()) return;
  uart_out(PC_UART_IER, UART_IER_OFF);
  uart_ier = UART_IER_OFF;
  uart_out(PC_UART_FCR, uart_saved_fifo ? static_cast<std::uint8_t>(PC_UART_FCR_ENABLE) : std::uint8_t{0});
  uart_out(PC_UART_MCR, uart_saved_mcr);
  uart_out(PC_UART_LCR, static_cast<std::uint8_t>(uart_in(PC_UART_LCR) | PC_UART_LCR_DLAB));
  uart_out(PC_UART_DATA, uart_saved_dll);
  uart_out(PC_UART_IER, uart_saved_dlm);
  uart_out(PC_UART_LCR, uart_saved_lcr);
  pc_outb(PC_PIC_MASK, uart_saved_imr);
  uart_set_vector(uart_vector(), uart_saved_vector);
  uart_ring_free(uart_rx);
  uart_ring_free(uart_tx);
  uart_rx = nullptr;
  uart_tx = nullptr;
}

void uart_raise_dtr() {
  if (!uart_is_open()) return;
  uart_out(PC_UART_MCR, static_cast<std::uint8_t>(uart_in(PC_UART_MCR) | PC_UART_MCR_DTR));
}

// Serves every pending cause until the UART reports none, restarts a
// transmitter whose interrupt went missing, then ends the interrupt at the
// controller.
void uart_isr() {
  if (uart_is_open()) uart_serve();
  uart_msr = uart_in(PC_UART_MSR);
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
}
