// The table of names and the queries the resolver sends.
#include <cstring>
#include <string>
#include <vector>

#include "resolver_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header(std::uint8_t index) { return {0, index, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}; }

Bytes query_for(std::uint8_t index, const Bytes& encoded_name) {
  Bytes q = header(index);
  q.insert(q.end(), encoded_name.begin(), encoded_name.end());
  q.insert(q.end(), {0, 0, 1, 0, 1});  // end of name, type A, class IN
  return q;
}

Bytes labels(std::initializer_list<const char*> parts) {
  Bytes b;
  for (const char* part : parts) {
    b.push_back(static_cast<std::uint8_t>(std::strlen(part)));
    b.insert(b.end(), part, part + std::strlen(part));
  }
  return b;
}

TEST_F(Resolver, AfterInitOnlyTheEmptyNameIsFound) {
  EXPECT_EQ(dns_lookup("example.com"), nullptr);
  const std::uint8_t* addr = dns_lookup("");
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(addr, dns_entries[0].addr);
  EXPECT_EQ(Bytes(addr, addr + 4), Bytes({0, 0, 0, 0}));
}

TEST_F(Resolver, QueriesTakeTheOldestEntry) {
  // All ages are equal at first, so entry 0 is taken twice; then oldest first.
  const int expected[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
  for (int i = 0; i < 11; ++i) {
    const std::string name = "host" + std::to_string(i);
    dns_query(name.c_str());
    EXPECT_STREQ(dns_entries[expected[i]].hostname, name.c_str()) << "query " << i;
    EXPECT_EQ(dns_entries[expected[i]].status, DNS_NEW);
  }
}

TEST_F(Resolver, QueryWaitsForThePollAndIsWellFormed) {
  dns_query("www.example.com");
  EXPECT_EQ(kern_queue_count(), 0);
  EXPECT_EQ(dns_lookup("www.example.com"), nullptr);
  EXPECT_EQ(poll(), query_for(0, labels({"www", "example", "com"})));
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_EQ(kern_queue_count(), 0);
}

TEST_F(Resolver, NameEncodingAndIdentification) {
  for (const char* name : {"q0", "q1", "q2", "q3", "q4", "q5"}) dns_query(name);
  dns_query("a.bc.def");  // the seventh query takes entry 5
  ASSERT_STREQ(dns_entries[5].hostname, "a.bc.def");
  for (int i = 0; i < 5; ++i) dns_entries[i].status = DNS_DONE;  // answered meanwhile
  const Bytes sent = poll();
  const Bytes expected = {0x00, 0x05, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                          1, 'a', 2, 'b', 'c', 3, 'd', 'e', 'f', 0, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(sent, expected);
}

TEST_F(Resolver, LongNamesAreCutToTheTable) {
  const std::string long_name(70, 'x');
  dns_query(long_name.c_str());
  EXPECT_EQ(std::string(dns_entries[0].hostname), std::string(63, 'x'));
  EXPECT_EQ(Bytes(dns_entries[0].addr, dns_entries[0].addr + 4), Bytes({0, 0, 0, 0})) << "written past hostname";
  const Bytes sent = poll();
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
  EXPECT_EQ(sent_at, (std::vector<int>{0, 1, 2, 4, 7, 11, 16, 22}));
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_TRUE(delivered().empty());

  EXPECT_TRUE(poll().empty());  // tick 29: the eighth sending went unanswered
  EXPECT_EQ(dns_entries[0].status, DNS_ERROR);
  EXPECT_EQ(delivered(), std::vector<std::string>{"silent.example"});
  EXPECT_EQ(dns_lookup("silent.example"), nullptr);
  EXPECT_TRUE(poll().empty());
  EXPECT_TRUE(delivered().empty());
}

TEST_F(Resolver, OneQueryPerTickAndLaterEntriesWait) {
  dns_query("first");
  dns_query("zero");  // takes entry 0 again
  dns_query("second");
  ASSERT_STREQ(dns_entries[1].hostname, "second");
  // Entry 0 goes at ticks 0, 1, 2 and 4; entry 1 only gets tick 3, when entry 0
  // waits, and its own timer stands still while entry 0 goes at tick 4.
  std::vector<int> ids;
  for (int tick = 0; tick < 7; ++tick) {
    const Bytes q = poll();
    ids.push_back(q.empty() ? -1 : q[1]);
  }
  EXPECT_EQ(ids, (std::vector<int>{0, 0, 0, 1, 0, 1, 1}));
}

TEST_F(Resolver, PendingQueriesGoToANewServer) {
  dns_query("moving.example");
  ASSERT_FALSE(poll().empty());
  UdpConn* old_conn = dns_conn;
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
  UdpConn other = *dns_conn;
  other.remote_port = net_htons(54);
  net_udp_conn = &other;
  net_flags = NET_F_POLL;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_len = 0;
  net_send_len = 0;
  dns_udp_handler();
  EXPECT_EQ(net_send_len, 0);
  EXPECT_EQ(dns_entries[0].status, DNS_NEW);
}

}  // namespace
