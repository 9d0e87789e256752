#include "startup.h"

#include "apps/desktop/launcher.h"
#include "apps/desktop/sysmenu.h"
#include "gui/gui.h"
#include "kernel/kernel.h"
#include "net/dns/dns.h"
#include "net/link/slip.h"
#include "net/net.h"
#include "net/stack_process.h"
#include "screen/screen.h"

void startup() {
  resident_reset();
  net_init();
  net_stack_start();  // id 0
  dns_init();         // event 1
  link_init();        // COM1 at 9600 8N1; its line on the console
  kern_init();
  gui_init();  // id 1, events 2 to 9
  sysmenu_init();   // id 2
  launcher_init();  // id 3
  gui_redraw();
}
