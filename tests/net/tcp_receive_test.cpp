// Our receive window: room for two segments, segments cut to what is new and
// allowed, the window held closed by a reader, and acknowledgements that must
// belong to what we sent.
#include "peer.h"

namespace {

class TcpReceive : public Stack {
 protected:
  // The data of every NET_F_NEWDATA callback so far, in order.
  static Bytes delivered() {
    Bytes all;
    for (const Call& call : calls) all.insert(all.end(), call.data.begin(), call.data.end());
    return all;
  }
};

TEST_F(TcpReceive, TwoSegmentsMayBeInFlightTowardsUsAndTheWindowFollowsDelivery) {
  NetConn* c = establish();
  const Bytes first(NET_MSS, 'a'), second(NET_MSS, 'b');
  Seg one = peer(c, ACK, first);
  Seg two = one;  // sent before our acknowledgement of the first arrives
  two.seq += NET_MSS;
  two.data = second;
  const Out ack1 = input(one);
  EXPECT_EQ(ack1.ack(), 5001u + NET_MSS);
  EXPECT_EQ(ack1.window(), NET_RCV_WINDOW) << "the edge moves on with what was delivered";
  const Out ack2 = input(two);
  EXPECT_EQ(ack2.ack(), 5001u + 2 * NET_MSS);
  EXPECT_EQ(ack2.window(), NET_RCV_WINDOW);
  ASSERT_EQ(calls.size(), 2u) << "delivered segment by segment";
  EXPECT_EQ(calls[0].data, first);
  EXPECT_EQ(calls[1].data, second);
}

// The first of two segments lost: the second, inside the window, is kept and
// delivered at the next pass once the retransmitted first fills the hole, so
// that the stream comes whole without the second being sent again. Cases: the
// kept segment starts where the filling one ends, overlaps it, lies wholly
// inside it (nothing is left to deliver), or reaches past the window (cut to
// it); a segment beyond the window is not kept.
TEST_F(TcpReceive, ASegmentPastAHoleIsKeptAndDeliveredWhenTheHoleFills) {
  struct Case {
    const char* name;
    std::uint32_t kept_at;  // bytes past rcv_next
    std::uint16_t kept_len;
    std::uint16_t fill_len;  // what comes next from rcv_next on, in segments of the MSS
    std::uint32_t acked_after;  // bytes past 5001 acknowledged after the pass
  };
  const Case cases[] = {
      {"right after the hole", 100, 100, 100, 200},
      {"overlapped by the filling segment", 50, 100, 100, 150},
      {"wholly inside the filling segment", 10, 20, 100, 100},
      {"past the window's edge", 600, 500, 600, NET_RCV_WINDOW},
      {"beyond the window", NET_RCV_WINDOW, 100, 100, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NetConn* c = establish();
    calls.clear();
    Bytes stream(k.kept_at + k.kept_len);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>('a' + i % 26);
    Seg later = peer(c, ACK, Bytes(stream.begin() + k.kept_at, stream.end()));
    later.seq = 5001 + k.kept_at;
    const Out dup = input(later);
    EXPECT_EQ(dup.ack(), 5001u) << "the hole is acknowledged again";
    EXPECT_TRUE(calls.empty()) << "nothing past the hole is delivered";
    Bytes fill_bytes(stream.begin(), stream.begin() + std::min<std::size_t>(k.fill_len, stream.size()));
    fill_bytes.resize(k.fill_len, 'z');
    Out ack;
    for (std::size_t at = 0; at < fill_bytes.size(); at += NET_MSS)
      ack = input(peer(c, ACK, Bytes(fill_bytes.begin() + at, fill_bytes.begin() + std::min<std::size_t>(at + NET_MSS, fill_bytes.size()))));
    EXPECT_EQ(ack.ack(), 5001u + k.fill_len);
    const Out after = pass(c);
    Bytes want = fill_bytes;
    if (k.acked_after > k.fill_len)
      want.insert(want.end(), stream.begin() + k.fill_len, stream.begin() + k.acked_after);
    EXPECT_EQ(delivered(), want);
    EXPECT_EQ(seq_of(c->rcv_next), 5001u + k.acked_after);
    if (k.acked_after > k.fill_len)
      EXPECT_EQ(after.ack(), 5001u + k.acked_after);
    else
      EXPECT_TRUE(after.none());
    c->tcp_state = NET_CLOSED;
  }
}

// With SACK agreed, the acknowledgement of a segment past the hole names the
// kept bytes in a SACK block, so that the peer resends only the hole; once
// the hole fills, the ACKs are plain again. Without it they are always plain.
TEST_F(TcpReceive, TheKeptSegmentIsNamedInASackBlockWhenSackWasAgreed) {
  for (const bool sack : {true, false}) {
    SCOPED_TRACE(sack ? "SACK agreed" : "no SACK");
    kern_current = owner_id;
    NetConn* c = connect(80);
    const Out syn = tick(c);
    Seg reply = peer(c, SYN | ACK);
    reply.seq = 5000;
    reply.ack = syn.seq() + 1;
    reply.options = sack ? Bytes{2, 4, 0x05, 0xB4, 1, 1, 4, 2} : Bytes{2, 4, 0x05, 0xB4};
    input(reply);
    ASSERT_EQ(c->tcp_state, NET_ESTABLISHED);
    Seg later = peer(c, ACK, Bytes(100, 'b'));
    later.seq = 5001 + 100;
    const Out dup = input(later);
    EXPECT_EQ(dup.ack(), 5001u);
    if (sack) {
      EXPECT_EQ(dup.offset(), 0x80);
      Bytes block{1, 1, 5, 10};
      for (const std::uint32_t edge : {5101u, 5201u})
        for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<std::uint8_t>(edge >> shift));
      EXPECT_EQ(dup.options(), block);
    } else {
      EXPECT_TRUE(dup.options().empty());
    }
    EXPECT_TRUE(dup.data().empty());
    const Out filled = input(peer(c, ACK, Bytes(100, 'a')));
    EXPECT_EQ(filled.ack(), 5101u);
    EXPECT_EQ(pass(c).ack(), 5201u);
    EXPECT_TRUE(input(peer(c, ACK, bytes_of("more"))).options().empty());
    c->tcp_state = NET_CLOSED;
    calls.clear();
  }
}

// A kept segment never reaches another connection that takes over the record.
TEST_F(TcpReceive, AKeptSegmentDiesWithItsConnection) {
  NetConn* c = establish();
  Seg later = peer(c, ACK, bytes_of("kept"));
  later.seq = 5001 + 10;
  input(later);
  c->tcp_state = NET_CLOSED;
  NetConn* again = establish();
  ASSERT_EQ(again, c);
  calls.clear();
  input(peer(again, ACK, Bytes(10, 'n')));
  EXPECT_TRUE(pass(again).none());
  EXPECT_EQ(delivered(), Bytes(10, 'n'));
}

// The peer's segment against rcv_next 5001: what is delivered, whether the
// owner hears of the peer's close, and what we acknowledge.
TEST_F(TcpReceive, SegmentsAreCutToTheirNewBytes) {
  struct Case {
    const char* name;
    std::int32_t from;  // the segment's sequence number minus rcv_next
    const char* data;
    bool fin;
    const char* taken;
    bool closes;
    std::uint32_t ack;
  };
  const Case cases[] = {
      {"in order", 0, "abcdef", false, "abcdef", false, 5007},
      {"three bytes repeated", -3, "abcdef", false, "def", false, 5004},
      {"a repeat with a new FIN", -2, "ab", true, "", true, 5002},
      {"a repeat with new bytes and a FIN", -2, "abcd", true, "cd", true, 5004},
      {"wholly repeated", -6, "abcdef", false, "", false, 5001},
      {"a FIN taken already", -3, "ab", true, "", false, 5001},
      {"beyond rcv_next", 1, "abcdef", false, "", false, 5001},
      {"a FIN beyond rcv_next", 1, "", true, "", false, 5001},
      {"an acknowledgement past the window", NET_RCV_WINDOW + 1, "", false, "", false, 5001},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    NetConn* c = establish();
    Seg s = peer(c, static_cast<std::uint8_t>(ACK | (k.fin ? FIN : 0)), bytes_of(k.data));
    s.seq = static_cast<std::uint32_t>(static_cast<std::int32_t>(s.seq) + k.from);
    const Out out = input(s);
    EXPECT_EQ(delivered(), bytes_of(k.taken));
    const bool closed = !calls.empty() && (calls.back().flags & NET_F_CLOSE) != 0;
    EXPECT_EQ(closed, k.closes);
    ASSERT_FALSE(out.none());
    EXPECT_EQ(out.ack(), k.ack);
    EXPECT_EQ(out.flags() & ~FIN, ACK);
    c->tcp_state = NET_CLOSED;
  }
}

// A reader holds the window: what the peer was allowed still arrives, nothing
// past the edge is taken, probes learn the closed window, and the release
// opens it at the next pass, not from inside the caller.
TEST_F(TcpReceive, AHeldWindowClosesWithoutMovingItsEdgeBackAndReopensAtTheNextPass) {
  NetConn* c = establish();
  net_hold(c);
  const Bytes segment(400, 'x');
  EXPECT_EQ(input(peer(c, ACK, segment)).window(), NET_RCV_WINDOW - 400);
  EXPECT_EQ(input(peer(c, ACK, segment)).window(), NET_RCV_WINDOW - 800);
  const Out last = input(peer(c, ACK, Bytes(400, 'y')));
  EXPECT_EQ(last.ack(), 5001u + NET_RCV_WINDOW) << "only the bytes still allowed are taken";
  EXPECT_EQ(last.window(), 0);
  EXPECT_EQ(delivered().size(), NET_RCV_WINDOW);
  calls.clear();

  Seg beyond = peer(c, ACK, bytes_of("z"));
  const Out refused = input(beyond);
  EXPECT_EQ(refused.ack(), 5001u + NET_RCV_WINDOW);
  EXPECT_EQ(refused.window(), 0);
  Seg probe = peer(c);
  probe.seq -= 1;  // as Linux probes a closed window
  const Out answer_to_probe = input(probe);
  ASSERT_FALSE(answer_to_probe.none()) << "a probe is answered";
  EXPECT_EQ(answer_to_probe.window(), 0);
  EXPECT_TRUE(calls.empty());

  load(tcp_datagram(peer(c, ACK, bytes_of("busy"))));  // net_buf in use when the reader releases
  const Bytes before(net_buf, net_buf + NET_BUF_SIZE);
  net_release(c);
  EXPECT_EQ(Bytes(net_buf, net_buf + NET_BUF_SIZE), before);
  const Out update = pass(c);
  EXPECT_EQ(update.flags(), ACK);
  EXPECT_EQ(update.ack(), 5001u + NET_RCV_WINDOW);
  EXPECT_EQ(update.window(), NET_RCV_WINDOW);
  EXPECT_TRUE(pass(c).none()) << "once";
  EXPECT_EQ(input(peer(c, ACK, bytes_of("more"))).window(), NET_RCV_WINDOW);
  EXPECT_EQ(delivered(), bytes_of("more"));
}

// A FIN comes after the segment's last byte: on a segment cut at our window's
// edge it lies past the edge too, and the close must wait for the bytes that
// were cut off.
TEST_F(TcpReceive, AFinOnASegmentThatRunsPastTheWindowsEdgeIsNotTaken) {
  struct Case {
    const char* name;
    std::uint16_t length;  // against the room left after 800 bytes
    bool closes;
  };
  const Case cases[] = {
      {"up to the edge", NET_RCV_WINDOW - 800, true},
      {"one byte past it", NET_RCV_WINDOW - 800 + 1, false},
      {"far past it", 500, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NetConn* c = establish();
    net_hold(c);  // the edge stays where it was announced
    input(peer(c, ACK, Bytes(400, 'x')));
    input(peer(c, ACK, Bytes(400, 'x')));
    calls.clear();
    const Out out = input(peer(c, FIN | ACK, Bytes(k.length, 'y')));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data.size(), NET_RCV_WINDOW - 800u) << "what fits is delivered";
    EXPECT_EQ((calls[0].flags & NET_F_CLOSE) != 0, k.closes);
    EXPECT_EQ(out.ack(), 5001u + NET_RCV_WINDOW + (k.closes ? 1 : 0));
    EXPECT_EQ(c->tcp_state, k.closes ? NET_LAST_ACK : NET_ESTABLISHED);
    c->tcp_state = NET_CLOSED;
  }
}
// Acknowledgement numbers against a segment of 10 bytes in flight: one past
// what we sent, or older than the oldest byte in flight by more than the
// peer's largest window, makes the segment no part of the connection.
TEST_F(TcpReceive, AnAcknowledgementOfWhatWasNeverSentIsAnsweredAndNotTaken) {
  struct Case {
    const char* name;
    std::int64_t ack;  // relative to the first byte in flight
    bool taken;
  };
  const Case cases[] = {
      {"everything in flight", 10, true},
      {"part of it", 4, true},
      {"nothing new", 0, true},
      {"old, within the window", -4096, true},
      {"one byte never sent", 11, false},
      {"far ahead", 50000, false},
      {"older than the window", -4097, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    NetConn* c = establish();
    answer = [] { offer(bytes_of("0123456789")); };
    tick(c);
    answer = nullptr;
    calls.clear();
    const std::uint32_t una = seq_of(c->snd_next);
    Seg s = peer(c, ACK, bytes_of("reply"));
    s.ack = static_cast<std::uint32_t>(una + k.ack);
    const Out out = input(s);
    EXPECT_EQ(delivered(), k.taken ? bytes_of("reply") : Bytes{});
    ASSERT_FALSE(out.none());
    EXPECT_EQ(out.flags(), ACK);
    // What the acknowledgement takes of the ten bytes in flight, a part included.
    const std::uint32_t taken = k.taken && k.ack > 0 ? static_cast<std::uint32_t>(k.ack) : 0;
    EXPECT_EQ(out.seq(), una + taken);
    EXPECT_EQ(out.ack(), k.taken ? 5006u : 5001u);
    EXPECT_EQ(c->unacked, 10 - taken);
    c->tcp_state = NET_CLOSED;
  }
}

}  // namespace
