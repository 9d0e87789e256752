// The resolver as the stack sees it: a server set, the periodic poll and the
// datagrams from the server driven by the test, and a process that listens for
// dns_ev_found and records the names it is sent.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "net/dns/dns.h"
#include "net/net.h"

class Resolver : public testing::Test {
 protected:
  static constexpr std::uint8_t kServer[4] = {10, 0, 0, 53};

  void SetUp() override;

  // One periodic tick for the resolver's record; returns the query offered
  // (empty when nothing is sent).
  std::vector<std::uint8_t> poll();
  // A datagram from the server (or from `from`, `from_port`), payload at byte
  // 28 of net_buf; `length` is the payload length the stack reports and
  // defaults to the size of `payload`. It goes, as a server sends it, to the
  // port the query with the payload's identification left from (the last
  // query's port when there was none), or to `to_port` when that is given.
  void reply(const std::vector<std::uint8_t>& payload, int length = -1, const std::uint8_t* from = nullptr,
             std::uint16_t from_port = DNS_PORT, std::uint16_t to_port = 0);
  // The local port (host byte order) of each query poll() saw sent, by
  // identification, and of the last.
  std::map<std::uint16_t, std::uint16_t> query_ports;
  std::uint16_t last_query_port = 0;
  // Every entry as after start-up, so that the next query takes entry 0.
  void forget_all();
  // Delivers the queued events and returns the names the listener was sent;
  // delivered_data holds the events' data pointers.
  std::vector<std::string> delivered();
  std::vector<const void*> delivered_data;
};

// The answer a server gives to `query`: the query turned into a response with
// one A record for `addr`, whose name points at the question.
std::vector<std::uint8_t> dns_reply_with_address(std::vector<std::uint8_t> query, std::vector<std::uint8_t> addr);
