/*
 * Routes each port access to the interrupt controller first, then to whichever UART decodes the
 * port. Writes are logged before they are routed, so those no device takes are recorded too. One
 * running counter both picks the ring slot and tells how much of the ring is valid.
 */
#include "pc/ports.h"

#include "pc/pic.h"
#include "pc/uart.h"

namespace {

constexpr std::uint8_t PC_PORT_OPEN_BUS = 0xFF;

PcPortWrite pc_port_log[PC_PORT_LOG_SIZE];
std::uint32_t pc_port_writes;  // since power-on; the log holds the latest of them

}  // namespace

std::uint8_t pc_inb(std::uint16_t port) {
  if (port == PC_PIC_COMMAND || port == PC_PIC_MASK) return pc_pic_read(port);
  std::uint8_t offset = 0;
  if (PcUart* uart = pc_uart_decoding(port, &offset)) return pc_uart_read(*uart, offset);
  return PC_PORT_OPEN_BUS;
}

void pc_outb(std::uint16_t port, std::uint8_t value) {
  pc_port_log[pc_port_writes % PC_PORT_LOG_SIZE] = PcPortWrite{port, value};
  ++pc_port_writes;
  if (port == PC_PIC_COMMAND || port == PC_PIC_MASK) {
    pc_pic_write(port, value);
    return;
  }
  std::uint8_t offset = 0;
  if (PcUart* uart = pc_uart_decoding(port, &offset)) pc_uart_write(*uart, offset, value);
}

std::uint32_t pc_port_write_count() { return pc_port_writes; }

std::uint16_t pc_port_log_size() {
  return pc_port_writes < PC_PORT_LOG_SIZE ? static_cast<std::uint16_t>(pc_port_writes) : PC_PORT_LOG_SIZE;
}

PcPortWrite pc_port_log_entry(std::uint16_t index) {
  // After 300 writes the oldest kept is number 44, so index 0 reads slot 44 and index 255 reads
  // slot 299 % 256 = 43.
  const std::uint32_t oldest = pc_port_writes - pc_port_log_size();
  return pc_port_log[(oldest + index) % PC_PORT_LOG_SIZE];
}

std::uint32_t pc_port_writes_to(std::uint16_t first, std::uint16_t last) {
  std::uint32_t count = 0;
  for (std::uint16_t i = 0; i < pc_port_log_size(); ++i) {
    const auto port = pc_port_log_entry(i).port;
    if (port >= first && port <= last) ++count;
  }
  return count;
}

// Old entries can stay in the array, since the log's size follows from the count.
void pc_ports_reset() { pc_port_writes = 0; }
