#include "pc/serial_line.h"

#include "pc/uart.h"
#include "pc/vectors.h"

namespace {

// One direction of the cable: the byte on the wire and when the wire is free.
struct PcSerialWire {
  PcSerialFaults faults;
  std::uint32_t count;     // bytes started, for the every-Nth faults
  std::uint64_t free_at;   // the end of the byte on the wire, or of the last one
  std::uint64_t free_at_part;  // and the part of a nanosecond after it, in 1 / PC_UART_TIME_SCALE
  bool busy;
  bool lost;               // the byte on the wire is dropped when it ends
  bool framing_error;
  bool stalled;            // the far end refused the byte at its end; offered again at the next run
  std::uint8_t byte;
  // The next byte for this wire, handed over (by the endpoint, or written into
  // the UART's transmitter) at `ready_at`; it cannot start before then.
  bool ready;
  std::uint64_t ready_at;
  std::uint8_t ready_byte;  // towards the PC; from the PC it stays in the transmitter
};

struct PcSerialLine {
  PcUart* uart;            // null: nothing attached
  PcSerialEndpoint endpoint;
  std::uint8_t speed;
  bool started;
  std::uint64_t last_now;
  PcSerialWire to_pc;
  PcSerialWire from_pc;
};

PcSerialLine pc_serial_lines[PC_UARTS];

// The line of `uart`, or (with `claim`) a free one for it.
PcSerialLine* pc_serial_line(const PcUart* uart, bool claim) {
  PcSerialLine* free_line = nullptr;
  for (PcSerialLine& line : pc_serial_lines) {
    if (uart && line.uart == uart) return &line;
    if (!line.uart && !free_line) free_line = &line;
  }
  return uart && claim ? free_line : nullptr;
}

bool pc_serial_every(std::uint32_t every, std::uint32_t count) { return every != 0 && count % every == 0; }

std::uint64_t pc_serial_later(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

// `byte_time` in 1 / PC_UART_TIME_SCALE nanosecond.
void pc_serial_start(PcSerialWire& wire, std::uint8_t byte, std::uint64_t at, std::uint64_t byte_time,
                     bool to_pc) {
  const PcSerialFaults& f = wire.faults;
  ++wire.count;
  wire.busy = true;
  wire.ready = false;
  wire.byte = byte;
  wire.lost = pc_serial_every(f.drop_every, wire.count) || (f.drop_if && f.drop_if(byte));
  if (pc_serial_every(f.damage_every, wire.count)) wire.byte = static_cast<std::uint8_t>(byte ^ f.damage_mask);
  wire.framing_error = to_pc && pc_serial_every(f.framing_error_every, wire.count);
  // A byte that follows the one before without a gap starts where that one
  // really ended, so a run of bytes keeps the exact rate.
  const std::uint64_t end = (at == wire.free_at ? wire.free_at_part : 0) + byte_time;
  wire.free_at = at + end / PC_UART_TIME_SCALE;
  wire.free_at_part = end % PC_UART_TIME_SCALE;
}

// The line looks at the far end at `at`: a byte it has now was handed over
// now. The line holds one byte ahead, so that one handed over between runs
// starts at the run that finds it, not at the time of the run before.
void pc_serial_look_far_end(PcSerialLine& line, std::uint64_t at) {
  PcSerialWire& wire = line.to_pc;
  if (wire.ready || !line.endpoint.to_pc(line.endpoint.context, &wire.ready_byte)) return;
  wire.ready = true;
  wire.ready_at = at;
}

// Likewise the transmitter: a byte the system wrote since the line last
// looked was written now (or, by a handler the line ran, at that step).
void pc_serial_look_transmitter(PcSerialLine& line, std::uint64_t at) {
  PcSerialWire& wire = line.from_pc;
  if (wire.ready || !pc_uart_line_holds(*line.uart)) return;
  wire.ready = true;
  wire.ready_at = at;
}

// What happens next on a line, and when.
enum class PcSerialStep : std::uint8_t { none, to_pc_start, to_pc_end, from_pc_start, from_pc_end };

struct PcSerialRunState {
  std::uint64_t clock;      // the time of the step just taken
  std::uint16_t started_to_pc;
  std::uint16_t started_from_pc;
};

PcSerialStep pc_serial_next(const PcSerialLine& line, const PcSerialRunState& run, std::uint64_t now,
                            std::uint64_t* at) {
  PcSerialStep step = PcSerialStep::none;
  std::uint64_t best = now + 1;
  auto consider = [&](PcSerialStep candidate, std::uint64_t when) {
    if (when < best) {
      best = when;
      step = candidate;
    }
  };
  const PcSerialWire& in = line.to_pc;
  const PcSerialWire& out = line.from_pc;
  if (in.busy && !in.stalled) consider(PcSerialStep::to_pc_end, in.free_at);
  // A byte handed to an idle wire starts when it was handed over; one that
  // waited for the wire follows the byte before it without a gap.
  if (!in.busy && in.ready && run.started_to_pc < PC_SERIAL_RUN_BYTES) {
    consider(PcSerialStep::to_pc_start, pc_serial_later(in.free_at, in.ready_at));
  }
  if (out.busy && !out.stalled) consider(PcSerialStep::from_pc_end, out.free_at);
  if (!out.busy && out.ready && pc_uart_line_holds(*line.uart) && run.started_from_pc < PC_SERIAL_RUN_BYTES) {
    consider(PcSerialStep::from_pc_start, pc_serial_later(out.free_at, out.ready_at));
  }
  *at = pc_serial_later(best, run.clock);  // a byte that waited goes now
  return step;
}

// A byte refused at the last run goes again now; the wire behind it stood
// still meanwhile.
void pc_serial_resume(PcSerialWire& wire, std::uint64_t now) {
  if (!wire.stalled) return;
  wire.stalled = false;
  if (now > wire.free_at) wire.free_at_part = 0;
  wire.free_at = pc_serial_later(wire.free_at, now);
}

void pc_serial_run_line(PcSerialLine& line, std::uint64_t now) {
  if (!line.started) {
    line.started = true;
    line.last_now = now;
  }
  if (now < line.last_now) now = line.last_now;
  pc_serial_resume(line.to_pc, now);
  pc_serial_resume(line.from_pc, now);
  PcSerialRunState run{line.last_now, 0, 0};
  PcUart& uart = *line.uart;
  // A handler may still owe the line a byte from what the system did since
  // the last run.
  pc_dispatch_interrupts();
  pc_serial_look_far_end(line, now);
  pc_serial_look_transmitter(line, now);
  // Each step starts a byte (bounded per direction) or ends the one on a wire.
  for (unsigned guard = 0; guard < 4u * PC_SERIAL_RUN_BYTES + 4u; ++guard) {
    std::uint64_t at = 0;
    const PcSerialStep step = pc_serial_next(line, run, now, &at);
    if (step == PcSerialStep::none) break;
    run.clock = at;
    const std::uint64_t byte_time = line.speed == PC_SERIAL_PACED ? pc_uart_byte_time_scaled(uart) : 0;
    std::uint8_t byte = 0;
    switch (step) {
      case PcSerialStep::to_pc_start:
        pc_serial_start(line.to_pc, line.to_pc.ready_byte, at, byte_time, true);
        ++run.started_to_pc;
        pc_serial_look_far_end(line, at);
        break;
      case PcSerialStep::to_pc_end:
        if (!line.to_pc.lost && !pc_uart_line_put(uart, line.to_pc.byte, line.to_pc.framing_error)) {
          line.to_pc.stalled = true;  // the receiver still holds a byte nobody read
          break;
        }
        line.to_pc.busy = false;
        pc_dispatch_interrupts();
        pc_serial_look_transmitter(line, at);
        break;
      case PcSerialStep::from_pc_start:
        pc_uart_line_take(uart, &byte);
        pc_serial_start(line.from_pc, byte, at, byte_time, false);
        ++run.started_from_pc;
        pc_dispatch_interrupts();
        pc_serial_look_transmitter(line, at);
        // A handler that emptied the receiver lets a stalled byte in.
        line.to_pc.stalled = false;
        break;
      case PcSerialStep::from_pc_end:
        if (!line.from_pc.lost && !line.endpoint.from_pc(line.endpoint.context, line.from_pc.byte)) {
          line.from_pc.stalled = true;
          break;
        }
        line.from_pc.busy = false;
        pc_serial_look_far_end(line, at);  // an endpoint may answer what it just got
        break;
      case PcSerialStep::none: break;
    }
  }
  line.last_now = now;
}

// When the host must next run a line whose wire towards the PC is busy: at
// the end of the byte on it, unless more follow back to back (the byte the
// line holds and those the endpoint holds); then at the end of the last of
// them, or a batch after the last run.
std::uint64_t pc_serial_to_pc_wake(const PcSerialLine& line) {
  const PcSerialWire& in = line.to_pc;
  // A byte the receiver refused goes as soon as it has room.
  if (in.stalled || !in.ready || line.speed != PC_SERIAL_PACED || !line.endpoint.to_pc_waiting) return in.free_at;
  const std::uint64_t following = 1 + line.endpoint.to_pc_waiting(line.endpoint.context);
  const std::uint64_t last_ends = in.free_at + following * pc_uart_byte_time_ns(*line.uart);
  const std::uint64_t batch_ends = pc_serial_later(in.free_at, line.last_now + PC_SERIAL_BATCH_NS);
  return last_ends < batch_ends ? last_ends : batch_ends;
}

}  // namespace

bool pc_serial_attach(std::uint16_t base, const PcSerialEndpoint& endpoint, std::uint8_t speed) {
  PcUart* uart = pc_uart_at(base);
  PcSerialLine* line = pc_serial_line(uart, true);
  if (!line) return false;
  *line = PcSerialLine{};
  line->uart = uart;
  line->endpoint = endpoint;
  line->speed = speed;
  return true;
}

void pc_serial_detach(std::uint16_t base) {
  if (PcSerialLine* line = pc_serial_line(pc_uart_at(base), false)) *line = PcSerialLine{};
}

void pc_serial_set_faults(std::uint16_t base, std::uint8_t direction, const PcSerialFaults& faults) {
  PcSerialLine* line = pc_serial_line(pc_uart_at(base), false);
  if (line) (direction == PC_SERIAL_TO_PC ? line->to_pc : line->from_pc).faults = faults;
}

void pc_serial_run(std::uint64_t now_ns) {
  for (PcSerialLine& line : pc_serial_lines) {
    if (line.uart) pc_serial_run_line(line, now_ns);
  }
}

bool pc_serial_deadline(std::uint64_t* when_ns) {
  bool any = false;
  std::uint64_t earliest = 0;
  auto consider = [&](std::uint64_t when) {
    if (!any || when < earliest) earliest = when;
    any = true;
  };
  // On a full-speed line every byte takes no time: what waits here is due now.
  for (const PcSerialLine& line : pc_serial_lines) {
    if (!line.uart || !line.started) continue;
    const PcSerialWire& in = line.to_pc;
    const PcSerialWire& out = line.from_pc;
    if (in.busy && !(line.uart->lsr & PC_UART_LSR_DR)) consider(pc_serial_to_pc_wake(line));
    if (!in.busy && in.ready) consider(pc_serial_later(in.free_at, in.ready_at));
    if (out.busy && !out.stalled) consider(out.free_at);
    if (!out.busy && pc_uart_line_holds(*line.uart))
      consider(pc_serial_later(out.free_at, out.ready ? out.ready_at : line.last_now));
  }
  if (any) *when_ns = earliest;
  return any;
}

void pc_serial_reset() {
  for (PcSerialLine& line : pc_serial_lines) line = PcSerialLine{};
}
