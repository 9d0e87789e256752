// Address resolution for an Ethernet configuration, driven with frames built
// in net_buf as the Ethernet driver would leave them.
#include "net/arp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/net.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kOwnIp[4] = {10, 0, 0, 2};
const std::uint8_t kPeerIp[4] = {10, 0, 0, 7};
const std::uint8_t kPeerHw[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

Bytes at(int offset, int n) { return Bytes(net_buf + offset, net_buf + offset + n); }
Bytes own_hw() { return Bytes(arp_hwaddr, arp_hwaddr + 6); }

class Arp : public testing::Test {
 protected:
  void SetUp() override {
    net_init();
    std::memcpy(net_hostaddr, kOwnIp, 4);
    arp_init();
  }

  // An ARP packet from `sender` about `target_ip`, opcode `op`.
  void arp_frame(std::uint8_t op, const std::uint8_t* sender_ip, const std::uint8_t* sender_hw,
                 const std::uint8_t* target_ip) {
    std::memset(net_buf, 0, sizeof net_buf);
    std::memset(net_buf, 0xFF, 6);
    std::memcpy(net_buf + 6, sender_hw, 6);
    const std::uint8_t fixed[10] = {0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0, op};
    std::memcpy(net_buf + 12, fixed, 10);
    std::memcpy(net_buf + 22, sender_hw, 6);
    std::memcpy(net_buf + 28, sender_ip, 4);
    std::memcpy(net_buf + 38, target_ip, 4);
    net_len = ARP_FRAME_SIZE;
  }

  // An outgoing IP datagram to `dest`, IP header at byte 14.
  void ip_datagram(const std::uint8_t* dest) {
    std::memset(net_buf, 0, sizeof net_buf);
    net_buf[14] = 0x45;
    std::memcpy(net_buf + 26, kOwnIp, 4);
    std::memcpy(net_buf + 30, dest, 4);
    net_len = 40;
    net_appdata = nullptr;
  }

  // The entry for `ip`, or null.
  const ArpEntry* entry_for(const std::uint8_t* ip) {
    for (const ArpEntry& e : arp_table)
      if (std::memcmp(e.ipaddr, ip, 4) == 0) return &e;
    return nullptr;
  }
};

TEST_F(Arp, AnswersARequestForTheOwnAddressInPlace) {
  arp_frame(1, kPeerIp, kPeerHw, kOwnIp);
  arp_input();
  ASSERT_EQ(net_len, ARP_FRAME_SIZE);
  EXPECT_EQ(at(0, 6), Bytes(kPeerHw, kPeerHw + 6));
  EXPECT_EQ(at(6, 6), own_hw());
  EXPECT_EQ(at(12, 10), (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0, 2}));
  EXPECT_EQ(at(22, 6), own_hw());
  EXPECT_EQ(at(28, 4), Bytes(kOwnIp, kOwnIp + 4));
  EXPECT_EQ(at(32, 6), Bytes(kPeerHw, kPeerHw + 6));
  EXPECT_EQ(at(38, 4), Bytes(kPeerIp, kPeerIp + 4));
  EXPECT_EQ(entry_for(kPeerIp), nullptr) << "a requester is not entered";
}

TEST_F(Arp, IgnoresWhatIsNotForUs) {
  const std::uint8_t other[4] = {10, 0, 0, 9};
  arp_frame(1, kPeerIp, kPeerHw, other);  // a request for another host
  arp_input();
  EXPECT_EQ(net_len, 0);
  arp_frame(2, kPeerIp, kPeerHw, other);  // a reply to another host
  arp_input();
  EXPECT_EQ(net_len, 0);
  arp_frame(1, kPeerIp, kPeerHw, kOwnIp);  // a request for us, but short
  net_len = ARP_FRAME_SIZE - 1;
  arp_input();
  EXPECT_EQ(net_len, 0);
  EXPECT_EQ(at(20, 2), (Bytes{0, 1})) << "a short frame is not answered";
  for (const ArpEntry& e : arp_table) EXPECT_EQ(Bytes(e.ipaddr, e.ipaddr + 4), (Bytes{0, 0, 0, 0}));
}

TEST_F(Arp, LearnsFromRepliesAndSendsThere) {
  arp_frame(2, kPeerIp, kPeerHw, kOwnIp);
  arp_input();
  EXPECT_EQ(net_len, 0);
  ASSERT_NE(entry_for(kPeerIp), nullptr);

  ip_datagram(kPeerIp);
  arp_output();
  EXPECT_EQ(net_len, 54);
  EXPECT_EQ(at(0, 6), Bytes(kPeerHw, kPeerHw + 6));
  EXPECT_EQ(at(6, 6), own_hw());
  EXPECT_EQ(at(12, 2), (Bytes{0x08, 0x00}));
  EXPECT_EQ(net_buf[14], 0x45);
}

TEST_F(Arp, AsksWhenTheHopIsUnknown) {
  // Off the subnet the router is the hop; it is not known yet.
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  const std::uint8_t router[4] = {10, 0, 0, 1};
  const std::uint8_t far[4] = {192, 0, 2, 80};
  std::memcpy(arp_netmask, mask, 4);
  std::memcpy(arp_router, router, 4);
  ip_datagram(far);
  arp_output();
  ASSERT_EQ(net_len, ARP_FRAME_SIZE);
  EXPECT_EQ(net_appdata, net_buf + NET_APPDATA_OFFSET);
  EXPECT_EQ(at(0, 6), Bytes(6, 0xFF));
  EXPECT_EQ(at(6, 6), own_hw());
  EXPECT_EQ(at(12, 10), (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0, 1}));
  EXPECT_EQ(at(22, 6), own_hw());
  EXPECT_EQ(at(28, 4), Bytes(kOwnIp, kOwnIp + 4));
  EXPECT_EQ(at(32, 6), Bytes(6, 0));
  EXPECT_EQ(at(38, 4), Bytes(router, router + 4));

  // Once the router's address is learnt, the datagram goes to it.
  const std::uint8_t router_hw[6] = {0x02, 0, 0, 0, 0, 1};
  arp_learn(router, router_hw);
  ip_datagram(far);
  arp_output();
  EXPECT_EQ(net_len, 54);
  EXPECT_EQ(at(0, 6), Bytes(router_hw, router_hw + 6));
}

TEST_F(Arp, AFreeEntryIsNoMappingForAnUnsetRouter) {
  // A freed entry keeps its old Ethernet address; with no router set the hop
  // is 0.0.0.0, the address of every free entry.
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  std::memcpy(arp_netmask, mask, 4);
  arp_learn(kPeerIp, kPeerHw);
  for (int i = 0; i < ARP_MAX_AGE; ++i) arp_tick();
  ASSERT_EQ(entry_for(kPeerIp), nullptr);
  const std::uint8_t far[4] = {192, 0, 2, 80};
  ip_datagram(far);
  arp_output();
  EXPECT_EQ(net_len, ARP_FRAME_SIZE);
  EXPECT_EQ(at(12, 2), (Bytes{0x08, 0x06}));
}

TEST_F(Arp, LearnsFromDatagramsOfTheSubnetOnly) {
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  const std::uint8_t far[4] = {192, 0, 2, 80};
  std::memcpy(arp_netmask, mask, 4);
  for (const std::uint8_t* source : {kPeerIp, far}) {
    std::memset(net_buf, 0, sizeof net_buf);
    std::memcpy(net_buf + 6, kPeerHw, 6);
    std::memcpy(net_buf + 26, source, 4);
    arp_ip_input();
  }
  const ArpEntry* peer = entry_for(kPeerIp);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(Bytes(peer->hwaddr, peer->hwaddr + 6), Bytes(kPeerHw, kPeerHw + 6));
  EXPECT_EQ(entry_for(far), nullptr);
}

TEST_F(Arp, EntriesAgeOutAfter120Ticks) {
  // Refreshed at clock 250: still there at 113 (age 119), gone at 114.
  while (arp_clock != 250) arp_tick();
  arp_learn(kPeerIp, kPeerHw);
  while (arp_clock != 113) arp_tick();
  EXPECT_NE(entry_for(kPeerIp), nullptr);
  arp_tick();
  EXPECT_EQ(entry_for(kPeerIp), nullptr);
}

TEST_F(Arp, LearningRefreshesInPlaceAndAFullTableLosesItsOldest) {
  const std::uint8_t other_hw[6] = {0x02, 9, 9, 9, 9, 9};
  std::uint8_t ip[8][4];
  for (std::uint8_t i = 0; i < 8; ++i) {
    const std::uint8_t a[4] = {10, 0, 1, static_cast<std::uint8_t>(i + 1)};
    std::memcpy(ip[i], a, 4);
  }
  arp_learn(ip[0], kPeerHw);
  arp_tick();
  arp_learn(ip[1], kPeerHw);
  arp_tick();
  arp_learn(ip[0], other_hw);  // a new address for a known host
  ASSERT_EQ(entry_for(ip[0]), &arp_table[0]);
  EXPECT_EQ(Bytes(arp_table[0].hwaddr, arp_table[0].hwaddr + 6), Bytes(other_hw, other_hw + 6));
  EXPECT_EQ(entry_for(ip[2]), nullptr);
  for (int i = 2; i < 8; ++i) {
    arp_learn(ip[i], kPeerHw);
    arp_tick();
  }
  // ip[1] was refreshed longest ago: the ninth address takes its entry.
  const std::uint8_t ninth[4] = {10, 0, 1, 99};
  arp_learn(ninth, kPeerHw);
  EXPECT_EQ(entry_for(ninth), &arp_table[1]);
  EXPECT_EQ(entry_for(ip[1]), nullptr);

  // All of the same age: the first entry goes.
  arp_init();
  for (int i = 0; i < 8; ++i) arp_learn(ip[i], kPeerHw);
  arp_learn(ninth, kPeerHw);
  EXPECT_EQ(entry_for(ninth), &arp_table[0]);
}

}  // namespace
