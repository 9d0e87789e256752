// Bytes from the line, through COM1 and the driver's interrupt handler, into
// slip_poll: no frame may be empty-but-reported or longer than the packet buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/link/slip.h"
#include "net/net.h"
#include "pc/board.h"
#include "pc/serial_line.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next;
};

bool give(void* context, std::uint8_t* byte) {
  auto* input = static_cast<Input*>(context);
  if (input->next >= input->size) return false;
  *byte = input->data[input->next++];
  return true;
}

bool take(void*, std::uint8_t) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Clearing a megabyte of memory would cost more than the input: power on
  // once; closing the port after each input puts the machine back as it was.
  static bool powered = false;
  if (!powered) pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  powered = true;
  Input input{data, size, 0};
  pc_serial_attach(0x3F8, PcSerialEndpoint{give, take, &input}, PC_SERIAL_FULL_SPEED);
  link_init();
  // A run moves at most PC_SERIAL_RUN_BYTES, well inside the receive ring, so
  // each round's bytes are all taken before the next round.
  for (std::size_t round = 0; round <= size / PC_SERIAL_RUN_BYTES + 1; ++round) {
    const std::size_t first = input.next;
    pc_serial_run(0);
    // Each call ends at an END byte or when the ring runs dry.
    std::size_t ends = 0;
    for (std::size_t i = first; i < input.next; ++i) ends += data[i] == 0xC0;
    for (std::size_t call = 0; call <= ends; ++call) {
      const std::uint16_t length = slip_poll();
      if (length > NET_BUF_SIZE) std::abort();
    }
  }
  link_shutdown();
  return 0;
}
