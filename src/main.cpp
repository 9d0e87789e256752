// Power on the machine, start the system, and run it until the machine is
// switched off.
#include "kernel/kernel.h"
#include "pc/board.h"
#include "startup.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (!pc_boot(argc, argv, &exit_code)) return exit_code;
  startup();
  kern_run();
}
