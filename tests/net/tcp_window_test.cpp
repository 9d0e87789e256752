// The peer's window and segment size: offers cut to the MSS, held back while
// they do not fit the window, and the window probed until it opens.
#include "peer.h"

namespace {

class TcpWindow : public Stack {
 protected:
  // An open connection whose peer announced `mss` and then `window`.
  NetConn* open_with(std::uint16_t window) {
    NetConn* c = establish();
    Seg update = peer(c);
    update.window = window;
    input(update);
    calls.clear();
    return c;
  }
  // A pure ACK from the peer with its window, as it answers a probe.
  Out window_update(NetConn* c, std::uint16_t window) {
    Seg s = peer(c);
    s.window = window;
    return input(s);
  }
};

TEST_F(TcpWindow, AnOfferLongerThanTheMssIsCutToIt) {
  kern_current = owner_id;
  NetConn* c = connect(80);
  const Out syn = tick(c);
  Seg reply = peer(c, SYN | ACK);
  reply.seq = 5000;
  reply.ack = syn.seq() + 1;
  reply.options = {2, 4, 0x00, 0xC8};  // 200
  input(reply);
  const Bytes big(300, 'b');
  answer = [&] { offer(big); };
  const Out out = tick(c);
  EXPECT_EQ(out.data(), Bytes(200, 'b'));
  EXPECT_EQ(c->unacked, 200);
}

// The owner offers from its start plus what was acknowledged, as a program
// does; each acknowledgement reports its part and the window it brings.
TEST_F(TcpWindow, WhatFitsThePeersWindowGoesAndTheRestFollowsAsItOpens) {
  NetConn* c = open_with(10);
  const Bytes line = bytes_of("0123456789abcdef");
  static std::size_t acked;
  acked = 0;
  answer = [&] {
    if (net_flags & NET_F_ACKED) acked += net_ack_len;
    if (acked < line.size()) offer(Bytes(line.begin() + static_cast<long>(acked), line.end()));
  };
  const Out first = tick(c);
  EXPECT_EQ(first.data(), bytes_of("0123456789")) << "16 bytes into a window of 10";
  EXPECT_EQ(c->unacked, 10);
  const Out rest = window_update(c, 16);
  EXPECT_EQ(calls.back().flags, NET_F_ACKED);
  EXPECT_EQ(acked, 10u);
  EXPECT_EQ(rest.data(), bytes_of("abcdef"));
  EXPECT_EQ(rest.seq(), first.seq() + 10);
  window_update(c, 1);
  EXPECT_EQ(acked, line.size());
  EXPECT_EQ(c->unacked, 0);
}

TEST_F(TcpWindow, AZeroWindowIsProbedUntilItOpensAndAnAnsweringPeerIsNotTimedOut) {
  NetConn* c = open_with(0);
  const std::uint32_t next = seq_of(c->snd_next);
  const Bytes line = bytes_of("hello\r\n");
  answer = [&] { offer(line); };
  int probes = 0;
  for (int t = 0; t < 600; ++t) {  // five minutes, twice the longest time-out
    const Out out = tick(c);
    if (out.none()) continue;
    ASSERT_EQ(out.flags(), ACK);
    ASSERT_TRUE(out.data().empty());
    EXPECT_EQ(out.seq(), next - 1) << "one below what the peer expects, so that it answers";
    ++probes;
    window_update(c, 0);
  }
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_GE(probes, 100);
  // The answer that opens the window brings the offer at once.
  EXPECT_EQ(window_update(c, 4096).data(), line);
}

// A request-answer program (a browser) offers its request when it hears of
// something, never at a poll. A window of 0 from the SYN+ACK on is probed all
// the same, and the request goes when a probe's answer opens the window; a
// lost window update is made up for by the next probe.
TEST_F(TcpWindow, AZeroWindowFromTheSynAckOnIsProbedForAnOwnerThatOffersOnlyOnNews) {
  kern_current = owner_id;
  NetConn* c = connect(80);
  const Out syn = tick(c);
  static const Bytes request = bytes_of("GET / HTTP/1.0\r\n\r\n");
  answer = [] {
    if ((net_flags & (NET_F_CONNECTED | NET_F_ACKED | NET_F_NEWDATA | NET_F_REXMIT)) != 0) offer(request);
  };
  Seg reply = peer(c, SYN | ACK);
  reply.seq = 5000;
  reply.ack = syn.seq() + 1;
  reply.window = 0;
  EXPECT_TRUE(input(reply).data().empty()) << "nothing fits a window of 0";
  int probes = 0;
  for (int t = 0; t < 40; ++t) {
    const Out out = tick(c);
    if (out.none()) continue;
    ASSERT_TRUE(out.data().empty());
    EXPECT_EQ(out.seq(), syn.seq()) << "one below what the peer expects";
    ++probes;
    if (probes == 2) window_update(c, 0);  // the other answers are lost
  }
  EXPECT_GE(probes, 3);
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(window_update(c, 4096).data(), request);
}

TEST_F(TcpWindow, APeerThatAnswersNoProbeIsTimedOut) {
  NetConn* c = open_with(0);
  answer = [] { offer(bytes_of("x")); };
  std::vector<int> probe_ticks;
  int t = 1;
  for (; t <= 400 && c->tcp_state != NET_CLOSED; ++t) {
    const Out out = tick(c);
    if (!out.none() && out.flags() == ACK) probe_ticks.push_back(t);
  }
  EXPECT_EQ(probe_ticks, (std::vector<int>{3, 6, 12, 24, 48, 96, 144, 192}));
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  EXPECT_EQ(calls.back().flags, NET_F_TIMEDOUT);
}

TEST_F(TcpWindow, ARetransmissionThePeerRefusesForWantOfRoomDoesNotTimeOut) {
  NetConn* c = establish();
  const Bytes data(100, 'd');
  answer = [&] { offer(data); };
  tick(c);
  // The peer shrank its window and answers every retransmission with it.
  for (int t = 0; t < 600; ++t) {
    const Out out = tick(c);
    if (out.none()) continue;
    Seg refusal = peer(c);
    refusal.ack = seq_of(c->snd_next);
    refusal.window = 0;
    input(refusal);
  }
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  answer = nullptr;
  input(peer(c));
  EXPECT_EQ(calls.back().flags, NET_F_ACKED);
  EXPECT_EQ(c->unacked, 0);
}

}  // namespace
