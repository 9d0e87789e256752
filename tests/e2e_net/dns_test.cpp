// Names resolved through dnsmasq in the namespace, over the resolver's UDP
// record and the system's own line.
#include "net/dns/dns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "kernel/kernel.h"

namespace {

// pelorax.test is dnsmasq's own (--local): a name it does not hold is
// answered "no such name" rather than passed on, as there is nobody to pass
// it to.
const std::vector<std::string> DNSMASQ = {
    "dnsmasq",
    "--no-daemon",
    "--conf-file=/dev/null",
    "--no-resolv",
    "--no-hosts",
    "--pid-file=",
    "--user=root",
    "--listen-address=10.0.9.1",
    "--bind-interfaces",
    "--port=53",
    "--local=/pelorax.test/",
    "--host-record=a.pelorax.test,10.0.9.7",
    "--host-record=b.pelorax.test,10.0.9.8",
    "--cname=c.pelorax.test,b.pelorax.test",
    "--host-record=six.pelorax.test,fd00::9",
    "--txt-record=text.pelorax.test,nothing but text",
};

struct NameCase {
  const char* name;
  std::uint8_t status;
  Addr addr;  // DNS_DONE only
  std::uint8_t rcode;
};

const NameCase NAME_CASES[] = {
    {"a.pelorax.test", DNS_DONE, {10, 0, 9, 7}, 0},
    {"c.pelorax.test", DNS_DONE, {10, 0, 9, 8}, 0},  // the CNAME, then b's A record
    {"missing.pelorax.test", DNS_ERROR, {}, 3},
    {"six.pelorax.test", DNS_ERROR, {}, 0},   // an AAAA record only: an answer without an A record
    {"text.pelorax.test", DNS_ERROR, {}, 0},  // a TXT record only
    {"a.pelorax.test.", DNS_DONE, {10, 0, 9, 7}, 0},  // a final dot names the same host
    {"B.Pelorax.TEST", DNS_DONE, {10, 0, 9, 8}, 0},   // the question comes back as asked
    {"bad..pelorax.test", DNS_ERROR, {}, 3},          // an empty label: not found, nothing asked
};

// A program that waits for dns_ev_found, as the browser does.
std::vector<std::string> dns_heard;

void dns_watch(EventNumber event, EventData data) {
  if (event == dns_ev_found) dns_heard.emplace_back(static_cast<const char*>(data));
}

Process dns_watcher{nullptr, 0, "End-to-end resolver user", nullptr, dns_watch, nullptr};

const DnsEntry* dns_entry_named(const char* name) {
  const auto* entry = std::find_if(std::begin(dns_entries), std::end(dns_entries),
                                   [&](const DnsEntry& e) { return std::strcmp(e.hostname, name) == 0; });
  return entry == std::end(dns_entries) ? nullptr : entry;
}

// All queries started together: each takes an entry of its own, and each
// answer ends only the query it answers.
TEST(E2eDns, NamesResolveThroughDnsmasq) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eChild dnsmasq(DNSMASQ);
  ASSERT_TRUE(dnsmasq.started());
  ASSERT_TRUE(e2e_wait_bound(true, E2E_KERNEL, 53, 10)) << [&] {
    dnsmasq.ended();
    return dnsmasq.output();
  }();
  kern_start(&dns_watcher);
  kern_listen(dns_ev_found);
  dns_set_server(E2E_KERNEL.data());

  dns_heard.clear();
  for (const NameCase& c : NAME_CASES) dns_query(c.name);
  // One query leaves per periodic tick; dnsmasq answers each at once.
  const std::size_t cases = std::size(NAME_CASES);
  system.run_until([&] { return dns_heard.size() >= cases; }, 15);
  for (const NameCase& c : NAME_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::count(dns_heard.begin(), dns_heard.end(), c.name), 1) << "one event for each name asked";
    const DnsEntry* entry = dns_entry_named(c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->status, c.status);
    EXPECT_EQ(entry->rcode, c.rcode);
    EXPECT_EQ(entry->retries, 0) << "answered at the first sending";
    const std::uint8_t* addr = dns_lookup(c.name);
    if (c.status == DNS_DONE) {
      ASSERT_NE(addr, nullptr);
      EXPECT_EQ(Addr({addr[0], addr[1], addr[2], addr[3]}), c.addr);
    } else {
      EXPECT_EQ(addr, nullptr);
    }
  }
  EXPECT_EQ(dns_heard.size(), cases);
}

}  // namespace
