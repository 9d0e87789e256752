// What the resolver's files share and programs do not use.
#pragma once
#include "net/dns/dns.h"

constexpr std::uint16_t DNS_TYPE_A = 1;
constexpr std::uint16_t DNS_TYPE_CNAME = 5;
constexpr std::uint16_t DNS_CLASS_IN = 1;

// Sends the query of at most one entry and counts down the waiting ones.
void dns_poll();
// Reads the reply at net_appdata, net_len bytes long.
void dns_answer();
// Posts dns_ev_found with the entry's host name to every listener.
void dns_found(DnsEntry& entry);

constexpr std::uint8_t DNS_RCODE_NAME_ERROR = 3;

// Whether `name` can be asked: not empty, no empty label; one final dot is
// allowed ("host." is "host").
bool dns_name_valid(const char* name);
// A fresh identification for a query, unlike that of every other query still
// waiting.
std::uint16_t dns_new_id();
// A fresh local port for a query (network byte order), drawn as the
// identification is and free in the UDP layer.
std::uint16_t dns_new_port();
