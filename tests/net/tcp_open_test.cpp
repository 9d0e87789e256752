// Opening connections: the active open with its SYN schedule, the passive open
// on a registered port, and resets for segments nobody wants.
#include "peer.h"

namespace {

using TcpOpen = Stack;

TEST_F(TcpOpen, ActiveOpenSendsSynAtTheNextTickAndConnectsOnSynAck) {
  NetConn* c = connect(80);
  ASSERT_NE(c, nullptr);
  const std::uint32_t iss = seq_of(c->snd_next);

  const Out syn = tick(c);
  ASSERT_FALSE(syn.none());
  EXPECT_EQ(syn.flags(), SYN);
  EXPECT_EQ(syn.seq(), iss);
  EXPECT_EQ(syn.offset(), 0x70);
  EXPECT_EQ(syn.options(), (Bytes{0x02, 0x04, 0x02, 0x18, 1, 1, 4, 2})) << "MSS 536, two no-ops, SACK-permitted";
  EXPECT_EQ(syn.raw.size(), 48u);
  EXPECT_EQ(syn.window(), NET_RCV_WINDOW);
  EXPECT_EQ(syn.src_port(), net_htons(c->local_port));
  EXPECT_EQ(syn.dst_port(), 80);
  EXPECT_EQ(syn.src(), HOST);
  EXPECT_EQ(syn.dst(), PEER);
  EXPECT_EQ(syn.ttl(), 255);
  // The owner is polled while the connection opens, so that it can give up at once.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_POLL);
  calls.clear();

  answer = [] { offer(bytes_of("GET / HTTP/1.0\r\n\r\n")); };
  Seg reply;
  reply.src_port = 80;
  reply.dst_port = syn.src_port();
  reply.seq = 0xFFFFFFF0;  // the peer's numbers wrap soon: carries must run through all four bytes
  reply.ack = iss + 1;
  reply.flags = SYN | ACK;
  reply.options = {1, 1, 2, 4, 0x02, 0x18};  // two no-ops, then MSS 536
  const Out first = input(reply);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CONNECTED | NET_F_NEWDATA);
  EXPECT_TRUE(calls[0].data.empty());
  EXPECT_EQ(calls[0].state, &state);
  EXPECT_EQ(calls[0].current, owner_id);
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(c->mss, 536);  // the peer's 536 fills our buffer
  EXPECT_EQ(first.flags(), ACK);
  EXPECT_EQ(first.seq(), iss + 1);
  EXPECT_EQ(first.ack(), 0xFFFFFFF1u);
  EXPECT_EQ(first.data(), bytes_of("GET / HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(first.window(), NET_RCV_WINDOW);
}

TEST_F(TcpOpen, RepeatedSynAckOnceOpenIsAnsweredWithAnAck) {
  // Our ACK of the peer's SYN+ACK was lost: a server that speaks first waits
  // for it and sends its SYN+ACK again.
  NetConn* c = establish();
  Seg again = peer(c, SYN | ACK);
  // The peer's SYN had number 5000, one below what is expected now. The segment counts as old: it
  // gets an ACK with the current numbers and the owner hears nothing.
  again.seq = 5000;
  const Out ack = input(again);
  EXPECT_EQ(ack.flags(), ACK);
  EXPECT_EQ(ack.ack(), 5001u);
  EXPECT_EQ(ack.seq(), seq_of(c->snd_next));
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_TRUE(calls.empty());
  input(peer(c, ACK, bytes_of("220 ready\r\n")));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, bytes_of("220 ready\r\n"));
}

// Selective acknowledgements are used when both SYNs announce them: our SYN
// always does, our SYN+ACK when the peer's SYN did.
TEST_F(TcpOpen, SackIsAnnouncedAndUsedWhenBothSynsCarryIt) {
  listen(8080);
  struct Case {
    const char* name;
    Bytes options;
    bool sack;
  } cases[] = {
      {"MSS and SACK-permitted", {2, 4, 0x05, 0xB4, 4, 2}, true},
      {"SACK-permitted first", {1, 1, 4, 2, 2, 4, 0x05, 0xB4}, true},
      {"MSS alone", {2, 4, 0x05, 0xB4}, false},
      {"SACK-permitted of a wrong length", {4, 3, 0, 1}, false},
      {"SACK-permitted past the header", {1, 1, 1, 4}, false},
  };
  std::uint16_t port = 33000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Seg syn;
    syn.src_port = ++port;
    syn.dst_port = 8080;
    syn.flags = SYN;
    syn.options = k.options;
    const Out synack = input(syn);
    ASSERT_FALSE(synack.none());
    const Bytes& options = synack.options();
    EXPECT_EQ(options.size() == 8 && options[6] == 4 && options[7] == 2, k.sack);
    NetConn* c = nullptr;
    for (NetConn& r : net_conns)
      if (r.tcp_state == NET_SYN_RCVD && r.remote_port == net_htons(port)) c = &r;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sack, k.sack);
    c->tcp_state = NET_CLOSED;
  }
}

TEST_F(TcpOpen, TakesThePeersMaximumSegmentSizeUpTo536) {
  listen(8080);
  struct Case {
    const char* name;
    Bytes options;
    Bytes data;
    std::uint16_t mss;
  } cases[] = {
      {"1460 is capped", {2, 4, 0x05, 0xB4}, {}, NET_MSS},
      {"536 is kept", {2, 4, 0x02, 0x18}, {}, 536},
      {"200 is kept", {2, 4, 0x00, 0xC8}, {}, 200},
      {"no option", {}, {}, NET_MSS},
      {"zero is ignored", {2, 4, 0x00, 0x00}, {}, NET_MSS},  // it would never let a byte through
      {"after another option", {3, 3, 7, 2, 4, 0x00, 0xC8}, {}, 200},  // window scale first
      {"end of list first", {0, 0, 2, 4, 0x00, 0xC8}, {}, NET_MSS},
      {"zero length ends the list", {8, 0, 2, 4, 0x00, 0xC8}, {}, NET_MSS},
      // What follows the header is data, not the rest of an option.
      {"option's value past the header", {1, 1, 2, 4}, {0x00, 0xC8}, NET_MSS},
      {"option's length past the header", {1, 1, 1, 2}, {4, 0x00, 0xC8}, NET_MSS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Seg syn;
    syn.src_port = 33333;
    syn.dst_port = 8080;
    syn.flags = SYN;
    syn.options = k.options;
    syn.data = k.data;
    const Out synack = input(syn);
    NetConn* c = &net_conns[0];
    ASSERT_EQ(c->tcp_state, NET_SYN_RCVD);
    EXPECT_EQ(c->mss, k.mss);
    EXPECT_EQ(synack.window(), NET_RCV_WINDOW) << "room for two segments, whatever the peer's MSS";
    c->tcp_state = NET_CLOSED;
  }
}

TEST_F(TcpOpen, SynIsSentAgainOnScheduleThenTheOpenTimesOut) {
  NetConn* c = connect(80);
  std::vector<int> syn_ticks;
  Out last;
  int t = 1;
  for (; t <= 300 && c->tcp_state != NET_CLOSED; ++t) {
    last = tick(c);
    if (!last.none() && last.flags() == SYN) syn_ticks.push_back(t);
  }
  // The gaps are 3, 6, 12 and 24 ticks, then 48 each time. The eighth SYN goes at tick 190, and 48
  // ticks later, at 238, the open is given up.
  EXPECT_EQ(syn_ticks, (std::vector<int>{1, 4, 10, 22, 46, 94, 142, 190}));
  // The loop steps t once more after the tick that closed the connection.
  EXPECT_EQ(t - 1, 238);
  EXPECT_EQ(last.flags(), RST | ACK);
  // The last tick makes two calls, the usual poll and then the time-out: 238 + 1.
  ASSERT_EQ(calls.size(), 239u) << "a poll at every tick, then the time-out";
  EXPECT_EQ(calls.back().flags, NET_F_TIMEDOUT);
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) ASSERT_EQ(calls[i].flags, NET_F_POLL) << i;
}

TEST_F(TcpOpen, SynForAPortNobodyListensOnIsAnsweredWithReset) {
  Seg syn;
  syn.src_port = 40000;
  syn.dst_port = 23;
  syn.seq = 0xFFFFFFFF;
  syn.ack = 0x12345678;
  syn.flags = SYN;
  syn.window = 777;
  syn.options = {2, 4, 0x05, 0xB4};
  const Out rst = input(syn);
  ASSERT_FALSE(rst.none());
  EXPECT_EQ(rst.flags(), RST | ACK);
  EXPECT_EQ(rst.seq(), 0x12345678u);
  EXPECT_EQ(rst.ack(), 0u);  // sequence number plus one, wrapping
  EXPECT_EQ(rst.src_port(), 23);
  EXPECT_EQ(rst.dst_port(), 40000);
  EXPECT_EQ(rst.src(), HOST);
  EXPECT_EQ(rst.dst(), PEER);
  EXPECT_EQ(rst.window(), 777);
  EXPECT_EQ(rst.raw.size(), 40u);
  EXPECT_EQ(rst.ttl(), 255);

  Seg stray = syn;
  stray.flags = ACK | PSH;
  stray.data = bytes_of("late");
  EXPECT_EQ(input(stray).flags(), RST | ACK) << "any segment that matches no record";
  stray.flags = RST | ACK;
  EXPECT_TRUE(input(stray).none()) << "a reset never answers a reset";
  for (const NetConn& r : net_conns) EXPECT_EQ(r.tcp_state, NET_CLOSED);

  // A SYN+ACK to a port that is listened on, but for no record: a reset too,
  // numbered from its acknowledgement, and no record is taken for it.
  listen(8080);
  Seg synack = syn;
  synack.dst_port = 8080;
  synack.flags = SYN | ACK;
  const Out refused = input(synack);
  EXPECT_EQ(refused.flags(), RST | ACK);
  EXPECT_EQ(refused.seq(), 0x12345678u);
  EXPECT_EQ(refused.src_port(), 8080);
  for (const NetConn& r : net_conns) EXPECT_EQ(r.tcp_state, NET_CLOSED);
}

TEST_F(TcpOpen, PassiveOpenOnARegisteredPortReachesTheRegisteringProcess) {
  listen(8080);
  // What the record's previous user left must not survive.
  static int stale;
  net_conns[0].owner = static_cast<ProcessId>(owner_id + 7);
  net_conns[0].owner_handler = [](void*) { ADD_FAILURE() << "the record's previous owner was called"; };
  net_conns[0].owner_state = &stale;
  Seg syn;
  syn.src_port = 33333;
  syn.dst_port = 8080;
  syn.seq = 900;
  syn.flags = SYN | 0xC0;  // ECN bits do not make it anything but a SYN
  syn.options = {2, 4, 0x00, 0xC8};
  const Out synack = input(syn);
  ASSERT_FALSE(synack.none());
  NetConn* c = &net_conns[0];
  EXPECT_EQ(c->tcp_state, NET_SYN_RCVD);
  EXPECT_TRUE(calls.empty()) << "nobody is told before the handshake ends";
  EXPECT_EQ(synack.flags(), SYN | ACK);
  EXPECT_EQ(synack.ack(), 901u);
  EXPECT_EQ(synack.options(), (Bytes{0x02, 0x04, 0x02, 0x18}));
  EXPECT_EQ(synack.window(), NET_RCV_WINDOW);
  EXPECT_EQ(synack.src_port(), 8080);
  EXPECT_EQ(synack.dst_port(), 33333);

  // The SYN+ACK is lost: it goes again after three ticks.
  EXPECT_TRUE(tick(c).none());
  EXPECT_TRUE(tick(c).none());
  const Out again = tick(c);
  EXPECT_EQ(again.flags(), SYN | ACK);
  EXPECT_EQ(again.seq(), synack.seq());

  answer = [] { offer(bytes_of("hello\r\n")); };
  Seg ack;
  ack.src_port = 33333;
  ack.dst_port = 8080;
  ack.seq = 901;
  ack.ack = synack.seq() + 1;
  ack.data = bytes_of("hi");
  const Out reply = input(ack);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CONNECTED | NET_F_NEWDATA);
  EXPECT_EQ(calls[0].data, bytes_of("hi"));
  EXPECT_EQ(calls[0].current, owner_id);
  EXPECT_EQ(calls[0].state, nullptr) << "the listener hands the connection its state when told";
  EXPECT_EQ(c->owner, owner_id);
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(reply.data(), bytes_of("hello\r\n"));
  EXPECT_EQ(reply.ack(), 903u);
  EXPECT_EQ(reply.seq(), synack.seq() + 1);
}

// Two clients on one host open the same listening port: each SYN is answered
// at once with a SYN+ACK of its own, from a record of its own.
TEST_F(TcpOpen, TwoClientsOfOneHostEachGetTheirOwnSynAckAtOnce) {
  listen(8080);
  std::uint32_t ours[2];
  for (std::uint16_t i = 0; i < 2; ++i) {
    Seg syn;
    syn.src_port = static_cast<std::uint16_t>(33333 + i);
    syn.dst_port = 8080;
    syn.seq = 900u + 1000u * i;
    syn.flags = SYN;
    const Out synack = input(syn);
    ASSERT_EQ(synack.flags(), SYN | ACK);
    EXPECT_EQ(synack.dst_port(), 33333 + i);
    EXPECT_EQ(synack.ack(), syn.seq + 1);
    EXPECT_EQ(net_conns[i].tcp_state, NET_SYN_RCVD);
    EXPECT_EQ(net_conns[i].remote_port, net_htons(syn.src_port));
    ours[i] = synack.seq();
  }
  EXPECT_NE(ours[0], ours[1]);
}

TEST_F(TcpOpen, PassiveOpenThatNeverCompletesEndsWithoutTellingAnybody) {
  listen(8080);
  net_conns[0].owner = owner_id;  // a previous user of the record
  Seg syn;
  syn.src_port = 33333;
  syn.dst_port = 8080;
  syn.flags = SYN;
  input(syn);
  NetConn* c = &net_conns[0];
  Out last;
  for (int t = 0; t < 300 && c->tcp_state != NET_CLOSED; ++t) last = tick(c);
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  EXPECT_EQ(last.flags(), RST | ACK);
  EXPECT_TRUE(calls.empty()) << "nobody has heard of the connection";
}

TEST_F(TcpOpen, ResetIsTakenOnlyAtTheExpectedSequenceNumber) {
  // Stage 1 tests an established connection, stage 2 one whose own FIN is in flight; the rule must
  // hold in both.
  for (std::uint8_t stage = 1; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    calls.clear();
    NetConn* c = establish(80);
    if (stage == 2) {
      answer = [] { net_flags = NET_F_CLOSE; };
      tick(c);  // the poll closes: FIN_WAIT_1
      answer = nullptr;
      calls.clear();
    }
    const std::uint8_t before = c->tcp_state;
    // Just ahead, far ahead, and one behind, as adding 0xFFFFFFFF is the same as subtracting one.
    for (std::uint32_t off : {1u, 12345u, 0xFFFFFFFFu}) {
      Seg guessed = peer(c, RST);
      guessed.seq += off;
      const Out ack = input(guessed);
      EXPECT_EQ(ack.flags(), ACK) << "a reset elsewhere in the window is answered with an ACK";
      // The ACK names the exact number expected, so a peer that really has dropped the connection
      // can reset it with that number.
      EXPECT_EQ(ack.ack(), seq_of(c->rcv_next));
      EXPECT_EQ(c->tcp_state, before);
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(input(peer(c, RST)).none());
    EXPECT_EQ(c->tcp_state, NET_CLOSED);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, NET_F_ABORT);
  }
}

TEST_F(TcpOpen, ResetWhileOpeningIsTakenOnlyWhenItAcknowledgesOurSyn) {
  NetConn* c = connect(80);
  const Out syn = tick(c);
  calls.clear();
  // No sequence number of the peer is known in SYN_SENT, so a reset can only be judged by whether
  // it acknowledges our SYN, which means ack = syn.seq() + 1.
  Seg rst = peer(c, RST);
  EXPECT_TRUE(input(rst).none()) << "without an acknowledgement";
  rst.flags = RST | ACK;
  rst.ack = syn.seq() + 2;
  EXPECT_TRUE(input(rst).none()) << "acknowledging something else";
  EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
  EXPECT_TRUE(calls.empty());
  rst.ack = syn.seq() + 1;
  EXPECT_TRUE(input(rst).none());
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_ABORT);
}

TEST_F(TcpOpen, AbortOrCloseWhileOpeningEndsTheAttemptAtTheNextTick) {
  // Before the handshake ends there is nothing to close in order, so NET_F_CLOSE has the same
  // effect as NET_F_ABORT: no FIN, and the record is free.
  for (std::uint8_t request : {NET_F_ABORT, NET_F_CLOSE}) {
    SCOPED_TRACE(int{request});
    NetConn* c = connect(80);
    tick(c);  // the first SYN
    answer = [request] { net_flags = request; };
    EXPECT_TRUE(tick(c).none()) << "no numbers of the peer to reset yet";
    EXPECT_EQ(c->tcp_state, NET_CLOSED);
    answer = nullptr;
    // A SYN+ACK that comes late finds no record and is reset.
    Seg late = peer(c, SYN | ACK);
    // The SYN was never acknowledged, so snd_next still holds its number and this is the
    // acknowledgement a real SYN+ACK would carry.
    late.ack = seq_of(c->snd_next) + 1;
    EXPECT_EQ(input(late).flags(), RST | ACK);
  }
}

TEST_F(TcpOpen, SynSentAnswerThatAcknowledgesOurSynWithoutSynFreesTheRecord) {
  // Six such answers would otherwise leave no record for anybody.
  for (int i = 0; i < NET_CONNS + 1; ++i) {
    SCOPED_TRACE(i);
    calls.clear();
    NetConn* c = connect(80);
    ASSERT_NE(c, nullptr);
    const Out syn = tick(c);
    calls.clear();
    Seg odd = peer(c, ACK);
    odd.seq = 4000;
    odd.ack = syn.seq() + 1;
    const Out reset = input(odd);
    EXPECT_EQ(reset.flags(), RST | ACK);
    EXPECT_EQ(reset.seq(), syn.seq() + 1);
    // The reset acknowledges the sequence number received plus one, 4000 + 1, although this
    // segment has no SYN to count.
    EXPECT_EQ(reset.ack(), 4001u);
    EXPECT_EQ(c->tcp_state, NET_CLOSED);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, NET_F_ABORT);
  }
}

TEST_F(TcpOpen, SynSentAnswerThatMissesOurSynIsResetAndTheSynStaysInFlight) {
  NetConn* c = connect(80);
  const Out syn = tick(c);
  calls.clear();
  Seg odd = peer(c, SYN | ACK);
  // Only syn.seq() + 1 acknowledges the SYN. The reset goes to whoever sent this answer, but our
  // own attempt goes on, with the SYN still counted as one number in flight.
  odd.ack = syn.seq() + 7;
  EXPECT_EQ(input(odd).flags(), RST | ACK);
  EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
  EXPECT_EQ(c->unacked, 1);
  EXPECT_TRUE(calls.empty());
  tick(c);
  tick(c);
  EXPECT_EQ(tick(c).flags(), SYN) << "sent again on the timer";
}

// net_connect only fills a record, also from inside a callback while net_buf
// holds the datagram being answered; the SYN leaves at the stack's next pass,
// and its retransmissions keep their schedule from there.
TEST_F(TcpOpen, TheSynLeavesAtTheNextPassAndAConnectFromACallbackLeavesTheAnswerAlone) {
  NetConn* first = establish();
  static NetConn* second;
  second = nullptr;
  answer = [this] { second = connect(81); };
  const Out ack = input(peer(first, ACK, bytes_of("302 elsewhere")));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(ack.sound());
  EXPECT_EQ(ack.flags(), ACK);
  EXPECT_EQ(ack.dst_port(), 80);
  EXPECT_EQ(ack.ack(), 5001u + 13);
  answer = nullptr;
  const Out syn = pass(second);
  EXPECT_EQ(syn.flags(), SYN);
  EXPECT_EQ(syn.dst_port(), 81);
  EXPECT_EQ(syn.seq(), seq_of(second->snd_next));
  EXPECT_TRUE(pass(second).none());
  std::vector<int> resent;
  for (int t = 1; t <= 10; ++t)
    if (!tick(second).none()) resent.push_back(t);
  EXPECT_EQ(resent, (std::vector<int>{3, 9}));
  first->tcp_state = NET_CLOSED;
}

}  // namespace
