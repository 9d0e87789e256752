// The processor's I/O port space. The UARTs and the interrupt controller answer
// at their ports; a port with no device behind it reads 0xFF and ignores writes,
// as an open ISA bus does.
#pragma once
#include <cstdint>

std::uint8_t pc_inb(std::uint16_t port);
void pc_outb(std::uint16_t port, std::uint8_t value);

// Every write since power-on is counted, and the latest PC_PORT_LOG_SIZE are
// kept in order, so a test can tell what a driver programmed, or that it
// programmed nothing.
constexpr std::uint16_t PC_PORT_LOG_SIZE = 256;

struct PcPortWrite {
  std::uint16_t port;
  std::uint8_t value;
};

std::uint32_t pc_port_write_count();
// Writes to ports first..last among the kept ones.
std::uint32_t pc_port_writes_to(std::uint16_t first, std::uint16_t last);
// The index-th kept write, 0 the oldest kept; index below pc_port_log_size().
PcPortWrite pc_port_log_entry(std::uint16_t index);
std::uint16_t pc_port_log_size();

void pc_ports_reset();
