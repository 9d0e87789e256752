#include "pc/uart.h"

#include "pc/pic.h"

namespace {

constexpr std::uint8_t PC_UART_LSR_ERRORS = PC_UART_LSR_OE | PC_UART_LSR_PE | PC_UART_LSR_FE | PC_UART_LSR_BI;
constexpr std::uint8_t PC_UART_MSR_DELTAS = 0x0F;
constexpr std::uint8_t PC_UART_MSR_TERI = 0x04;  // ring indicator went off
constexpr std::uint8_t PC_UART_MCR_BITS = 0x1F;
constexpr std::uint8_t PC_UART_IER_BITS = 0x0F;
constexpr std::uint8_t PC_UART_PORTS = 8;

// As the BIOS leaves the ports: 1200 baud, 8N1, everything off, a modem attached.
constexpr std::uint8_t PC_UART_POWER_ON_DLL = 96;
constexpr std::uint8_t PC_UART_POWER_ON_LCR = 0x03;

constexpr std::uint16_t PC_UART_BASES[PC_UARTS] = {PC_COM1_BASE, PC_COM2_BASE, PC_COM3_BASE, PC_COM4_BASE};
constexpr std::uint8_t PC_UART_IRQS[PC_UARTS] = {PC_COM1_IRQ, PC_COM2_IRQ, PC_COM1_IRQ, PC_COM2_IRQ};

PcUart pc_uarts[PC_UARTS];

bool pc_uart_dlab(const PcUart& uart) { return (uart.lcr & PC_UART_LCR_DLAB) != 0; }

// The receive trigger level that FCR's top two bits choose.
constexpr std::uint8_t PC_UART_TRIGGERS[4] = {1, 4, 8, 14};

bool pc_uart_thr_empty(const PcUart& uart) { return (uart.lsr & PC_UART_LSR_THRE) != 0; }

std::uint8_t pc_uart_cause(const PcUart& uart) {
  if ((uart.ier & PC_UART_IER_RLS) && (uart.lsr & PC_UART_LSR_ERRORS)) return PC_UART_IIR_RLS;
  if ((uart.ier & PC_UART_IER_RDA) && (uart.lsr & PC_UART_LSR_DR)) {
    // Below the trigger level the chip waits four characters' time before it
    // says so; the model says so at once.
    if (uart.fifo_on && uart.rx_count < uart.rx_trigger) return PC_UART_IIR_TIMEOUT;
    return PC_UART_IIR_RDA;
  }
  if ((uart.ier & PC_UART_IER_THRE) && uart.thre_pending) return PC_UART_IIR_THRE;
  if ((uart.ier & PC_UART_IER_MS) && (uart.msr & PC_UART_MSR_DELTAS)) return PC_UART_IIR_MS;
  return PC_UART_IIR_NONE;
}

std::uint8_t pc_uart_rx_pop(PcUart& uart) {
  const std::uint8_t byte = uart.rx_fifo[0];
  for (std::uint8_t i = 1; i < uart.rx_count; ++i) uart.rx_fifo[i - 1] = uart.rx_fifo[i];
  --uart.rx_count;
  return byte;
}

void pc_uart_write_fcr(PcUart& uart, std::uint8_t value) {
  if (uart.chip != PcUartChip::UART_16550A) return;  // a 16450 has no FIFO control
  const bool on = (value & PC_UART_FCR_ENABLE) != 0;
  // Turning the FIFOs on or off empties them, as do the clear bits.
  if (on != uart.fifo_on || (value & PC_UART_FCR_CLEAR_RX)) {
    uart.rx_count = 0;
    uart.lsr = static_cast<std::uint8_t>(uart.lsr & ~PC_UART_LSR_DR);
  }
  if (on != uart.fifo_on || (value & PC_UART_FCR_CLEAR_TX)) {
    uart.tx_count = 0;
    if (!pc_uart_thr_empty(uart)) uart.thre_pending = true;
    uart.lsr |= PC_UART_LSR_THRE | PC_UART_LSR_TEMT;
  }
  uart.fifo_on = on;
  uart.rx_trigger = PC_UART_TRIGGERS[(value & PC_UART_FCR_TRIGGER) >> 6];
}

// Ports sharing an IRQ drive one line: it is high while any of them, with OUT2
// set, has a cause pending.
void pc_uart_drive_line(std::uint8_t irq) {
  bool high = false;
  for (const PcUart& uart : pc_uarts) {
    if (uart.irq == irq && (uart.mcr & PC_UART_MCR_OUT2) && pc_uart_cause(uart) != PC_UART_IIR_NONE) high = true;
  }
  // Passing the low state on matters as much as the high one: it is how the line drops after a
  // read has cleared the last cause.
  pc_pic_set_line(irq, high);
}

std::uint8_t pc_uart_read_register(PcUart& uart, std::uint8_t offset) {
  switch (offset) {
    case PC_UART_DATA:
      if (pc_uart_dlab(uart)) return uart.dll;
      if (uart.fifo_on) {
        if (uart.rx_count == 0) return uart.rbr;
        uart.rbr = pc_uart_rx_pop(uart);
        if (uart.rx_count == 0) uart.lsr = static_cast<std::uint8_t>(uart.lsr & ~PC_UART_LSR_DR);
        return uart.rbr;
      }
      uart.lsr = static_cast<std::uint8_t>(uart.lsr & ~PC_UART_LSR_DR);
      return uart.rbr;
    case PC_UART_IER: return pc_uart_dlab(uart) ? uart.dlm : uart.ier;
    case PC_UART_IIR: {
      const std::uint8_t cause = pc_uart_cause(uart);
      if (cause == PC_UART_IIR_THRE || uart.thre_rule == PcUartThreRule::ANY_IIR_READ_ENDS) uart.thre_pending = false;
      return static_cast<std::uint8_t>(cause | (uart.fifo_on ? PC_UART_IIR_FIFOS : 0));
    }
    case PC_UART_LCR: return uart.lcr;
    case PC_UART_MCR: return uart.mcr;
    case PC_UART_LSR: {
      const std::uint8_t status = uart.lsr;
      uart.lsr = static_cast<std::uint8_t>(uart.lsr & ~PC_UART_LSR_ERRORS);
      return status;
    }
    case PC_UART_MSR: {
      const std::uint8_t status = uart.msr;
      uart.msr = static_cast<std::uint8_t>(uart.msr & ~PC_UART_MSR_DELTAS);
      return status;
    }
    default: return uart.scratch;
  }
}

void pc_uart_write_register(PcUart& uart, std::uint8_t offset, std::uint8_t value) {
  switch (offset) {
    case PC_UART_DATA:
      if (pc_uart_dlab(uart)) {
        uart.dll = value;
        break;
      }
      if (uart.fifo_on) {
        // A full FIFO drops the byte, as the chip does.
        if (uart.tx_count < PC_UART_FIFO_SIZE) uart.tx_fifo[uart.tx_count++] = value;
      } else {
        // A byte written over one the line has not taken yet replaces it.
        uart.thr = value;
      }
      uart.lsr = static_cast<std::uint8_t>(uart.lsr & ~(PC_UART_LSR_THRE | PC_UART_LSR_TEMT));
      uart.thre_pending = false;
      break;
    case PC_UART_IER: {
      if (pc_uart_dlab(uart)) {
        uart.dlm = value;
        break;
      }
      // Enabling the transmitter-empty interrupt while the holding register is
      // empty raises it at once: that is how a driver starts sending. QEMU's
      // chip raises it on every write that has the bit set.
      const bool enabling = (value & PC_UART_IER_THRE) != 0 &&
                            ((uart.ier & PC_UART_IER_THRE) == 0 || uart.thre_rule == PcUartThreRule::EVERY_IER_WRITE);
      uart.ier = static_cast<std::uint8_t>(value & PC_UART_IER_BITS);
      if (enabling && pc_uart_thr_empty(uart)) uart.thre_pending = true;
      break;
    }
    case PC_UART_LCR: uart.lcr = value; break;
    case PC_UART_MCR: uart.mcr = static_cast<std::uint8_t>(value & PC_UART_MCR_BITS); break;
    case PC_UART_FCR: pc_uart_write_fcr(uart, value); break;
    case PC_UART_SCRATCH: uart.scratch = value; break;
    default: break;  // line and modem status are read-only
  }
}

}  // namespace

PcUart* pc_uart_at(std::uint16_t base) {
  for (PcUart& uart : pc_uarts) {
    if (uart.base == base) return &uart;
  }
  return nullptr;
}

PcUart* pc_uart_decoding(std::uint16_t port, std::uint8_t* offset) {
  for (PcUart& uart : pc_uarts) {
    // The sum is computed as int, so a base near the top of the port range could not wrap round.
    if (port >= uart.base && port < uart.base + PC_UART_PORTS) {
      *offset = static_cast<std::uint8_t>(port - uart.base);
      return &uart;
    }
  }
  return nullptr;
}

std::uint8_t pc_uart_read(PcUart& uart, std::uint8_t offset) {
  const std::uint8_t value = pc_uart_read_register(uart, offset);
  pc_uart_drive_line(uart.irq);
  return value;
}

void pc_uart_write(PcUart& uart, std::uint8_t offset, std::uint8_t value) {
  pc_uart_write_register(uart, offset, value);
  pc_uart_drive_line(uart.irq);
}

bool pc_uart_line_put(PcUart& uart, std::uint8_t byte, bool framing_error) {
  if (uart.fifo_on) {
    if (uart.rx_count == PC_UART_FIFO_SIZE) return false;
    uart.rx_fifo[uart.rx_count++] = byte;
  } else {
    if (uart.lsr & PC_UART_LSR_DR) return false;
    uart.rbr = byte;
  }
  uart.lsr |= PC_UART_LSR_DR;
  if (framing_error) uart.lsr |= PC_UART_LSR_FE;
  pc_uart_drive_line(uart.irq);
  return true;
}

bool pc_uart_line_holds(const PcUart& uart) { return (uart.lsr & PC_UART_LSR_THRE) == 0; }

bool pc_uart_line_take(PcUart& uart, std::uint8_t* byte) {
  if (!pc_uart_line_holds(uart)) return false;
  if (uart.fifo_on) {
    *byte = uart.tx_fifo[0];
    for (std::uint8_t i = 1; i < uart.tx_count; ++i) uart.tx_fifo[i - 1] = uart.tx_fifo[i];
    if (--uart.tx_count != 0) return true;  // more to send: THR is not empty yet
  } else {
    *byte = uart.thr;
  }
  uart.lsr |= PC_UART_LSR_THRE | PC_UART_LSR_TEMT;
  uart.thre_pending = true;
  pc_uart_drive_line(uart.irq);
  return true;
}

void pc_uart_line_modem(PcUart& uart, std::uint8_t status) {
  const std::uint8_t before = uart.msr;
  const std::uint8_t changed = static_cast<std::uint8_t>((before ^ status) & 0xF0);
  // Changes not yet read are kept, so a line that drops and comes back between two reads still
  // shows as changed. From 0xB0 with none recorded, a new status of 0xA0 changes CTS alone and
  // leaves 0xA1.
  std::uint8_t deltas = static_cast<std::uint8_t>(before & PC_UART_MSR_DELTAS);
  if (changed & PC_UART_MSR_CTS) deltas |= 0x01;
  if (changed & PC_UART_MSR_DSR) deltas |= 0x02;
  // Ring counts only when it goes off, unlike the other three lines, which count both ways.
  if ((before & PC_UART_MSR_RI) && !(status & PC_UART_MSR_RI)) deltas |= PC_UART_MSR_TERI;
  if (changed & PC_UART_MSR_DCD) deltas |= 0x08;
  uart.msr = static_cast<std::uint8_t>((status & 0xF0) | deltas);
  pc_uart_drive_line(uart.irq);
}

std::uint64_t pc_uart_byte_time_ns(const PcUart& uart) { return pc_uart_byte_time_scaled(uart) / PC_UART_TIME_SCALE; }

std::uint64_t pc_uart_byte_time_scaled(const PcUart& uart) {
  const std::uint32_t data_bits = 5u + (uart.lcr & PC_UART_LCR_WORD);
  const std::uint32_t parity_bits = (uart.lcr & PC_UART_LCR_PARITY) ? 1 : 0;
  std::uint32_t half_stop_bits = 2;
  if (uart.lcr & PC_UART_LCR_STOP2) half_stop_bits = data_bits == 5 ? 3 : 4;
  const std::uint64_t half_bits = 2 * (1 + data_bits + parity_bits) + half_stop_bits;
  std::uint64_t divisor = std::uint64_t{uart.dll} | (std::uint64_t{uart.dlm} << 8);
  if (divisor == 0) divisor = 0x10000;  // the chip counts a zero divisor as 65536
  // Half bits at CLOCK_BAUD / divisor bits a second.
  return half_bits * divisor * 1'000'000'000ull;
}

void pc_uart_reset() {
  for (std::uint8_t i = 0; i < PC_UARTS; ++i) {
    PcUart& uart = pc_uarts[i];
    uart = PcUart{};
    uart.base = PC_UART_BASES[i];
    uart.irq = PC_UART_IRQS[i];
    uart.lcr = PC_UART_POWER_ON_LCR;
    uart.dll = PC_UART_POWER_ON_DLL;
    uart.lsr = PC_UART_LSR_THRE | PC_UART_LSR_TEMT;
    uart.msr = PC_UART_MODEM_ATTACHED;
    uart.rx_trigger = 1;
  }
  for (const PcUart& uart : pc_uarts) pc_uart_drive_line(uart.irq);
}
