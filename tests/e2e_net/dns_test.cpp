// Names resolved through dnsmasq in the namespace, over the resolver's UDP
// record and the system's own line.
#include "net/dns/dns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
  Addr addr;  // DNS_DONE only: this address, or with `choices` one of that many from it up
  std::uint8_t rcode;
  std::uint8_t choices = 1;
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

// Answers longer than the 332 bytes a 360-byte datagram had room for
// (dnsmasq 2.90 sends 343, 500 and 493 bytes): a name with 19 addresses, one
// with 40 (dnsmasq sends the 29 that fit in 512 bytes and marks the answer
// cut), and a chain of seven aliases with labels of 41 characters.
const std::string LONG_LABEL(40, 'x');
std::vector<std::string> dnsmasq_long_answers() {
  std::vector<std::string> args;
  for (int i = 1; i <= 19; ++i) args.push_back("--host-record=nineteen.pelorax.test,10.0.19." + std::to_string(i));
  for (int i = 1; i <= 40; ++i) args.push_back("--host-record=forty.pelorax.test,10.0.40." + std::to_string(i));
  std::string from = "long.pelorax.test";
  for (int i = 1; i <= 6; ++i) {
    const std::string to = "l" + std::to_string(i) + LONG_LABEL + ".pelorax.test";
    args.push_back("--cname=" + from + "," + to);
    from = to;
  }
  args.push_back("--cname=" + from + ",a.pelorax.test");
  return args;
}

const NameCase LONG_CASES[] = {
    {"nineteen.pelorax.test", DNS_DONE, {10, 0, 19, 1}, 0, 19},
    {"forty.pelorax.test", DNS_DONE, {10, 0, 40, 1}, 0, 40},
    {"long.pelorax.test", DNS_DONE, {10, 0, 9, 7}, 0},
};

// A program that waits for dns_ev_found, as the browser does.
std::vector<std::string> dns_heard;

void dns_watch(EventNumber event, EventData data) {
  if (event == dns_ev_found) dns_heard.emplace_back(static_cast<const char*>(data));
}

Process dns_watcher{nullptr, 0, "End-to-end resolver user", nullptr, dns_watch};

const DnsEntry* dns_entry_named(const char* name) {
  const auto* entry = std::find_if(std::begin(dns_entries), std::end(dns_entries),
                                   [&](const DnsEntry& e) { return std::strcmp(e.hostname, name) == 0; });
  return entry == std::end(dns_entries) ? nullptr : entry;
}

// Starts the queries of `cases` together (one entry each), runs the system
// until each has an outcome, and checks them.
void expect_resolved(E2eSystem& system, const NameCase* cases, std::size_t count) {
  kern_start(&dns_watcher);
  kern_listen(dns_ev_found);
  dns_set_server(E2E_KERNEL.data());
  dns_heard.clear();
  for (std::size_t i = 0; i < count; ++i) dns_query(cases[i].name);
  // One query leaves per periodic tick; the server answers each at once.
  system.run_until([&] { return dns_heard.size() >= count; }, 15);
  for (std::size_t i = 0; i < count; ++i) {
    const NameCase& c = cases[i];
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
      EXPECT_EQ(Addr({addr[0], addr[1], addr[2], 0}), Addr({c.addr[0], c.addr[1], c.addr[2], 0}));
      EXPECT_GE(addr[3], c.addr[3]);
      EXPECT_LT(addr[3], c.addr[3] + c.choices);
    } else {
      EXPECT_EQ(addr, nullptr);
    }
  }
  EXPECT_EQ(dns_heard.size(), count);
}

// dnsmasq in the namespace, listening on the kernel's end of the line.
class E2eDnsmasq {
 public:
  explicit E2eDnsmasq(const std::vector<std::string>& more) : dnsmasq_(with(more)) {}
  bool ready() {
    if (!dnsmasq_.started() || !e2e_wait_bound(true, E2E_KERNEL, 53, 10)) {
      dnsmasq_.ended();
      std::cerr << dnsmasq_.output();
      return false;
    }
    return true;
  }

 private:
  static std::vector<std::string> with(const std::vector<std::string>& more) {
    std::vector<std::string> args = DNSMASQ;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  E2eChild dnsmasq_;
};

// All queries started together: each takes an entry of its own, and each
// answer ends only the query it answers.
TEST(E2eDns, NamesResolveThroughDnsmasq) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eDnsmasq dnsmasq({});
  ASSERT_TRUE(dnsmasq.ready());
  expect_resolved(system, NAME_CASES, std::size(NAME_CASES));
}

TEST(E2eDns, LongAnswersFromDnsmasqArriveWhole) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eDnsmasq dnsmasq(dnsmasq_long_answers());
  ASSERT_TRUE(dnsmasq.ready());
  expect_resolved(system, LONG_CASES, std::size(LONG_CASES));
}

// A resolver of our own on the kernel's end of the line, for answers dnsmasq
// never gives: a long TXT record before the A, and A records owned by a name
// that is not the question's. It notes the port each query came from.
class ScriptedResolver {
 public:
  ScriptedResolver() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    std::memcpy(&at.sin_addr, E2E_KERNEL.data(), 4);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedResolver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return fd_ >= 0; }
  std::vector<std::uint16_t> query_ports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ports_;
  }

 private:
  static Bytes record(const Bytes& owner, std::uint16_t type, const Bytes& data) {
    Bytes r = owner;
    const std::uint8_t fixed[] = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0, 60,
                                  static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    r.insert(r.end(), std::begin(fixed), std::end(fixed));
    r.insert(r.end(), data.begin(), data.end());
    return r;
  }
  // The answers for the question's name (its labels, dotted).
  static std::vector<Bytes> answers_for(const std::string& name) {
    const Bytes question = {0xC0, 0x0C};
    const Bytes evil = {4, 'e', 'v', 'i', 'l', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0};
    if (name == "text.script.test") {
      Bytes text{255};
      text.insert(text.end(), 255, 't');
      text.push_back(90);
      text.insert(text.end(), 90, 'u');
      return {record(question, 16, text), record(question, 1, {10, 0, 9, 21})};
    }
    if (name == "foreign.script.test") return {record(evil, 1, {10, 0, 9, 66})};
    if (name == "mixed.script.test") return {record(evil, 1, {10, 0, 9, 66}), record(question, 1, {10, 0, 9, 22})};
    return {};
  }
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::uint8_t query[512];
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t got = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (got < 12 + 5) continue;
      std::string name;
      std::size_t at = 12;
      while (at < static_cast<std::size_t>(got) && query[at] != 0 && at + 1 + query[at] < static_cast<std::size_t>(got)) {
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(query + at + 1), query[at]);
        at += 1 + query[at];
      }
      const std::size_t question_end = at + 1 + 4;
      if (question_end > static_cast<std::size_t>(got)) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ports_.push_back(ntohs(from.sin_port));
      }
      const std::vector<Bytes> answers = answers_for(name);
      Bytes reply(query, query + question_end);
      reply[2] = 0x81;
      reply[3] = static_cast<std::uint8_t>(answers.empty() ? 0x83 : 0x80);
      reply[7] = static_cast<std::uint8_t>(answers.size());
      for (const Bytes& a : answers) reply.insert(reply.end(), a.begin(), a.end());
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_size);
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::uint16_t> ports_;
};

const NameCase SCRIPTED_CASES[] = {
    {"text.script.test", DNS_DONE, {10, 0, 9, 21}, 0},  // 412 bytes: 347 of text, then the address
    {"foreign.script.test", DNS_ERROR, {}, 0},          // only evil.example's address: "Host not found."
    {"mixed.script.test", DNS_DONE, {10, 0, 9, 22}, 0},  // evil.example's address is passed over
};

TEST(E2eDns, OnlyAnswersForTheQuestionAreTakenAndEachQueryHasItsPort) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  ScriptedResolver resolver;
  ASSERT_TRUE(resolver.listening());
  expect_resolved(system, SCRIPTED_CASES, std::size(SCRIPTED_CASES));
  const std::vector<std::uint16_t> ports = resolver.query_ports();
  EXPECT_EQ(ports.size(), std::size(SCRIPTED_CASES));
  EXPECT_EQ(std::set<std::uint16_t>(ports.begin(), ports.end()).size(), ports.size()) << "a port served two queries";
}

}  // namespace
