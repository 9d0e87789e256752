// Datagrams that must be dropped: nothing sent, nobody called, no record changed.
#include <cstring>

#include "peer.h"

namespace {

// Starts each test with an established connection and an owner that answers any callback with
// data, so that a datagram wrongly accepted shows both as a call and as something sent.
class StackMalformed : public Stack {
 protected:
  void SetUp() override {
    Stack::SetUp();
    conn = establish();
    answer = [] { offer(bytes_of("must not be sent")); };
  }
  NetConn* conn = nullptr;
};

// Writes in network order, high byte first: 39 becomes 0x00 0x27.
void set16(Bytes& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v >> 8);
  d[at + 1] = static_cast<std::uint8_t>(v);
}

TEST_F(StackMalformed, DatagramsAreDroppedWithoutEffect) {
  // The cases alter copies of this datagram. They reseal it after a change so that the checksums
  // do not give a second reason to drop it; the checksum cases leave that step out.
  const Bytes good = tcp_datagram(peer(conn, ACK | PSH, bytes_of("payload")));
  struct Case {
    const char* name;
    std::function<Bytes()> build;
  } cases[] = {
      {"frame shorter than an IP header", [&] { return Bytes(good.begin(), good.begin() + 12); }},
      {"IP options", [&] { Bytes d = good; d[0] = 0x46; reseal(d); return d; }},
      {"not IPv4", [&] { Bytes d = good; d[0] = 0x65; reseal(d); return d; }},
      {"total length beyond what was received", [&] {
         // The missing bytes equal what load() leaves past the frame, so a stack
         // that read them would find the datagram sound.
         Bytes d = tcp_datagram(peer(conn, ACK, {'p', 'a', 'y', 0xA5, 0xA5}));
         // The IP header still counts the two bytes cut off here.
         d.resize(d.size() - 2);
         return d;
       }},
      {"total length below the IP header", [&] { Bytes d = good; set16(d, 2, 19); reseal(d); return d; }},
      {"total length below a TCP header", [&] { Bytes d = good; set16(d, 2, 39); reseal(d); return d; }},
      {"more fragments", [&] { Bytes d = good; d[6] = 0x20; reseal(d); return d; }},
      {"fragment offset 1", [&] { Bytes d = good; set16(d, 6, 0x0001); reseal(d); return d; }},
      {"other destination", [&] { Bytes d = good; d[19] = 3; reseal(d); return d; }},
      {"broadcast", [&] { Bytes d = good; std::memset(&d[16], 0xFF, 4); reseal(d); return d; }},
      {"IP header checksum", [&] { Bytes d = good; d[10] ^= 1; return d; }},
      {"unknown protocol", [&] { Bytes d = good; d[9] = 2; reseal(d); return d; }},
      {"TCP checksum", [&] { Bytes d = good; d[36] ^= 0x40; return d; }},
      {"TCP data offset below 5", [&] { Bytes d = good; d[32] = 0x40; reseal(d); return d; }},
      {"TCP data offset 0", [&] { Bytes d = good; d[32] = 0x00; reseal(d); return d; }},
      {"TCP header past the datagram", [&] {
         Seg s = peer(conn, ACK);
         s.options = Bytes(8, 1);  // 28 bytes of header
         Bytes d = tcp_datagram(s);
         // 20 bytes of IP and 28 of TCP header make 48. Cut to 44, with the total length agreeing,
         // only the TCP data offset points past the end, by 4 bytes.
         d.resize(d.size() - 4);
         set16(d, 2, static_cast<std::uint16_t>(d.size()));
         reseal(d);
         return d;
       }},
      {"ICMP message other than an echo request", [&] { return icmp_echo(3, bytes_of("unreachable")); }},
      {"ICMP echo request without room for its header", [&] {
         Bytes d = icmp_echo(8, {});
         // Leaves 2 of the 8 header bytes behind the 20 bytes of IP.
         d.resize(22);
         set16(d, 2, 22);
         reseal(d);
         return d;
       }},
      {"UDP shorter than its header", [&] {
         Bytes d = udp_datagram(53, 1026, {});
         // Leaves 7 bytes of UDP, one short of its header.
         d.resize(27);
         set16(d, 2, 27);
         reseal(d);
         return d;
       }},
      {"UDP to a port nobody has", [&] { return udp_datagram(53, 9999, bytes_of("x")); }},
      {"ICMP checksum", [&] { Bytes d = icmp_echo(8, bytes_of("ping")); d[23] ^= 1; return d; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NetConn before[NET_CONNS];
    // All cases share one connection, so the whole table is compared byte for byte, records not in
    // use included. A change let through here would also upset the cases that follow.
    std::memcpy(before, net_conns, sizeof before);
    const std::uint16_t id = net_ip_id;
    calls.clear();
    const Bytes frame = k.build();
    EXPECT_TRUE(input(frame).none());
    // Zero is how the stack tells the link that there is nothing to send.
    EXPECT_EQ(net_len, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(std::memcmp(before, net_conns, sizeof before), 0) << "a record changed";
    EXPECT_EQ(net_ip_id, id);
  }
  // The good datagram itself is taken, so the cases above fail for their fault alone.
  calls.clear();
  // Accepting it also shows that the connection still expects the same sequence number after all
  // the drops.
  EXPECT_FALSE(input(good).none());
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
