// The program on Linux: the host powers the machine on, then the system starts
// as on the PC and runs until the machine is switched off. The main loop is
// kern_run's; whenever the system has nothing left to do it calls pc_halt,
// behind which the host waits for keys, the clock and the line
// (host_machine_halt).
#include "host/boot.h"
#include "kernel/kernel.h"
#include "startup.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (!host_boot(argc, argv, &exit_code)) return exit_code;
  startup();
  kern_run();
}
