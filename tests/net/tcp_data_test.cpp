// Data on an open connection: delivery, two segments in flight, retransmission
// on the timer, and the owner's answers.
#include "peer.h"

namespace {

using TcpData = Stack;

TEST_F(TcpData, DataFlowsBothWaysAndPartialAcknowledgementsCount) {
  NetConn* c = establish();
  const std::uint32_t our_seq = seq_of(c->snd_next);
  const Bytes request = bytes_of("GET /index.html HTTP/1.0\r\n\r\n");

  // Nothing in flight: the poll offers the request.
  answer = [&] { offer(request); };
  const Out out = tick(c);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_POLL);
  EXPECT_EQ(out.flags(), ACK);
  EXPECT_EQ(out.seq(), our_seq);
  EXPECT_EQ(out.ack(), 5001u);
  EXPECT_EQ(out.data(), request);
  EXPECT_EQ(c->unacked, request.size());

  // A reply that acknowledges only part of it: the owner hears how much, and
  // the rest stays in flight.
  static std::uint16_t acked;
  acked = 0;
  answer = [] { acked = net_ack_len; };
  Seg partial = peer(c);
  partial.ack = our_seq + 3;
  EXPECT_TRUE(input(partial).none());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].flags, NET_F_ACKED);
  EXPECT_EQ(acked, 3u);
  EXPECT_EQ(c->unacked, request.size() - 3);
  EXPECT_EQ(seq_of(c->snd_next), our_seq + 3);

  // New data while ours is in flight: delivered and acknowledged; the owner's
  // offer, all of it in flight already, is not sent again before its time-out.
  static Bytes rest;
  rest.assign(request.begin() + 3, request.end());
  answer = [] { offer(rest); };
  Seg data = peer(c, ACK | PSH, bytes_of("HTTP/1.0 200 OK\r\n"));
  data.ack = our_seq + 3;
  const Out both = input(data);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].flags, NET_F_NEWDATA);
  EXPECT_EQ(calls[2].data, bytes_of("HTTP/1.0 200 OK\r\n"));
  EXPECT_EQ(both.ack(), 5001u + 17);
  EXPECT_TRUE(both.data().empty());

  // Offering more while a segment is in flight sends what follows it as a
  // second segment.
  static Bytes longer;
  longer = rest;
  longer.insert(longer.end(), {'m', 'o', 'r', 'e'});
  answer = [] { offer(longer); };
  Seg more = peer(c, ACK, bytes_of("x"));
  more.ack = our_seq + 3;
  const Out second = input(more);
  EXPECT_EQ(second.data(), bytes_of("more"));
  EXPECT_EQ(second.seq(), our_seq + request.size());
  EXPECT_EQ(c->unacked, request.size() - 3 + 4);

  // The acknowledgement of both frees the way for the next offer.
  answer = [] { offer(bytes_of("next")); };
  const Out next = input(peer(c));
  ASSERT_EQ(calls.back().flags, NET_F_ACKED);
  EXPECT_EQ(seq_of(c->snd_next), our_seq + request.size() + 4);
  EXPECT_EQ(next.seq(), our_seq + request.size() + 4);
  EXPECT_EQ(next.data(), bytes_of("next"));
}

// An owner that writes its bytes into net_buf has room there for one segment;
// asked again at the stack's pass, it writes and offers those after the bytes
// in flight, and after a time-out those from the oldest on.
TEST_F(TcpData, AnOwnerThatWritesIntoThePacketBufferFillsTheSecondSegmentInFlight) {
  NetConn* c = establish();
  const std::uint32_t our_seq = seq_of(c->snd_next);
  static Bytes stream;
  static std::size_t acked;
  static std::uint16_t start_past_flight;  // 0: where the owner starts its offer, else too far
  stream.resize(1000);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i % 251);
  acked = 0;
  start_past_flight = 0;
  answer = [] {
    if (net_flags & NET_F_ACKED) acked += net_ack_len;
    const std::uint16_t from = static_cast<std::uint16_t>(net_in_flight + start_past_flight);
    if (acked + from >= stream.size()) return;
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(stream.size() - acked - from, NET_MSS));
    std::copy_n(stream.begin() + static_cast<long>(acked + from), n, net_buf + NET_APPDATA_OFFSET);
    net_appdata = net_buf + NET_APPDATA_OFFSET;
    net_send_len = n;
    net_offer_from = from;
  };
  auto part = [](std::size_t from, std::size_t to) {
    return Bytes(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(to));
  };

  const Out first = tick(c);
  EXPECT_EQ(first.seq(), our_seq);
  EXPECT_EQ(first.data(), part(0, NET_MSS));
  const Out second = pass(c);
  ASSERT_EQ(calls.back().flags, NET_F_REXMIT);
  EXPECT_EQ(second.seq(), our_seq + NET_MSS);
  EXPECT_EQ(second.data(), part(NET_MSS, stream.size()));
  EXPECT_EQ(c->unacked, stream.size());
  EXPECT_TRUE(pass(c).none());  // two segments in flight: nothing more is asked for

  // The time-out: the oldest segment again, rebuilt from the oldest byte.
  Out again;
  for (int t = 0; t < 10 && again.none(); ++t) again = tick(c);
  EXPECT_EQ(again.seq(), our_seq);
  EXPECT_EQ(again.data(), part(0, NET_MSS));

  // Both acknowledged: the owner heard of every byte, and has none left.
  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_EQ(acked, stream.size());

  // An offer that claims to start past the bytes in flight sends nothing.
  stream.resize(2000, 'x');
  start_past_flight = 1;
  EXPECT_TRUE(tick(c).none());
  EXPECT_EQ(c->unacked, 0u);
}

TEST_F(TcpData, PureAckThatAcknowledgesNothingIsDroppedWithoutACall) {
  NetConn* c = establish();
  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_TRUE(calls.empty());
}

TEST_F(TcpData, DataOutOfSequenceIsNotDeliveredButAcknowledged) {
  NetConn* c = establish();
  for (std::uint32_t delta : {1u, 0xFFFFFFFDu}) {  // ahead, and a repeat of old data
    Seg s = peer(c, ACK, bytes_of("abc"));
    s.seq += delta;
    const Out ack = input(s);
    EXPECT_EQ(ack.flags(), ACK);
    EXPECT_EQ(ack.ack(), 5001u);
    EXPECT_TRUE(ack.data().empty());
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(TcpData, DataStartsAfterTheOptions) {
  NetConn* c = establish();
  Seg with_options = peer(c, ACK, bytes_of("body"));
  with_options.options = {1, 1, 8, 10, 0, 0, 0, 1, 0, 0, 0, 2};  // timestamps
  input(with_options);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, bytes_of("body"));
}

TEST_F(TcpData, UrgentBytesAreDeliveredInLine) {
  // A telnet interrupt: the mark within the segment, at its end, and past it
  // (Linux points past the segment for urgent data queued behind other data).
  struct Case {
    const char* name;
    std::uint16_t pointer;
  } cases[] = {{"within", 2}, {"at the end", 6}, {"past the segment", 300}, {"far past", 0xFFFF}};
  NetConn* c = establish();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    const std::uint32_t next = seq_of(c->rcv_next);
    Seg urgent = peer(c, ACK | URG, bytes_of("\xff\xf4rest"));
    urgent.urgent = k.pointer;
    const Out ack = input(urgent);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, NET_F_NEWDATA);
    EXPECT_EQ(calls[0].data, bytes_of("\xff\xf4rest"));
    EXPECT_EQ(ack.flags(), ACK);
    EXPECT_EQ(ack.ack(), next + 6);
  }
}

TEST_F(TcpData, SegmentInFlightIsOfferedAgainOnScheduleUntilTheConnectionTimesOut) {
  NetConn* c = establish();
  const Bytes request = bytes_of("HELO example\r\n");
  answer = [&] { offer(request); };
  const Out first = tick(c);
  ASSERT_EQ(first.data(), request);
  std::vector<int> rexmit_ticks;
  Out last;
  int t = 1;
  for (; t <= 300 && c->tcp_state != NET_CLOSED; ++t) {
    last = tick(c);
    if (calls.back().flags == NET_F_REXMIT) {
      rexmit_ticks.push_back(t);
      EXPECT_EQ(last.seq(), first.seq());
      EXPECT_EQ(last.data(), request);
      calls.pop_back();
    }
  }
  EXPECT_EQ(rexmit_ticks, (std::vector<int>{3, 6, 12, 24, 48, 96, 144, 192}));
  EXPECT_EQ(t - 1, 240);
  EXPECT_EQ(calls.back().flags, NET_F_TIMEDOUT);
  EXPECT_EQ(last.flags(), RST | ACK);
  EXPECT_EQ(last.seq(), first.seq());
}

TEST_F(TcpData, ResetOfATimedOutConnectionGoesToItsPeerWhenTheOwnerReopensAtOnce) {
  NetConn* c = establish();
  const std::uint32_t seq = seq_of(c->snd_next);
  const Bytes data = bytes_of("x");
  answer = [&] {
    if (net_flags == NET_F_TIMEDOUT) {
      // The record is free now, so the new connection gets it.
      static const std::uint8_t other[4] = {10, 0, 0, 9};
      EXPECT_EQ(net_connect(other, 25), c);
      return;
    }
    offer(data);
  };
  tick(c);
  Out last;
  for (int t = 0; t < 300 && c->tcp_state == NET_ESTABLISHED; ++t) last = tick(c);
  EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
  EXPECT_EQ(last.flags(), RST | ACK);
  EXPECT_EQ(last.dst(), PEER);
  EXPECT_EQ(last.dst_port(), 80);
  EXPECT_EQ(last.seq(), seq);
}

TEST_F(TcpData, RetransmissionTickWithNothingOfferedSendsNothing) {
  NetConn* c = establish();
  answer = [] { offer(bytes_of("data")); };
  tick(c);
  answer = nullptr;
  tick(c);
  tick(c);
  EXPECT_TRUE(tick(c).none());
  EXPECT_EQ(calls.back().flags, NET_F_REXMIT);
  EXPECT_EQ(c->unacked, 4);
}

TEST_F(TcpData, OwnerAbortSendsResetWithTheConnectionsNumbers) {
  NetConn* c = establish();
  answer = [] {
    offer(bytes_of("ignored"));
    net_flags = NET_F_ABORT;
  };
  const Out rst = input(peer(c, ACK, bytes_of("bye")));
  EXPECT_EQ(rst.flags(), RST | ACK);
  EXPECT_EQ(rst.seq(), seq_of(c->snd_next));
  EXPECT_EQ(rst.ack(), 5001u + 3);
  EXPECT_TRUE(rst.data().empty());
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
}

TEST_F(TcpData, OwnersAbortEndsTheConnectionAtTheNextTickWhateverIsInFlight) {
  // Stop or Disconnect against a host that went silent: the abort is taken in
  // the retransmission callback and in the polls between retransmissions.
  for (const int wait : {1, 3}) {  // a poll; the first retransmission
    SCOPED_TRACE(wait);
    NetConn* c = establish();
    const Bytes data = bytes_of("GET / HTTP/1.0\r\n\r\n");
    answer = [&] { offer(data); };
    tick(c);
    for (int t = 1; t < wait; ++t) tick(c);
    answer = [] { net_flags = NET_F_ABORT; };
    const Out rst = tick(c);
    EXPECT_EQ(rst.flags(), RST | ACK);
    EXPECT_EQ(c->tcp_state, NET_CLOSED);
    answer = nullptr;
  }
}

TEST_F(TcpData, CloseOfferedWithDataSendsOnlyTheFin) {
  NetConn* c = establish();
  answer = [] {
    offer(bytes_of("lost"));
    net_flags = NET_F_CLOSE;
  };
  const Out fin = tick(c);
  EXPECT_EQ(fin.flags(), FIN | ACK);
  EXPECT_TRUE(fin.data().empty());
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_1);
  EXPECT_EQ(c->unacked, 1);
}

TEST_F(TcpData, ReceivedDataIsAcknowledgedAloneWhenTheOwnerDoesNotOfferItsSegmentAgain) {
  // An owner that breaks the rule of offering its in-flight data again: the
  // stack sends neither received bytes as ours nor anything past net_buf.
  NetConn* c = establish();
  const Bytes big(NET_MSS, 'z');
  answer = [&] { offer(big); };
  tick(c);
  answer = nullptr;
  for (const std::size_t options : {0, 40}) {  // received data from byte 40, or from 80
    SCOPED_TRACE(options);
    Seg s = peer(c, ACK, Bytes(200, 'y'));
    s.ack = seq_of(c->snd_next);
    s.options = Bytes(options, 1);
    const Out ack = input(s);
    EXPECT_EQ(ack.flags(), ACK);
    EXPECT_TRUE(ack.data().empty());
    EXPECT_EQ(ack.ack(), seq_of(c->rcv_next));
    EXPECT_EQ(calls.back().flags, NET_F_NEWDATA);
  }
  // An owner that points into the buffer past its end is not followed either.
  answer = [] {
    net_appdata = net_buf + NET_BUF_SIZE - 100;
    net_send_len = NET_MSS;
  };
  Seg s = peer(c, ACK, bytes_of("more"));
  s.ack = seq_of(c->snd_next);
  EXPECT_TRUE(input(s).data().empty());
}

}  // namespace

// The peer waits for our acknowledgement of its data, which may wait 100 ms at
// most: when the answer takes longer on the line (a segment of more than 96
// bytes at 9600 baud), the acknowledgement goes alone first and
// the answer follows at the stack's next pass. An answer to an acknowledgement
// alone owes the peer nothing and goes at once.
TEST_F(TcpData, ALongAnswerToDataGoesAfterAnAcknowledgementOfItsOwn) {
  struct Case {
    std::uint16_t answer;
    bool to_data;
    bool ack_first;
  };
  const Case cases[] = {{20, true, false}, {56, true, false}, {57, true, true}, {NET_MSS, true, true}, {NET_MSS, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.answer << (k.to_data ? " bytes answering data" : " bytes answering an ACK"));
    NetConn* c = establish();
    if (!k.to_data) {
      answer = [] { offer(bytes_of("x")); };
      tick(c);
    }
    static Bytes reply;
    reply = Bytes(k.answer, 'r');
    answer = [] { offer(reply); };
    const Out first = input(peer(c, ACK, k.to_data ? bytes_of("354 go ahead\r\n") : Bytes{}));
    const std::uint32_t ack = k.to_data ? 5015u : 5001u;
    EXPECT_EQ(first.ack(), ack);
    const Out later = pass(c);
    EXPECT_EQ(c->unacked, k.answer);
    if (k.ack_first) {
      EXPECT_TRUE(first.data().empty());
      EXPECT_EQ(later.data(), reply);
      EXPECT_EQ(later.ack(), ack);
      EXPECT_EQ(later.seq(), first.seq());
      EXPECT_EQ(calls.back().flags, NET_F_REXMIT) << "the owner offers the segment again";
    } else {
      EXPECT_EQ(first.data(), reply);
      EXPECT_TRUE(later.none());
    }
    EXPECT_TRUE(pass(c).none());
    answer = nullptr;
    c->tcp_state = NET_CLOSED;
    calls.clear();
  }
}
