// The IP layer: echo replies, the checks on what is accepted, the header of
// every datagram the stack builds, the checksum routine, and UDP for the resolver.
#include <cstring>

#include "net/checksum.h"
#include "net/dns/dns.h"
#include "peer.h"

namespace {

using StackIp = Stack;

TEST_F(StackIp, EchoRequestIsAnsweredInPlace) {
  // A short one, and one of 576 bytes, the datagram every host must take.
  Bytes long_body(548);
  for (std::size_t i = 0; i < long_body.size(); ++i) long_body[i] = static_cast<std::uint8_t>(i * 7);
  for (const Bytes& body : {bytes_of("abcdefghijklmnopqrstuvwabcdefghi"), long_body}) {
    SCOPED_TRACE(body.size());
    const Bytes request = icmp_echo(8, body);
    load(request);
    net_process(NET_MODE_INPUT);
    const Bytes reply = sent();
    ASSERT_EQ(reply.size(), request.size());
    EXPECT_EQ(reply[20], 0) << "echo reply";
    EXPECT_EQ(ones_sum(reply.data() + 20, reply.size() - 20), 0xFFFF) << "ICMP checksum still right";
    EXPECT_EQ(ones_sum(reply.data(), 20), 0xFFFF) << "IP header checksum still right";
    EXPECT_TRUE(std::equal(reply.begin() + 12, reply.begin() + 16, HOST.begin()));
    EXPECT_TRUE(std::equal(reply.begin() + 16, reply.begin() + 20, PEER.begin()));
    EXPECT_EQ(reply[8], 64) << "time to live of the request";
    EXPECT_EQ(reply[4], 0x42);
    EXPECT_EQ(reply[5], 0x42) << "identification of the request";
    EXPECT_TRUE(std::equal(reply.begin() + 24, reply.end(), request.begin() + 24));
    EXPECT_EQ(net_ip_id, 0) << "the reply is not a datagram the stack built";
  }
  EXPECT_EQ(icmp_echo(8, long_body).size(), 576u);
}

// Turning type 8 into 0 lowers the first ICMP word by 0x0800, so the checksum, being a complement,
// rises by as much, with a carry added back at the bottom: 0xF900 + 0x0800 = 0x10100 becomes
// 0x0101. 0xF7FF gives 0xFFFF, which counts as zero in this arithmetic and is expected as 0x0000.
TEST_F(StackIp, EchoReplyChecksumIsTheRequestsPlus0x0800) {
  struct Case {
    std::uint16_t request, reply;
  } cases[] = {{0xF7FF, 0x0000}, {0x1234, 0x1A34}, {0xF900, 0x0101}, {0xFFFF, 0x0800}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.request);
    // A body word chosen so that the request's correct checksum is the case's.
    const std::uint16_t blank = get16(&icmp_echo(8, {0, 0})[22]);
    // With a zero body word the checksum is `blank`, the complement of the sum of the rest. The
    // sum has to become ~k.request, so the word is ~k.request minus that sum, which in one's
    // complement is ~k.request plus `blank`. Called without data, ones_sum only folds the carry.
    const std::uint16_t word = ones_sum(nullptr, 0, static_cast<std::uint16_t>(~k.request) + std::uint32_t{blank});
    const Bytes request = icmp_echo(8, {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)}, k.request);
    // Checks the chosen word before the stack sees it, so a mistake in the arithmetic above is not
    // taken for one in the stack.
    ASSERT_EQ(ones_sum(request.data() + 20, request.size() - 20), 0xFFFF);
    load(request);
    net_process(NET_MODE_INPUT);
    ASSERT_NE(net_len, 0);
    EXPECT_EQ(net_buf[22] << 8 | net_buf[23], k.reply);
  }
}

TEST_F(StackIp, EchoRequestWithAWrongChecksumIsNotAnswered) {
  Bytes request = icmp_echo(8, bytes_of("abcd"));
  // Flips one bit after the checksum was made, leaving the IP header correct, so only the ICMP
  // check can reject the request.
  request.back() ^= 0x01;
  load(request);
  net_process(NET_MODE_INPUT);
  EXPECT_EQ(net_len, 0);
}

TEST_F(StackIp, OnlyDatagramsToTheOwnAddressAreTaken) {
  load(icmp_echo(8, {}));  // with don't-fragment, which is no reason to drop
  net_process(NET_MODE_INPUT);
  EXPECT_NE(net_len, 0);

  // Before the address is configured only 0.0.0.0 is ours.
  std::memset(net_hostaddr, 0, 4);
  Bytes to_zero = icmp_echo(8, {});
  std::memset(&to_zero[16], 0, 4);
  // The changed address alters the header's sum. With a stale checksum, a drop would say nothing
  // about the address.
  reseal(to_zero);
  load(to_zero);
  net_process(NET_MODE_INPUT);
  EXPECT_NE(net_len, 0);
  // Differs from the datagram just accepted only in its destination and checksum, so the drop
  // below is due to the broadcast address.
  Bytes to_all = to_zero;
  std::memset(&to_all[16], 0xFF, 4);
  reseal(to_all);
  load(to_all);
  net_process(NET_MODE_INPUT);
  EXPECT_EQ(net_len, 0);
}

TEST_F(StackIp, DatagramsTheStackBuildsCarryTtl255AndCountTheirIdentification) {
  // An ACK to a port without a connection draws a reset, which the stack builds itself, unlike the
  // echo reply made from the request.
  Seg stray;
  stray.dst_port = 4444;
  stray.flags = ACK;
  for (std::uint16_t expected = 1; expected <= 3; ++expected) {
    const Out rst = input(stray);
    EXPECT_EQ(rst.ttl(), 255);
    EXPECT_EQ(rst.id(), expected);
    EXPECT_EQ(rst.raw[1], 0) << "type of service";
    EXPECT_EQ(rst.word(6), 0) << "flags and fragment offset";
  }
}

TEST_F(StackIp, ChecksumSumsWordsWithTheFirstByteLow) {
  const std::uint8_t three[] = {0x01, 0x02, 0x03};
  // 0x01 0x02 is read as 0x0201, and the odd last byte counts as 0x0003: together 0x0204.
  EXPECT_EQ(net_chksum(three, 3), 0x0204);
  EXPECT_EQ(net_chksum(three, 0), 0);
  const std::uint8_t carry[] = {0xFF, 0xFF, 0x02, 0x00};  // 0xFFFF + 0x0002 carries round
  EXPECT_EQ(net_chksum(carry, 4), 0x0002);
  // A header with its checksum in place sums to 0xFFFF.
  const std::uint8_t header[] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                 0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};
  EXPECT_EQ(net_chksum(header, 20), 0xFFFF);
}

// The resolver is the UDP user: its query goes out through the stack's UDP
// output, and its answer comes in through UDP input.
class StackUdp : public Stack {
 protected:
  void SetUp() override {
    Stack::SetUp();
    dns_init();
    dns_set_server(PEER.data());
    ASSERT_NE(dns_conn, nullptr);
    dns_query("pelorax.example");
    net_udp_conn = dns_conn;
    // Polls the record chosen in the line above, which makes the resolver send its waiting query.
    net_process(NET_MODE_UDP_TIMER);
    query = sent();
  }
  Bytes answer_for(const Bytes& q) const {
    // The query with the response bit and one A record pointing at the name.
    Bytes a(q.begin() + 28, q.end());
    a[2] = 0x81;
    a[3] = 0x80;
    a[7] = 1;
    const Bytes record{0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 7};
    a.insert(a.end(), record.begin(), record.end());
    return a;
  }
  // The whole datagram as sent, IP and UDP headers included.
  Bytes query;
};

TEST_F(StackUdp, QueryLeavesWithTheRecordsPortsAndNoChecksum) {
  ASSERT_GE(query.size(), 28u + 12);
  EXPECT_EQ(ones_sum(query.data(), 20), 0xFFFF);
  EXPECT_EQ(query[9], 17);
  EXPECT_EQ(query[8], 255);
  EXPECT_EQ(query[2] << 8 | query[3], query.size());
  // local_port is held in network byte order, hence the conversion before comparing it with the
  // number read from the header.
  EXPECT_EQ(query[20] << 8 | query[21], net_htons(dns_conn->local_port));
  EXPECT_EQ(query[22] << 8 | query[23], 53);
  EXPECT_EQ(query[24] << 8 | query[25], query.size() - 20);
  // Zero means that the sender computed no UDP checksum, which IPv4 permits.
  EXPECT_EQ(query[26] << 8 | query[27], 0);
  EXPECT_TRUE(std::equal(query.begin() + 12, query.begin() + 16, HOST.begin()));
  EXPECT_TRUE(std::equal(query.begin() + 16, query.begin() + 20, PEER.begin()));
}

TEST_F(StackUdp, AnswerReachesTheResolverOnlyFromTheServersAddressAndPort) {
  // The same answer is used throughout. The rejected datagrams come first, while the query is
  // open, and the last one shows that the answer itself was good and the query still waiting.
  const Bytes a = answer_for(query);
  const std::uint16_t port = net_htons(dns_conn->local_port);
  input(udp_datagram(5353, port, a));
  EXPECT_EQ(dns_lookup("pelorax.example"), nullptr) << "wrong source port";
  IpFields elsewhere{Addr{10, 0, 0, 9}, HOST, 17};
  input(udp_datagram(53, port, a, elsewhere));
  EXPECT_EQ(dns_lookup("pelorax.example"), nullptr) << "wrong source address";

  Bytes corrupt = udp_datagram(53, port, a, IpFields{PEER, HOST, 17}, true);
  corrupt.back() ^= 1;
  input(corrupt);
  EXPECT_EQ(dns_lookup("pelorax.example"), nullptr) << "checksum in use and wrong";

  load(udp_datagram(53, port, a, IpFields{PEER, HOST, 17}, true));
  net_process(NET_MODE_INPUT);
  EXPECT_EQ(net_len, 0) << "an answer is not answered";
  const std::uint8_t* addr = dns_lookup("pelorax.example");
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(Addr({addr[0], addr[1], addr[2], addr[3]}), (Addr{192, 0, 2, 7}));
}

// Each query leaves from a port of its own; the answer to one that went out
// earlier still reaches the resolver at its port, and nothing reaches it at a
// port no waiting query left from.
TEST_F(StackUdp, AnswersComeInAtThePortOfTheirQuery) {
  const std::uint16_t first_port = net_htons(dns_conn->local_port);
  dns_query("second.example");
  ASSERT_EQ(dns_entries[1].status, DNS_NEW);
  // The first query is sent again at the next ticks; the second gets the
  // first tick on which the first waits.
  Bytes second;
  for (int tick = 0; tick < 4 && dns_entries[1].status == DNS_NEW; ++tick) {
    net_udp_conn = dns_conn;
    net_process(NET_MODE_UDP_TIMER);
    second = sent();
  }
  ASSERT_EQ(dns_entries[1].status, DNS_ASKING);
  ASSERT_GE(second.size(), 30u);
  const std::uint16_t second_port = get16(&second[20]);
  ASSERT_NE(second_port, first_port);
  ASSERT_EQ(net_htons(dns_conn->local_port), second_port);

  input(udp_datagram(53, first_port, answer_for(query)));
  const std::uint8_t* addr = dns_lookup("pelorax.example");
  ASSERT_NE(addr, nullptr) << "the answer at the first query's port did not reach the resolver";
  EXPECT_EQ(Addr({addr[0], addr[1], addr[2], addr[3]}), (Addr{192, 0, 2, 7}));
  // The second query's answer at the first query's port, which nothing waits
  // on any more; then at its own.
  input(udp_datagram(53, first_port, answer_for(second)));
  EXPECT_EQ(dns_lookup("second.example"), nullptr);
  input(udp_datagram(53, second_port, answer_for(second)));
  EXPECT_NE(dns_lookup("second.example"), nullptr);
}

TEST_F(StackUdp, PollOfAFreeRecordSendsNothing) {
  // A local port of zero marks the record as free. The query sent in SetUp is due again at the
  // next tick, so a record in use would send here.
  dns_conn->local_port = 0;
  net_udp_conn = dns_conn;
  net_process(NET_MODE_UDP_TIMER);
  EXPECT_EQ(net_len, 0);
}

}  // namespace
