// Header compression: each header field's change mask, the special cases of
// terminal and bulk traffic, what must go whole, a sequence wrap, a slot
// reused, and a lost frame followed by TOSS until the connection is named
// again. Every frame that is not dropped must restore the datagram exactly.
#include <gtest/gtest.h>

#include "net/link/cslip.h"
#include "packet/packet.h"

namespace {

class Cslip : public testing::Test {
 protected:
  void SetUp() override {
    cslip_compressor_init(out_end);
    cslip_decompressor_init(in_end);
  }

  // A data segment of the connection from `port`, as the stack builds it.
  static Bytes segment(const Seg& seg, std::uint16_t id) {
    IpFields ip;
    ip.id = id;
    return tcp_datagram(seg, ip);
  }

  // What goes on the line for `datagram`.
  Bytes frame_of(const Bytes& datagram) {
    std::uint8_t head[CSLIP_HEADERS];
    const std::uint16_t n =
        cslip_compress(out_end, datagram.data(), static_cast<std::uint16_t>(datagram.size()),
                       static_cast<std::uint16_t>(datagram.size()), head);
    if (n == 0) return datagram;
    Bytes frame(head, head + n);
    frame.insert(frame.end(), datagram.begin() + CSLIP_HEADERS, datagram.end());
    return frame;
  }

  // The datagram the far end restores from `frame`; empty when dropped.
  Bytes restore(const Bytes& frame) {
    std::uint8_t datagram[600];
    const std::uint16_t n =
        cslip_uncompress(in_end, frame.data(), static_cast<std::uint16_t>(frame.size()), datagram, sizeof datagram);
    return Bytes(datagram, datagram + n);
  }

  CslipCompressor out_end{};
  CslipDecompressor in_end{};
};

Seg base() {
  Seg s;
  s.src_port = 80;
  s.dst_port = 1025;
  s.seq = 1000;
  s.ack = 5000;
  s.window = 4096;
  s.data = Bytes(100, 'd');
  return s;
}

// From the segment before (seq 1000, ack 5000, window 4096, 100 bytes, id 7),
// one change at a time: the frame's first byte, its length before the data,
// and the datagram restored whole.
TEST_F(Cslip, EachFieldHasItsChangeBit) {
  struct Case {
    const char* name;
    void (*change)(Seg&, std::uint16_t&);
    std::uint8_t first;  // 0: the headers go whole (uncompressed TCP)
    std::size_t header;  // bytes before the data
  };
  const Case cases[] = {
      {"window", [](Seg& s, std::uint16_t&) { s.window = 4000; }, 0x80 | CSLIP_NEW_W, 6},
      {"acknowledgement", [](Seg& s, std::uint16_t&) { s.ack += 40; }, 0x80 | CSLIP_NEW_A, 4},
      {"sequence, not by the data's length", [](Seg& s, std::uint16_t&) { s.seq += 300; }, 0x80 | CSLIP_NEW_S, 6},
      {"IP id by other than one", [](Seg& s, std::uint16_t& id) { id += 5; s.seq += 100; }, 0x80 | CSLIP_NEW_I | CSLIP_SPECIAL_D, 4},
      {"PSH", [](Seg& s, std::uint16_t&) { s.flags |= PSH; s.seq += 100; }, 0x80 | CSLIP_PUSH | CSLIP_NEW_I | CSLIP_SPECIAL_D, 4},
      {"urgent pointer", [](Seg& s, std::uint16_t&) { s.flags |= URG; s.urgent = 3; s.ack += 1; }, 0x80 | CSLIP_NEW_U | CSLIP_NEW_A, 5},
      {"window and acknowledgement (a reply)", [](Seg& s, std::uint16_t&) { s.window = 8192; s.ack += 1000; }, 0x80 | CSLIP_NEW_W | CSLIP_NEW_A, 9},
      {"sequence too far", [](Seg& s, std::uint16_t&) { s.seq += 70000; }, 0, CSLIP_HEADERS},
      {"acknowledgement backwards", [](Seg& s, std::uint16_t&) { s.ack -= 1; }, 0, CSLIP_HEADERS},
      {"a repeat (retransmission)", [](Seg&, std::uint16_t& id) { --id; }, 0, CSLIP_HEADERS},
      {"a flag other than PSH", [](Seg& s, std::uint16_t&) { s.flags |= 0x40; s.seq += 100; }, 0, CSLIP_HEADERS},
      {"nothing but the seq and ack a special would mean", [](Seg& s, std::uint16_t&) { s.seq += 100; s.ack += 1; s.window = 1; s.flags |= URG; s.urgent = 1; }, 0, CSLIP_HEADERS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Seg s = base();
    const Bytes first = segment(s, 7);
    const Bytes set = frame_of(first);
    ASSERT_EQ(set[0], 0x75) << "the first segment of a connection goes whole";
    ASSERT_EQ(restore(set), first);
    std::uint16_t id = 8;
    k.change(s, id);
    const Bytes next = segment(s, id);
    const Bytes frame = frame_of(next);
    if (k.first == 0) {
      EXPECT_EQ(frame[0] & 0xF0, CSLIP_TYPE_UNCOMPRESSED_TCP);
    } else {
      EXPECT_EQ(frame[0], k.first);
    }
    EXPECT_EQ(frame.size() - s.data.size(), k.header);
    EXPECT_EQ(restore(frame), next);
  }
}

// Terminal traffic: each side's segment moves both numbers on by the last
// segment's length; bulk data moves the sequence alone. Both take 4 bytes:
// the change byte, the checksum and the IP id's delta, said outright, as a
// header of 3 bytes is one that slirp fails to restore.
TEST_F(Cslip, TerminalAndBulkTrafficTakeFourBytes) {
  Seg s = base();
  std::uint16_t id = 1;
  ASSERT_FALSE(restore(frame_of(segment(s, id++))).empty());
  for (int i = 0; i < 4; ++i) {
    s.seq += 100;
    const Bytes bulk = segment(s, id++);
    const Bytes frame = frame_of(bulk);
    EXPECT_EQ(frame[0], 0x80 | CSLIP_NEW_I | CSLIP_SPECIAL_D);
    EXPECT_EQ(frame.size(), 4 + s.data.size());
    EXPECT_EQ(restore(frame), bulk);
  }
  s.seq += 100;
  s.ack += 100;
  const Bytes echo = segment(s, id++);
  const Bytes frame = frame_of(echo);
  EXPECT_EQ(frame[0], 0x80 | CSLIP_NEW_I | CSLIP_SPECIAL_I);
  EXPECT_EQ(frame.size(), 4 + s.data.size());
  EXPECT_EQ(restore(frame), echo);
}

// What is no compressible TCP segment goes as it is and changes no slot.
TEST_F(Cslip, SynFinResetAndOtherProtocolsGoAsTheyAre) {
  const std::uint8_t flags[] = {SYN, SYN | ACK, FIN | ACK, RST | ACK, RST};
  for (const std::uint8_t f : flags) {
    Seg s = base();
    s.flags = f;
    const Bytes d = segment(s, 1);
    EXPECT_EQ(frame_of(d), d);
    EXPECT_EQ(restore(d), d);
  }
  Seg opt = base();
  opt.options = {1, 1, 4, 2};
  const Bytes with_options = segment(opt, 2);
  EXPECT_EQ(frame_of(with_options), with_options);
  IpFields udp;
  udp.protocol = 17;
  const Bytes datagram = ip_datagram(udp, Bytes(40, 'u'));
  EXPECT_EQ(frame_of(datagram), datagram);
  EXPECT_EQ(restore(datagram), datagram);
}

TEST_F(Cslip, TheSequenceNumberWraps) {
  Seg s = base();
  s.seq = 0xFFFFFFC0;
  ASSERT_FALSE(restore(frame_of(segment(s, 1))).empty());
  s.seq += 100;  // past 2^32
  const Bytes wrapped = segment(s, 2);
  const Bytes frame = frame_of(wrapped);
  EXPECT_EQ(frame[0], 0x80 | CSLIP_NEW_I | CSLIP_SPECIAL_D);
  EXPECT_EQ(restore(frame), wrapped);
}

// Seventeen connections for sixteen slots: the one used longest ago gives its
// slot up, and its next segment sets a slot again.
TEST_F(Cslip, TheSlotUsedLongestAgoIsReused) {
  std::uint8_t slot_of_first = 0xFF;
  for (std::uint16_t c = 0; c <= CSLIP_SLOTS; ++c) {
    Seg s = base();
    s.dst_port = static_cast<std::uint16_t>(2000 + c);
    const Bytes frame = frame_of(segment(s, 1));
    ASSERT_EQ(frame[0], 0x75) << c;
    if (c == 0) slot_of_first = frame[9];
    if (c == CSLIP_SLOTS) {
      EXPECT_EQ(frame[9], slot_of_first);
    }
    ASSERT_FALSE(restore(frame).empty());
  }
  Seg first = base();
  first.dst_port = 2000;
  first.seq += 100;
  const Bytes again = segment(first, 2);
  const Bytes frame = frame_of(again);
  EXPECT_EQ(frame[0], 0x75) << "its slot went to the seventeenth";
  EXPECT_EQ(restore(frame), again);
  // Switching back to a connection names it (NEW_C).
  Seg other = base();
  other.dst_port = 2000 + CSLIP_SLOTS;
  other.seq += 100;
  const Bytes back = segment(other, 2);
  const Bytes named = frame_of(back);
  EXPECT_EQ(named[0], 0x80 | CSLIP_NEW_C | CSLIP_SPECIAL_D);
  EXPECT_EQ(restore(named), back);
}

// A frame lost on the line: the next compressed ones would restore wrong
// numbers, so they are dropped until an uncompressed-TCP frame (the
// retransmission) sets the slot again.
TEST_F(Cslip, ALostFrameIsFollowedByTossUntilTheSlotIsSetAgain) {
  Seg s = base();
  ASSERT_FALSE(restore(frame_of(segment(s, 1))).empty());
  s.seq += 100;
  frame_of(segment(s, 2));  // lost
  cslip_toss(in_end);
  s.seq += 100;
  EXPECT_TRUE(restore(frame_of(segment(s, 3))).empty()) << "tossed";
  s.seq -= 100;  // the peer resends the lost one: it goes whole
  const Bytes resent = segment(s, 4);
  const Bytes frame = frame_of(resent);
  EXPECT_EQ(frame[0], 0x75);
  EXPECT_EQ(restore(frame), resent);
  s.seq += 100;
  const Bytes next = segment(s, 5);
  EXPECT_EQ(restore(frame_of(next)), next) << "compressed frames are taken again";
}

// Damaged frames: a compressed one before any slot is set, a connection
// number out of range, frames cut short. None restores anything.
TEST_F(Cslip, DamagedFramesAreDroppedAndToss) {
  const Bytes frames[] = {
      {0x80, 0x12, 0x34},                   // no connection known yet
      {0xC0 | CSLIP_NEW_S, 16, 0x12, 0x34, 1},  // slot 16 of 16
      {0x75, 0x00},                          // uncompressed TCP cut short
  };
  for (const Bytes& f : frames) EXPECT_TRUE(restore(f).empty());
  Seg s = base();
  ASSERT_FALSE(restore(frame_of(segment(s, 1))).empty());
  s.window = 100;
  Bytes frame = frame_of(segment(s, 2));
  frame.resize(3);  // its window delta cut off
  EXPECT_TRUE(restore(frame).empty());
  s.window = 200;
  EXPECT_TRUE(restore(frame_of(segment(s, 3))).empty()) << "tossed after the damage";
}

}  // namespace
