#include "startup.h"

#include "gui/gui.h"
#include "kernel/kernel.h"
#include "net/dns/dns.h"
#include "net/stack_process.h"
#include "screen/screen.h"

void startup() {
  resident_reset();
  // net_init, the stack's records, goes here.
  net_stack_start();  // id 0
  dns_init();         // event 1
  // link_init, the serial link with its console line, goes here.
  kern_init();
  // kern_ports_init, the listen-port table, goes here.
  gui_init();  // id 1, events 2 to 9
  // The system menu process (id 2) and the program launcher (id 3) start here.
  gui_redraw();
}
