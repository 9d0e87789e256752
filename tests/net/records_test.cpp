// The connection records: opening, reuse, local ports and the listen table.
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/entropy.h"
#include "peer.h"

namespace {

using StackRecords = Stack;

TEST_F(StackRecords, ConnectTakesRecordsInTableOrderWithNewPorts) {
  NetConn* a = connect(80);
  NetConn* b = connect(25);
  ASSERT_EQ(a, &net_conns[0]);
  ASSERT_EQ(b, &net_conns[1]);
  EXPECT_EQ(net_htons(b->local_port), net_htons(a->local_port) + 1);
  EXPECT_EQ(b->remote_port, net_htons(25));
  EXPECT_EQ(a->tcp_state, NET_SYN_SENT);
  EXPECT_EQ(a->unacked, 1);
  EXPECT_EQ(a->mss, NET_MSS);
  EXPECT_EQ(a->timer, 3);  // counted from the SYN, which leaves at the next pass
  EXPECT_EQ(a->retries, 0);
  EXPECT_EQ(Addr({a->remote_addr[0], a->remote_addr[1], a->remote_addr[2], a->remote_addr[3]}), PEER);
}

TEST_F(StackRecords, NoRecordWhenAllAreBusyAndTheOldestTimeWaitIsReused) {
  for (int i = 0; i < NET_CONNS; ++i) ASSERT_NE(connect(80), nullptr);
  // Every record is in SYN_SENT, and only closed or TIME_WAIT records may be taken.
  EXPECT_EQ(connect(80), nullptr);
  // The states are set by hand. The timer counts up in TIME_WAIT, so 70 is older than 40, and
  // records 4 and 5 tie.
  net_conns[2].tcp_state = NET_TIME_WAIT;
  net_conns[2].timer = 40;
  net_conns[4].tcp_state = NET_TIME_WAIT;
  net_conns[4].timer = 70;
  net_conns[5].tcp_state = NET_TIME_WAIT;
  net_conns[5].timer = 70;
  EXPECT_EQ(connect(80), &net_conns[4]) << "largest timer, first among equals";
  EXPECT_EQ(net_conns[4].tcp_state, NET_SYN_SENT);
}

TEST_F(StackRecords, LocalPortsWrapAndSkipThoseStillInUse) {
  // The counter moves on before it is used: 31998 gives 31999, and the next step wraps to 4096.
  net_next_port = 31998;
  EXPECT_EQ(connect(80)->local_port, net_htons(31999));
  NetConn* held = connect(80);
  EXPECT_EQ(held->local_port, net_htons(4096));
  held->tcp_state = NET_TIME_WAIT;
  NetConn* freed = connect(80);
  freed->tcp_state = NET_CLOSED;  // a closed record's port is free again
  // The next candidate is 4096, still held, so the search moves on to 4097, which the closed
  // record gave up.
  net_next_port = 4095;
  EXPECT_EQ(connect(80)->local_port, net_htons(4097)) << "4096 is held in TIME_WAIT";
  net_next_port = 4096;
  EXPECT_EQ(connect(80)->local_port, net_htons(4097 + 1)) << "4097 is now held too";
}

TEST_F(StackRecords, TheUdpRecordIsHandedOutOnceUntilFreed) {
  net_next_port = 1024;
  UdpConn* u = net_udp_new(PEER.data(), 53);
  ASSERT_EQ(u, &net_udp_conns[0]);
  EXPECT_EQ(u->local_port, net_htons(1025));
  EXPECT_EQ(u->remote_port, net_htons(53));
  EXPECT_EQ(net_udp_new(PEER.data(), 53), nullptr);
  // A local port of 0 marks the record as free.
  u->local_port = 0;
  EXPECT_EQ(net_udp_new(PEER.data(), 53), u);
  // The counter went from 1025 to 1028 in three calls, so the refused net_udp_new used up a number
  // as well.
  EXPECT_EQ(connect(80)->local_port, net_htons(1028)) << "one counter for both kinds";
}

TEST_F(StackRecords, ListenTableHoldsSixPortsDuplicatesIncluded) {
  for (std::uint16_t p : std::initializer_list<std::uint16_t>{7, 7, 9, 13, 17, 19}) listen(p);
  listen(21);
  EXPECT_EQ(net_listen_ports[0].port, net_htons(7));
  EXPECT_EQ(net_listen_ports[1].port, net_htons(7));
  EXPECT_EQ(net_listen_ports[5].port, net_htons(19));
  Seg syn;
  syn.dst_port = 21;
  syn.flags = SYN;
  EXPECT_EQ(input(syn).flags(), RST | ACK) << "the seventh port was not taken";
}

TEST_F(StackRecords, PassiveOpenReusesTheOldestTimeWaitRecordAndDropsWhenNoneIsFree) {
  listen(8080);
  for (int i = 0; i < NET_CONNS; ++i) connect(80);
  Seg syn;
  syn.src_port = 5555;
  syn.dst_port = 8080;
  syn.flags = SYN;
  EXPECT_TRUE(input(syn).none());
  net_conns[3].tcp_state = NET_TIME_WAIT;
  net_conns[3].timer = 9;
  EXPECT_EQ(input(syn).flags(), SYN | ACK);
  EXPECT_EQ(net_conns[3].tcp_state, NET_SYN_RCVD);
}

TEST_F(StackRecords, InitialSequenceNumberAdvancesOncePerRecordTick) {
  NetConn* c = connect(80);
  const std::uint32_t first = seq_of(c->snd_next);
  // Closing the record frees both it and its port for the second connect.
  c->tcp_state = NET_CLOSED;
  const std::uint32_t iss = seq_of(net_iss);
  for (int t = 0; t < 2; ++t)
    for (NetConn& r : net_conns) tick(&r);
  // Two rounds over six records, one step for each tick.
  EXPECT_EQ(seq_of(net_iss), iss + 12);
  // One below the old port, as connect steps the counter first. With the same addresses and ports,
  // only the 12 steps can make the numbers differ.
  net_next_port = static_cast<std::uint16_t>(net_htons(c->local_port) - 1);  // the same port again
  EXPECT_EQ(seq_of(connect(80)->snd_next) - first, 12u) << "the same connection a moment later";
  net_init();
  EXPECT_EQ(seq_of(net_iss), iss + 12) << "not reset by net_init";
}

// Two starts at different times of day, the machine's clock standing still:
// the first local port and the initial sequence number differ. Within one
// start, the number depends on the addresses and ports.
TEST_F(StackRecords, FirstPortAndSequenceNumberComeFromTheTimeOfDayAndTheConnection) {
  struct Start {
    std::uint16_t port;
    std::uint32_t iss;
  };
  const auto start_at = [&](std::int64_t local_seconds) {
    pc_dos_set_clock(local_seconds, 0);
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    for (std::uint8_t& b : net_iss) b = 0;
    net_init();
    std::copy(HOST.begin(), HOST.end(), net_hostaddr);
    NetConn* c = connect(80);
    const Start s{net_htons(c->local_port), seq_of(c->snd_next)};
    c->tcp_state = NET_CLOSED;
    return s;
  };
  const std::int64_t day = 20'000LL * 86400;
  const Start morning = start_at(day + 8 * 3600);
  const Start again = start_at(day + 8 * 3600);
  const Start later = start_at(day + 8 * 3600 + 1);
  EXPECT_EQ(morning.port, again.port) << "the same time of day gives the same start";
  EXPECT_EQ(morning.iss, again.iss);
  EXPECT_NE(morning.port, later.port);
  EXPECT_NE(morning.iss, later.iss);
  EXPECT_GT(morning.port, NET_PORT_START);

  NetConn* a = connect(80);
  NetConn* b = connect(80);
  EXPECT_NE(seq_of(a->snd_next), seq_of(b->snd_next)) << "the same moment, but another port";

  // Starts every ten minutes of a day: the first port stays in its range,
  // and so does the one after it, wrapped or not.
  for (std::int64_t minute = 0; minute < 24 * 60; minute += 10) {
    const Start s = start_at(day + minute * 60);
    EXPECT_GE(s.port, NET_PORT_START) << "minute " << minute;
    EXPECT_LT(s.port, NET_PORT_LIMIT) << "minute " << minute;
    NetConn* next = connect(80);
    const std::uint16_t after = net_htons(next->local_port);
    EXPECT_TRUE(after == s.port + 1 || (s.port == NET_PORT_LIMIT - 1 && after == NET_PORT_WRAP)) << after;
    next->tcp_state = NET_CLOSED;
  }

  // The same addresses and ports 10 s later: the clock has moved the number
  // on by at least 2,500,000 (the clock's 4 us steps).
  const Start first = start_at(day + 12 * 3600);
  pc_dos_set_clock(day + 12 * 3600 + 10, 0);
  net_next_port = static_cast<std::uint16_t>(first.port - 1);
  NetConn* reopened = connect(80);
  EXPECT_EQ(net_htons(reopened->local_port), first.port);
  const std::uint32_t moved = seq_of(reopened->snd_next) - first.iss;
  EXPECT_GE(moved, 2'500'000u);
  EXPECT_LT(moved, 0x80000000u) << "forwards";
  reopened->tcp_state = NET_CLOSED;
  pc_dos_set_clock(0, 0);
}

// With a random source behind the machine, the key comes from it: two starts
// at the same moment begin apart, and one without a source is as before.
TEST_F(StackRecords, AMachineWithARandomSourceStartsFromAKeyTheClockDoesNotGive) {
  static std::uint8_t fill;
  const auto start = [&](PcEntropySource source) {
    pc_dos_set_clock(20'000LL * 86400 + 9 * 3600, 0);
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    pc_entropy_attach(source);
    for (std::uint8_t& b : net_iss) b = 0;
    net_init();
    std::copy(HOST.begin(), HOST.end(), net_hostaddr);
    NetConn* c = connect(80);
    const std::uint32_t iss = seq_of(c->snd_next);
    c->tcp_state = NET_CLOSED;
    return iss;
  };
  const PcEntropySource counting = [](std::uint8_t* out, std::uint16_t size) {
    for (std::uint16_t i = 0; i < size; ++i) out[i] = ++fill;
    return true;
  };
  const std::uint32_t plain = start(nullptr);
  EXPECT_EQ(start(nullptr), plain);
  const std::uint32_t one = start(counting);
  const std::uint32_t two = start(counting);
  EXPECT_NE(one, plain);
  EXPECT_NE(one, two) << "the same moment, another key";
  pc_entropy_attach(nullptr);
  pc_dos_set_clock(0, 0);
}

}  // namespace
