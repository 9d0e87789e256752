// The machine around the processor: its power-on set-up and the two moments at
// which the outside world reaches the system (interrupts between main-loop
// passes, and the halt that waits for the next one).
#pragma once
#include <cstdint>

struct PcConfig {
  std::uint8_t video_mode = 3;            // 2, 3, 7: 80-column text; anything else is not
  std::uint16_t crt_port = 0x3D4;         // 0x3B4: monochrome adapter at 0xB000
  std::uint16_t page_offset = 0;          // start of the active display page
  std::uint8_t active_page = 0;
};

// What the host does for the machine. Both hooks may be null (a test machine).
struct PcBoard {
  // Let pending interrupts happen: the timer advances, keys reach the BIOS buffer.
  void (*service)();
  // Wait for the next interrupt (a key, a timer tick, a byte on a line), then
  // service it. Called when the system has nothing left to do.
  void (*halt)();
};

// Power on: clears memory and sets up the BIOS data area, keyboard buffer and
// timer from `config`; the board's hooks are kept for the whole run.
void pc_power_on(const PcConfig& config, const PcBoard& board);

void pc_service_interrupts();
// Waits for the next interrupt, unless one came since the last halt: the
// system then gets another pass first.
void pc_halt();

// The program's entry before the system starts, given by the layer that runs
// the machine, not by the model: on Linux the host reads the command line,
// prepares the terminal, the clock and COM1's line and powers the model on
// (src/host/boot.cpp); on a real PC the machine layer sets up the chips from
// the boot line (src/metal/board.cpp). Returns false when the program must
// end at once, with the exit code in *exit_code (for example after --help or
// a bad option).
bool pc_boot(int argc, char** argv, int* exit_code);
