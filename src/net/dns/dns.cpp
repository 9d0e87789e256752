#include "net/dns/dns.h"

EventNumber dns_ev_found;

void dns_init() { dns_ev_found = kern_alloc_event(); }

void dns_udp_handler() {
  // Queries and answers are handled here once the resolver exists.
}
