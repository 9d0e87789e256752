// Closing from either side, through FIN_WAIT, CLOSING, TIME_WAIT and LAST_ACK.
#include "peer.h"

namespace {

// Drives one connection through its closing states by feeding it peer segments and timer ticks,
// then checks the segment sent back, the state and the calls made to the owner. A close by the
// owner starts in close_by_owner, which lets one tick collect NET_F_CLOSE from the answer callback
// and returns the FIN. The passive tests start from the peer's FIN instead and let the callback
// answer it. After establish() the next byte expected from the peer is 5001, and the
// acknowledgement numbers checked below count on from there.
class TcpCloseFixture : public Stack {
 protected:
  Out close_by_owner(NetConn* c) {
    answer = [] { net_flags = NET_F_CLOSE; };
    const Out fin = tick(c);
    answer = nullptr;
    // Drops the call in which the close was requested, so that later counts in calls cover only
    // what the owner hears after its own close.
    calls.clear();
    return fin;
  }
};

using TcpActiveClose = TcpCloseFixture;

TEST_F(TcpActiveClose, FinAcknowledgedThenPeersFinThenTimeWaitFor120Ticks) {
  NetConn* c = establish();
  const Out fin = close_by_owner(c);
  EXPECT_EQ(fin.flags(), FIN | ACK);
  EXPECT_EQ(fin.ack(), 5001u);
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_1);

  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_2);
  // snd_next is the oldest number not yet acknowledged, so it moves only now. A FIN takes one
  // sequence number although it carries no byte.
  EXPECT_EQ(seq_of(c->snd_next), fin.seq() + 1);

  // Data after our close is acknowledged, not delivered.
  const Out data_ack = input(peer(c, ACK, bytes_of("tail")));
  // The four bytes of "tail" move the count from 5001 to 5005, and the peer's FIN then takes 5005
  // itself, giving 5006 below.
  EXPECT_EQ(data_ack.ack(), 5005u);
  EXPECT_TRUE(calls.empty());

  const Out last = input(peer(c, FIN | ACK));
  EXPECT_EQ(last.flags(), ACK);
  EXPECT_EQ(last.ack(), 5006u);
  EXPECT_EQ(last.seq(), fin.seq() + 1);
  EXPECT_EQ(c->tcp_state, NET_TIME_WAIT);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CLOSE);

  // A repeated FIN in TIME_WAIT is acknowledged again.
  Seg again = peer(c, FIN | ACK);
  // The peer's numbers have already moved past its FIN, so one is taken off to repeat the FIN at
  // 5005. The answer must still be 5006, not 5007.
  again.seq -= 1;
  EXPECT_EQ(input(again).ack(), 5006u);

  // The loop makes 119 ticks that must stay silent, and the single tick after it is the 120th,
  // which frees the record.
  for (int t = 1; t < 120; ++t) ASSERT_TRUE(tick(c).none());
  EXPECT_EQ(c->tcp_state, NET_TIME_WAIT);
  tick(c);
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  EXPECT_EQ(calls.size(), 1u) << "the end of TIME_WAIT is not reported";
}

// Every record busy: the peer's FIN moves ours to TIME_WAIT, and the owner,
// told of the close, opens a connection (which is handed that very record)
// and answers with an abort. The abort was meant for the old connection: the
// new one lives.
TEST_F(TcpActiveClose, AConnectionOpenedFromTheFinCallbackOnTheSameRecordSurvivesTheAbort) {
  NetConn* c = establish();
  for (int i = 1; i < NET_CONNS; ++i) ASSERT_NE(connect(81), nullptr);
  close_by_owner(c);
  input(peer(c));
  ASSERT_EQ(c->tcp_state, NET_FIN_WAIT_2);
  static NetConn* opened;
  opened = nullptr;
  answer = [this] {
    if ((net_flags & NET_F_CLOSE) == 0) return;
    opened = connect(82);
    net_flags = NET_F_ABORT;
  };
  const Out ack = input(peer(c, FIN | ACK));
  EXPECT_EQ(ack.flags(), ACK) << "the close is acknowledged, not reset";
  EXPECT_EQ(opened, c);
  EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
  EXPECT_EQ(c->remote_port, net_htons(82));
  answer = nullptr;
  EXPECT_EQ(pass(c).flags(), SYN);
}

TEST_F(TcpActiveClose, FinTogetherWithTheAckOfOursGoesStraightToTimeWait) {
  NetConn* c = establish();
  close_by_owner(c);
  const Out ack = input(peer(c, FIN | ACK));
  EXPECT_EQ(ack.flags(), ACK);
  EXPECT_EQ(c->tcp_state, NET_TIME_WAIT);
  // Nothing is left in flight, so the timer has no FIN to send again during TIME_WAIT.
  EXPECT_EQ(c->unacked, 0);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(TcpActiveClose, SimultaneousCloseGoesThroughClosing) {
  NetConn* c = establish();
  const Out fin = close_by_owner(c);
  Seg theirs = peer(c, FIN | ACK);
  theirs.ack = fin.seq();  // has not seen our FIN yet
  const Out ack = input(theirs);
  EXPECT_EQ(ack.flags(), ACK);
  // The peer's FIN is taken even though ours is still unacknowledged: 5001 + 1.
  EXPECT_EQ(ack.ack(), 5002u);
  EXPECT_EQ(c->tcp_state, NET_CLOSING);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CLOSE);

  // Our FIN goes again on the timer until it is acknowledged.
  tick(c);
  tick(c);
  // The third tick after the first sending repeats the FIN. CLOSING needs this timer, because only
  // the acknowledgement of our FIN leads on to TIME_WAIT.
  EXPECT_EQ(tick(c).flags(), FIN | ACK);
  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_EQ(c->tcp_state, NET_TIME_WAIT);
}

TEST_F(TcpActiveClose, FinWait2EndsAfter117Ticks) {
  NetConn* c = establish();
  close_by_owner(c);
  input(peer(c));
  ASSERT_EQ(c->tcp_state, NET_FIN_WAIT_2);
  // Makes 116 ticks, and the one after the checks is the 117th. The limit keeps a peer that
  // acknowledges our FIN but never sends its own from holding the record for good.
  for (int t = 1; t < 117; ++t) tick(c);
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_2);
  tick(c);
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  // The owner asked for the close itself and is not told when the wait for the peer runs out.
  EXPECT_TRUE(calls.empty());
}

TEST_F(TcpActiveClose, CloseWithDataInFlightSendsTheFinAfterTheDataIsAcknowledged) {
  NetConn* c = establish();
  const std::uint32_t start = seq_of(c->snd_next);
  const Bytes quit = bytes_of("QUIT\r\n");
  answer = [&] { offer(quit); };
  EXPECT_EQ(tick(c).data(), quit);
  // The owner closes at once, and goes on offering its data as long as asked.
  answer = [&] {
    // The bytes of a retransmission come from the owner's current offer, so an owner that wants to
    // close must still offer what is in flight.
    offer(quit);
    net_flags = NET_F_CLOSE;
  };
  EXPECT_TRUE(tick(c).none()) << "no FIN in place of the data";
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_TRUE(tick(c).none());
  const Out again = tick(c);  // the retransmission, three ticks after the first sending
  EXPECT_EQ(again.data(), quit);
  EXPECT_EQ(again.seq(), start);

  // The server's reply comes first and is delivered; then it acknowledges.
  Seg reply = peer(c, ACK, bytes_of("221 closing\r\n"));
  // Acknowledges none of our six bytes, so the reply is delivered while the close stays pending.
  reply.ack = start;
  const Out ack = input(reply);
  EXPECT_EQ(ack.ack(), 5001u + 13);
  EXPECT_EQ(calls.back().data, bytes_of("221 closing\r\n"));
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);

  calls.clear();
  // This acknowledgement empties the flight and calls the owner, whose answer still asks for the
  // close. With nothing left to repeat, the FIN can go out in the same step, at start + 6.
  const Out fin = input(peer(c));
  EXPECT_EQ(fin.flags(), FIN | ACK);
  EXPECT_EQ(fin.seq(), start + quit.size()) << "the FIN takes the number after the data";
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_ACKED);
  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_EQ(c->tcp_state, NET_FIN_WAIT_2) << "the peer's acknowledgement of the FIN matches";
}

TEST_F(TcpActiveClose, DataAfterOurFinIsAcknowledgedAtOnce) {
  for (const bool with_ack_of_fin : {true, false}) {
    SCOPED_TRACE(with_ack_of_fin);
    NetConn* c = establish();
    const Out fin = close_by_owner(c);
    Seg data = peer(c, ACK | PSH, bytes_of("late"));
    // By default the segment also covers our FIN, which moves the state to FIN_WAIT_2. Setting the
    // number back to the FIN's own leaves it unacknowledged.
    if (!with_ack_of_fin) data.ack = fin.seq();
    const Out ack = input(data);
    EXPECT_EQ(ack.flags(), ACK);
    EXPECT_EQ(ack.ack(), 5005u);
    EXPECT_EQ(c->tcp_state, with_ack_of_fin ? NET_FIN_WAIT_2 : NET_FIN_WAIT_1);
    EXPECT_TRUE(calls.empty()) << "acknowledged, not delivered";
    // Frees the record by hand so that the second round can establish a fresh connection.
    c->tcp_state = NET_CLOSED;
  }
}

using TcpPassiveClose = TcpCloseFixture;

TEST_F(TcpPassiveClose, PeersFinWithDataIsDeliveredAndAnsweredWithOurFin) {
  NetConn* c = establish();
  // The data offered here must not go out: the answer to the peer's FIN is our FIN with no data.
  answer = [] { offer(bytes_of("ignored")); };
  const Out fin = input(peer(c, FIN | ACK, bytes_of("last words")));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CLOSE | NET_F_NEWDATA);
  EXPECT_EQ(calls[0].data, bytes_of("last words"));
  EXPECT_EQ(fin.flags(), FIN | ACK);
  // Ten bytes of "last words" and one number for the FIN make 5012.
  EXPECT_EQ(fin.ack(), 5001u + 10 + 1);
  EXPECT_TRUE(fin.data().empty());
  EXPECT_EQ(c->tcp_state, NET_LAST_ACK);

  // Our FIN is lost once and goes again.
  tick(c);
  tick(c);
  EXPECT_EQ(tick(c).flags(), FIN | ACK);

  // The side that closes second has no TIME_WAIT: the acknowledgement of its FIN frees the record
  // at once.
  EXPECT_TRUE(input(peer(c)).none());
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
  EXPECT_EQ(calls.size(), 1u) << "the end is reported once, at the peer's FIN";
}

TEST_F(TcpPassiveClose, FinWhileOurSegmentIsInFlightWaitsForTheRepeat) {
  NetConn* c = establish();
  const Bytes data = bytes_of("QUIT\r\n");
  answer = [&] { offer(data); };
  tick(c);
  Seg early = peer(c, FIN | ACK);
  early.ack = seq_of(c->snd_next);  // does not cover our data
  // Taking this FIN would mean sending ours while data still waits for its acknowledgement. It is
  // left unanswered and rcv_next stays put, so the peer has to send it again.
  EXPECT_TRUE(input(early).none());
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(seq_of(c->rcv_next), 5001u);

  calls.clear();
  const Out fin = input(peer(c, FIN | ACK, bytes_of("221 bye\r\n")));
  EXPECT_EQ(fin.flags(), FIN | ACK);
  // The acknowledgement first moves snd_next past the six data bytes, and our FIN, now in flight,
  // takes that number.
  EXPECT_EQ(fin.seq(), seq_of(c->snd_next)) << "our FIN after our data";
  EXPECT_EQ(c->tcp_state, NET_LAST_ACK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, NET_F_CLOSE | NET_F_ACKED | NET_F_NEWDATA) << "the acknowledgement comes with the close";
  EXPECT_EQ(calls[0].data, bytes_of("221 bye\r\n"));
}

TEST_F(TcpPassiveClose, OwnerThatAbortsAtThePeersFinResetsInsteadOfClosing) {
  NetConn* c = establish();
  // The owner's answer to the close call decides the reply: with NET_F_ABORT a reset goes out in
  // place of our FIN, and the record is free without LAST_ACK.
  answer = [] { net_flags = NET_F_ABORT; };
  const Out rst = input(peer(c, FIN | ACK));
  EXPECT_EQ(rst.flags(), RST | ACK);
  EXPECT_EQ(c->tcp_state, NET_CLOSED);
}

TEST_F(TcpPassiveClose, FinAheadOfMissingDataIsNotTaken) {
  // The segment before the FIN was lost on the line: closing here would cut the
  // stream short. The ACK with our numbers makes the peer send the gap again.
  NetConn* c = establish();
  Seg fin = peer(c, FIN | ACK);
  // Puts the FIN at 5101, leaving 5001 to 5100 missing.
  fin.seq += 100;
  const Out ack = input(fin);
  EXPECT_EQ(ack.flags(), ACK);
  EXPECT_EQ(ack.ack(), 5001u);
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_TRUE(calls.empty());

  // Fills the gap exactly, so the repeated FIN now stands at the expected 5101 and is acknowledged
  // with 5102.
  input(peer(c, ACK, Bytes(100, 'd')));
  const Out ours = input(peer(c, FIN | ACK));
  EXPECT_EQ(ours.flags(), FIN | ACK);
  EXPECT_EQ(ours.ack(), 5001u + 100 + 1);
}

}  // namespace
