// The table of names and the queries the resolver sends.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "resolver_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The identification goes out high byte first. 0x01 in the third byte asks for recursion, and the
// 1 after the flags is the count of questions; the three counts behind it stay zero in a query.
Bytes header(std::uint16_t id) {
  return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
}

// The query of entry `index`, with the identification the entry holds.
Bytes query_for(std::uint8_t index, const Bytes& encoded_name) {
  // Reads the identification at the moment of the call, so the entry must still hold the query
  // that is compared.
  Bytes q = header(dns_entries[index].id);
  for (std::uint8_t b : encoded_name) q.push_back(b);
  for (int b : {0, 0, 1, 0, 1}) q.push_back(static_cast<std::uint8_t>(b));  // end of name, type A, class IN
  return q;
}

// Puts a length byte before each part: {"a", "bc"} becomes 1 'a' 2 'b' 'c'. The zero that ends a
// name is left to query_for.
Bytes labels(std::initializer_list<const char*> parts) {
  Bytes b;
  for (const char* part : parts) {
    b.push_back(static_cast<std::uint8_t>(std::strlen(part)));
    b.insert(b.end(), part, part + std::strlen(part));
  }
  return b;
}

TEST_F(Resolver, AfterInitNothingIsFoundNotEvenTheEmptyName) {
  EXPECT_EQ(dns_lookup("example.com"), nullptr);
  // A cleared entry, as forget_all writes it, has an empty hostname and the status DNS_DONE, so a
  // lookup comparing only those two would hand out an address for "".
  EXPECT_EQ(dns_lookup(""), nullptr);
}

TEST_F(Resolver, QueriesTakeTheOldestEntryAndNeverOneTwiceInARow) {
  // Eight queries fill the table in order; the ninth, i = 8, replaces entry 0, which has then gone
  // longest without a new query.
  const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2};
  for (int i = 0; i < 11; ++i) {
    const std::string name = "host" + std::to_string(i);
    dns_query(name.c_str());
    EXPECT_STREQ(dns_entries[expected[i]].hostname, name.c_str()) << "query " << i;
    EXPECT_EQ(dns_entries[expected[i]].status, DNS_NEW);
  }
}

TEST_F(Resolver, EveryQueryHasAnIdentificationOfItsOwn) {
  std::vector<std::uint16_t> ids;
  // Each round replaces the whole table, so `ids` also keeps the identifications of queries
  // already overwritten, and a value used again in a later round is caught.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < DNS_ENTRIES; ++i) dns_query(("id" + std::to_string(round * 8 + i)).c_str());
    for (const DnsEntry& entry : dns_entries) {
      for (std::uint16_t other : ids) EXPECT_NE(entry.id, other);
      ids.push_back(entry.id);
    }
  }
  // Not the entry's index: a reply that guesses small numbers finds nothing.
  int small = 0;
  // A well-spread identification may fall below DNS_ENTRIES by chance, so one such value is
  // allowed; two fail the test.
  for (std::uint16_t id : ids) small += id < DNS_ENTRIES;
  EXPECT_LT(small, 2);
}

// Ports drawn like the identifications: each query has a port of its own,
// kept for its retransmissions, and the ports are no counted sequence that
// one query would give away.
TEST_F(Resolver, EveryQueryLeavesFromAPortOfItsOwn) {
  std::map<std::uint16_t, std::vector<std::uint16_t>> ports_of;  // by identification
  for (int round = 0; round < 3; ++round) {
    forget_all();
    for (int i = 0; i < DNS_ENTRIES; ++i) dns_query(("port" + std::to_string(round * 8 + i)).c_str());
    // Unanswered, each is sent eight times before it fails.
    for (int tick = 0; tick < 1000 && dns_entries[DNS_ENTRIES - 1].status != DNS_ERROR; ++tick) {
      const Bytes q = poll();
      if (!q.empty()) ports_of[static_cast<std::uint16_t>(q[0] << 8 | q[1])].push_back(last_query_port);
    }
  }
  ASSERT_EQ(ports_of.size(), 3u * DNS_ENTRIES) << "every query was sent";
  std::vector<std::uint16_t> firsts;
  for (const auto& [id, ports] : ports_of) {
    EXPECT_EQ(ports.size(), std::size_t{DNS_MAX_RETRIES});
    for (std::uint16_t port : ports) EXPECT_EQ(port, ports[0]) << "a retransmission moved to another port";
    EXPECT_GE(ports[0], 1024);
    for (std::uint16_t other : firsts) EXPECT_NE(ports[0], other);
    firsts.push_back(ports[0]);
  }
  int neighbours = 0;
  for (std::size_t i = 1; i < firsts.size(); ++i) neighbours += firsts[i] - firsts[i - 1] == 1;
  EXPECT_LT(neighbours, 2);
  EXPECT_TRUE(std::any_of(firsts.begin(), firsts.end(), [](std::uint16_t p) { return p >= 32768; }))
      << "the whole range is drawn from";
}

TEST_F(Resolver, NamesThatCannotBeAskedFailAtOnce) {
  for (const char* name : {"", ".", "..", ".leading.dot", "double..dot", "trailing.dots.."}) {
    SCOPED_TRACE(name);
    // Brings the next query back to entry 0, which the checks below read.
    forget_all();
    dns_query(name);
    EXPECT_EQ(dns_entries[0].status, DNS_ERROR);
    EXPECT_EQ(dns_lookup(name), nullptr);
    EXPECT_EQ(delivered(), std::vector<std::string>{name});
    EXPECT_TRUE(poll().empty()) << "a query was sent";
  }
}

TEST_F(Resolver, AFinalDotNamesTheSameHost) {
  dns_query("www.example.com.");
  const Bytes sent = poll();
  // The final dot adds no label to the query, but the table keeps it: the event and the lookup
  // below both use the name with its dot.
  EXPECT_EQ(sent, query_for(0, labels({"www", "example", "com"})));
  reply(dns_reply_with_address(sent, {10, 9, 8, 7}));
  EXPECT_EQ(delivered(), std::vector<std::string>{"www.example.com."});
  const std::uint8_t* addr = dns_lookup("www.example.com.");
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(Bytes(addr, addr + 4), (Bytes{10, 9, 8, 7}));
}

TEST_F(Resolver, QueryWaitsForThePollAndIsWellFormed) {
  dns_query("www.example.com");
  // dns_query only fills in the entry here. An event this early would tell listeners of an outcome
  // before anything was sent.
  EXPECT_EQ(kern_queue_count(), 0);
  EXPECT_EQ(dns_lookup("www.example.com"), nullptr);
  EXPECT_EQ(poll(), query_for(0, labels({"www", "example", "com"})));
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_EQ(kern_queue_count(), 0);
}

TEST_F(Resolver, NameEncodingAndIdentification) {
  dns_query("a.bc.def");
  // Set before the poll, which builds the query from the entry, so that the expected bytes can be
  // written out in full.
  dns_entries[0].id = 0x1234;
  const Bytes expected = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                          1, 'a', 2, 'b', 'c', 3, 'd', 'e', 'f', 0, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(poll(), expected);
}

TEST_F(Resolver, LongNamesAreCutToTheTable) {
  const std::string long_name(70, 'x');
  dns_query(long_name.c_str());
  EXPECT_EQ(std::string(dns_entries[0].hostname), std::string(63, 'x'));
  EXPECT_EQ(Bytes(dns_entries[0].addr, dns_entries[0].addr + 4), Bytes({0, 0, 0, 0})) << "written past hostname";
  const Bytes sent = poll();
  // Twelve bytes of header, one length byte, 63 characters, then the closing zero with type and
  // class: 81 bytes. 63 is also the longest label DNS allows, so the cut name still fits in one.
  ASSERT_EQ(sent.size(), 12u + 1 + 63 + 5);
  EXPECT_EQ(sent[12], 63);
  EXPECT_EQ(sent[12 + 1 + 63], 0);

  // Only the name as held in the table is ever found.
  reply(dns_reply_with_address(sent, {10, 1, 2, 3}));
  EXPECT_NE(dns_lookup(std::string(63, 'x').c_str()), nullptr);
  EXPECT_EQ(dns_lookup(long_name.c_str()), nullptr);
}

TEST_F(Resolver, RetransmitsWithGrowingGapsThenFails) {
  dns_query("silent.example");
  std::vector<int> sent_at;
  for (int tick = 0; tick < 29; ++tick) {
    const Bytes q = poll();
    if (!q.empty()) {
      sent_at.push_back(tick);
      EXPECT_EQ(q, query_for(0, labels({"silent", "example"}))) << "tick " << tick;
    }
  }
  // The gaps are 1, 1, 2, 3, 4, 5 and 6 ticks. After the eighth sending at tick 22 the wait is 7,
  // so the loop stops just short of tick 29, where the query fails.
  EXPECT_EQ(sent_at, (std::vector<int>{0, 1, 2, 4, 7, 11, 16, 22}));
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_TRUE(delivered().empty());

  EXPECT_TRUE(poll().empty());  // tick 29: the eighth sending went unanswered
  EXPECT_EQ(dns_entries[0].status, DNS_ERROR);
  EXPECT_EQ(delivered(), std::vector<std::string>{"silent.example"});
  EXPECT_EQ(dns_lookup("silent.example"), nullptr);
  // A failed entry must stay quiet: no ninth sending and no second event.
  EXPECT_TRUE(poll().empty());
  EXPECT_TRUE(delivered().empty());
}

TEST_F(Resolver, OneQueryPerTickAndLaterEntriesWait) {
  dns_query("first");
  dns_query("second");
  ASSERT_STREQ(dns_entries[1].hostname, "second");
  // Entry 0 goes at ticks 0, 1, 2 and 4; entry 1 only gets tick 3, when entry 0
  // waits, and its own timer stands still while entry 0 goes at tick 4.
  std::vector<int> entries;
  for (int tick = 0; tick < 7; ++tick) {
    const Bytes q = poll();
    const std::uint16_t id = q.empty() ? 0 : static_cast<std::uint16_t>(q[0] << 8 | q[1]);
    // -1 is a tick without a query, 0 or 1 the entry whose identification was sent, and 9 a query
    // that belongs to neither.
    entries.push_back(q.empty() ? -1 : id == dns_entries[0].id ? 0 : id == dns_entries[1].id ? 1 : 9);
  }
  EXPECT_EQ(entries, (std::vector<int>{0, 0, 0, 1, 0, 1, 1}));
}

TEST_F(Resolver, PendingQueriesGoToANewServer) {
  dns_query("moving.example");
  ASSERT_FALSE(poll().empty());
  UdpConn* old_conn = dns_conn;
  // Copied before the server changes, because the same record is filled again and old_conn would
  // then show the new port.
  const std::uint16_t old_port = old_conn->local_port;
  const std::uint8_t other[4] = {192, 168, 7, 1};
  dns_set_server(other);
  // The one UDP record is freed and taken again for the new server, on a new port.
  ASSERT_NE(dns_conn, nullptr);
  EXPECT_EQ(Bytes(dns_conn->remote_addr, dns_conn->remote_addr + 4), Bytes(other, other + 4));
  EXPECT_NE(dns_conn->local_port, 0);
  EXPECT_NE(dns_conn->local_port, old_port);
  EXPECT_EQ(poll(), query_for(0, labels({"moving", "example"})));  // the retransmission
}

TEST_F(Resolver, IgnoresARecordNotForPort53) {
  dns_query("elsewhere.example");
  // A copy with only the remote port changed, so nothing but the port can turn the handler away.
  // poll() is no use here, since it always passes dns_conn itself.
  UdpConn other = *dns_conn;
  other.remote_port = net_htons(54);
  net_udp_conn = &other;
  net_flags = NET_F_POLL;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_len = 0;
  net_send_len = 0;
  dns_udp_handler();
  EXPECT_EQ(net_send_len, 0);
  // Still DNS_NEW: the ignored call has not used up the entry's first sending.
  EXPECT_EQ(dns_entries[0].status, DNS_NEW);
}

}  // namespace
