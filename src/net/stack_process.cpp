#include "net/stack_process.h"

Process net_stack_process{nullptr, 0, "Nesk TCP/IP stack", net_idle, nullptr, nullptr};

void net_stack_start() { kern_start(&net_stack_process); }

void net_idle() {
  // Received frames are taken from the serial link here once the link exists.
}
