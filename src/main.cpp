// Power on the machine, start the system, and run it until the machine is
// switched off. pc_boot is the machine layer's (the host's on Linux, the real
// PC's in src/metal/); the main loop is kern_run, and the machine's half of it
// lies behind pc_service_interrupts and pc_halt.
#include "kernel/kernel.h"
#include "pc/board.h"
#include "startup.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (!pc_boot(argc, argv, &exit_code)) return exit_code;
  startup();
  kern_run();
}
