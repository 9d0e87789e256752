// What the resolver's files share and programs do not use.
#pragma once
#include "net/dns/dns.h"

constexpr std::uint16_t DNS_TYPE_A = 1;
constexpr std::uint16_t DNS_CLASS_IN = 1;

// Sends the query of at most one entry and counts down the waiting ones.
void dns_poll();
// Reads the reply at net_appdata, net_len bytes long.
void dns_answer();
// Posts dns_ev_found with the entry's host name to every listener.
void dns_found(DnsEntry& entry);
