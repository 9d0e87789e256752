// The cable behind a serial port: it joins a UART's line side to an endpoint
// on the host (a byte source towards the PC and a byte sink from it) and moves
// bytes either as fast as the two ends take them or paced at the programmed
// speed (9600 baud 8N1: 960 bytes a second each way). For tests it can lose,
// damage or mis-frame bytes.
//
// The host attaches an endpoint after power-on and calls pc_serial_run from its
// service and halt hooks; the UARTs' interrupt handlers run inside it, between
// bytes, which is between main-loop passes. One line per UART.
//
// Timing on a paced line: a byte handed to an idle wire starts at the moment
// it is handed over, and one that waited for the wire starts as the byte
// before it ends. The line looks at each end at every run and whenever a
// byte ends, so a byte the endpoint (or the system, in the transmitter) had
// ready when it looks counts as handed over then.
#pragma once
#include <cstddef>
#include <cstdint>

// Speeds.
constexpr std::uint8_t PC_SERIAL_FULL_SPEED = 0;  // no time on the wire
constexpr std::uint8_t PC_SERIAL_PACED = 1;       // each byte takes its time at the UART's divisor and framing

// Directions, for faults.
constexpr std::uint8_t PC_SERIAL_TO_PC = 0;
constexpr std::uint8_t PC_SERIAL_FROM_PC = 1;

// At most this many bytes start each way in one pc_serial_run on one line.
constexpr std::uint16_t PC_SERIAL_RUN_BYTES = 1024;

struct PcSerialEndpoint {
  // The next byte for the PC; false when the endpoint has none now.
  bool (*to_pc)(void* context, std::uint8_t* byte);
  // A byte the PC sent; false when the endpoint cannot take it now: the line
  // keeps it, offers it again at the next run, and sends nothing else meanwhile.
  bool (*from_pc)(void* context, std::uint8_t byte);
  void* context;
  // How many more bytes the endpoint holds for the PC; may be null. Bytes it
  // holds go back to back, so the host need not wake for each (see
  // pc_serial_deadline).
  std::size_t (*to_pc_waiting)(void* context) = nullptr;
};

// Faults of one direction; all zero: none. Bytes are counted from 1 per
// direction from attach on; a fault hits the byte as it starts on the wire.
struct PcSerialFaults {
  std::uint32_t drop_every;             // the Nth, 2Nth, ... byte is lost
  bool (*drop_if)(std::uint8_t byte);   // bytes for which this answers true are lost
  std::uint32_t damage_every;           // the Nth, 2Nth, ... byte has damage_mask XORed in
  std::uint8_t damage_mask;
  std::uint32_t framing_error_every;    // towards the PC: the Nth, 2Nth, ... byte has a framing error
};

// Joins the UART at `base` to `endpoint`, replacing any endpoint it had; false
// when no UART is at `base`.
bool pc_serial_attach(std::uint16_t base, const PcSerialEndpoint& endpoint, std::uint8_t speed);
void pc_serial_detach(std::uint16_t base);
void pc_serial_set_faults(std::uint16_t base, std::uint8_t direction, const PcSerialFaults& faults);

// Moves every byte due by `now_ns` (a monotonic time; an earlier time than the
// last is taken as the last) on every line, in time order, running the
// pending interrupt handlers after each byte that changes a UART.
void pc_serial_run(std::uint64_t now_ns);

// The earliest time at which pc_serial_run has a byte to finish or start (on a
// full-speed line: at once, while a byte waits for a free wire); false when
// nothing waits for time. The host also wakes when an endpoint has a byte or
// room for one.
//
// Bytes towards the PC that follow each other without a gap need not be seen
// one by one: while the endpoint says it holds more, the time named is the end
// of the last of them, or PC_SERIAL_BATCH_NS after the last run if that is
// sooner. Each byte still reaches the UART at its own time within the run.
bool pc_serial_deadline(std::uint64_t* when_ns);
constexpr std::uint64_t PC_SERIAL_BATCH_NS = 20'000'000;

// Power-on: every line detached.
void pc_serial_reset();
