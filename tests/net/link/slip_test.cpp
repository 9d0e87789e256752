#include <gtest/gtest.h>

#include "link_fixture.h"
#include "net/link/cslip.h"
#include "net/link/slip.h"
#include "net/link/uart.h"
#include "net/net.h"
#include "packet/packet.h"
#include "pc/heap.h"
#include "pc/ports.h"

namespace {

class Slip : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    link_init();
  }
  // Sends the datagram `bytes` (all in net_buf) and returns what reached the line.
  Bytes sent(const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) net_buf[i] = bytes[i];
    net_len = static_cast<std::uint16_t>(bytes.size());
    net_appdata = net_buf + NET_APPDATA_OFFSET;
    from_pc.clear();
    slip_send();
    run();
    return from_pc;
  }
  // What `calls` successive slip_poll calls hand over (an empty entry for 0).
  std::vector<Bytes> polled(int calls) {
    std::vector<Bytes> frames;
    for (int call = 0; call < calls; ++call) {
      const std::uint16_t length = slip_poll();
      frames.emplace_back(net_buf, net_buf + length);
    }
    return frames;
  }
};

Bytes repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

}  // namespace

TEST_F(Slip, LinkInitReportsAndProgramsTheLine) {
  EXPECT_EQ(console_text(), "RS232 OK\n\n");
  EXPECT_EQ(com1().dll, 12);
  EXPECT_EQ(com1().dlm, 0);
  EXPECT_EQ(com1().lcr, 0x03);
  EXPECT_EQ(com1().ier, 0x0D);
  EXPECT_EQ(com1().mcr, 0x09);
  EXPECT_EQ(link_port_char(), '1');
}

TEST(SlipFailedLink, ReportsAndWritesNoPort) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  static std::string console;
  console.clear();
  pc_console_set_hook([](const std::uint8_t* bytes, std::uint16_t count) {
    console.append(reinterpret_cast<const char*>(bytes), count);
  });
  pc_heap_fail(1, 1);
  link_init();
  EXPECT_EQ(console, "RS232 not initialized\n\n");
  net_len = 3;
  slip_send();
  EXPECT_EQ(slip_poll(), 0);
  EXPECT_EQ(pc_port_write_count(), 0u);
  EXPECT_EQ(pc_heap_blocks(), 0);
}

TEST_F(Slip, SendEscapesAndDelimits) {
  struct Case {
    Bytes datagram;
    Bytes wire;
  };
  const Case cases[] = {
      {{}, {0xC0, 0xC0}},
      {{0x45, 0xC0, 0xDB, 0x00}, {0xC0, 0x45, 0xDB, 0xDC, 0xDB, 0xDD, 0x00, 0xC0}},
      {{0xDC, 0xDD, 0xFF}, {0xC0, 0xDC, 0xDD, 0xFF, 0xC0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sent(c.datagram), c.wire);
}

TEST_F(Slip, SendTakesBytesFromFortyOnFromTheApplicationData) {
  std::uint8_t appdata[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  for (std::uint16_t i = 0; i < NET_BUF_SIZE; ++i) net_buf[i] = static_cast<std::uint8_t>(i);
  for (std::uint16_t length : {std::uint16_t{40}, std::uint16_t{43}}) {
    net_len = length;
    net_appdata = appdata;
    from_pc.clear();
    slip_send();
    run();
    Bytes expected{0xC0};
    for (std::uint16_t i = 0; i < length; ++i) expected.push_back(i < 40 ? net_buf[i] : appdata[i - 40]);
    expected.push_back(0xC0);
    EXPECT_EQ(from_pc, expected) << length;
  }
}

TEST_F(Slip, AFrameEntersTheTransmitRingOnlyWhole) {
  // Every byte of the largest datagram escaped: the worst case on the line
  // goes whole.
  const Bytes wire = sent(repeat(0xC0, SLIP_MAX_FRAME));
  ASSERT_EQ(wire.size(), 2u * SLIP_MAX_FRAME + 2);
  EXPECT_EQ(wire.front(), 0xC0);
  for (std::size_t i = 1; i + 1 < wire.size(); i += 2) {
    ASSERT_EQ(wire[i], 0xDB);
    ASSERT_EQ(wire[i + 1], 0xDC);
  }
  EXPECT_EQ(wire.back(), 0xC0);

  // Three such frames queued at once: two fit (the two segments in flight),
  // the third finds too little room and is dropped whole; the one after it,
  // with room again, goes whole.
  for (std::size_t i = 0; i < SLIP_MAX_FRAME; ++i) net_buf[i] = 0xDB;
  net_len = SLIP_MAX_FRAME;
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  from_pc.clear();
  slip_send();
  slip_send();
  const std::uint16_t room = uart_tx_room();
  slip_send();
  EXPECT_EQ(uart_tx_room(), room) << "part of a frame was queued";
  run();
  ASSERT_EQ(from_pc.size(), 2 * (2u * SLIP_MAX_FRAME + 2));
  EXPECT_EQ(from_pc.back(), 0xC0);
  EXPECT_EQ(sent({0x01}), (Bytes{0xC0, 0x01, 0xC0}));
}

TEST_F(Slip, PollUnescapesAndSplitsFrames) {
  struct Case {
    Bytes wire;
    std::vector<Bytes> calls;  // what each call hands over; the last finds the ring dry
  };
  const Case cases[] = {
      {{0x01, 0x02, 0xC0, 0xC0}, {{0x01, 0x02}, {}, {}}},     // the second END closes an empty frame
      {{0xDB, 0x41, 0xC0}, {{0x41}, {}}},                     // ESC before an ordinary byte is dropped
      {{0x07, 0xDB, 0xC0}, {{0x07}, {}}},                     // ESC before END stores nothing
      {{0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 0xC0}, {{0xC0, 0xDB, 0xDC, 0xDD}, {}}},
      {{0xDB, 0xDB, 0xDD, 0xC0}, {{0xDB}, {}}},               // a second ESC is only an ESC
      {{0xC0, 0x05, 0xC0, 0x06}, {{}, {0x05}, {}}},           // 0x06 waits for its END
  };
  for (const Case& c : cases) {
    feed(c.wire);
    EXPECT_EQ(polled(static_cast<int>(c.calls.size())), c.calls);
    feed({0xC0});  // ends what a case left open
    slip_poll();
  }
}

TEST_F(Slip, AFrameArrivesOverManyPolls) {
  feed({0x45, 0xDB});
  EXPECT_EQ(slip_poll(), 0);
  net_buf[0] = 0x99;
  feed({0xDC, 0x46});
  EXPECT_EQ(slip_poll(), 0);
  EXPECT_EQ(net_buf[0], 0x99);  // the packet buffer changes only for a whole frame
  feed({0xC0});
  ASSERT_EQ(slip_poll(), 3);
  EXPECT_EQ(Bytes(net_buf, net_buf + 3), (Bytes{0x45, 0xC0, 0x46}));
}

TEST_F(Slip, AnOverlongFrameIsDroppedWhole) {
  struct Case {
    std::size_t length;
    std::uint16_t delivered;
  };
  // 576 bytes are a whole datagram of the size every host must take.
  ASSERT_EQ(SLIP_MAX_FRAME, 576);
  const Case cases[] = {{360, 360}, {576, 576}, {577, 0}, {581, 0}, {1154, 0}, {1155, 0}, {2000, 0}};
  for (const Case& c : cases) {
    Bytes wire;
    for (std::size_t i = 0; i < c.length; ++i) wire.push_back(static_cast<std::uint8_t>(i % 191));
    wire.push_back(0xC0);
    wire.insert(wire.end(), {0x11, 0x22, 0xC0});  // the frame after it is whole
    feed(wire);
    ASSERT_EQ(slip_poll(), c.delivered) << c.length;
    for (std::uint16_t i = 0; i < c.delivered; ++i) ASSERT_EQ(net_buf[i], wire[i]) << c.length << " " << i;
    ASSERT_EQ(slip_poll(), 2) << c.length;
    EXPECT_EQ(Bytes(net_buf, net_buf + 2), (Bytes{0x11, 0x22}));
  }
}

TEST_F(Slip, TwoLargestFramesWaitWholeInTheReceiveRing) {
  // A peer with two segments in flight: both frames arrive, every byte
  // escaped, before the stack takes the first.
  Bytes wire;
  for (int frame = 0; frame < 2; ++frame) {
    wire.push_back(0xC0);
    for (std::size_t i = 0; i < SLIP_MAX_FRAME; ++i) wire.insert(wire.end(), {0xDB, 0xDC});
  }
  wire.push_back(0xC0);
  ASSERT_EQ(wire.size(), 2u * SLIP_MAX_LINE_BYTES - 1);
  feed(wire);
  EXPECT_EQ(slip_poll(), 0) << "the END that opens the first frame";
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(slip_poll(), SLIP_MAX_FRAME) << frame;
    EXPECT_EQ(Bytes(net_buf, net_buf + SLIP_MAX_FRAME), repeat(0xC0, SLIP_MAX_FRAME)) << frame;
  }
}

// Header compression turns on when the peer's first compressed or
// uncompressed-TCP frame arrives: its headers are restored, and our own TCP
// frames are compressed from then on (the first of a connection whole, to set
// the far end's slot).
TEST_F(Slip, CompressedHeadersTurnOnWhenThePeerSendsThem) {
  const auto framed = [](const Bytes& frame) {
    Bytes wire{0xC0};
    for (const std::uint8_t b : frame) {
      if (b == 0xC0 || b == 0xDB) {
        wire.push_back(0xDB);
        wire.push_back(b == 0xC0 ? 0xDC : 0xDD);
      } else {
        wire.push_back(b);
      }
    }
    wire.push_back(0xC0);
    return wire;
  };
  Seg ours;
  ours.src_port = 1025;
  ours.dst_port = 80;
  ours.seq = 7000;
  ours.ack = 9000;
  ours.data = Bytes(60, 'o');
  IpFields out_ip{HOST, PEER};
  EXPECT_FALSE(slip_compressing());
  EXPECT_EQ(sent(tcp_datagram(ours, out_ip)), framed(tcp_datagram(ours, out_ip))) << "plain SLIP at first";

  // The peer's compressor: its first segment whole, the next compressed.
  static CslipCompressor peer;
  cslip_compressor_init(peer);
  Seg theirs;
  theirs.seq = 9000;
  theirs.ack = 7060;
  theirs.data = Bytes(100, 'p');
  for (int i = 0; i < 2; ++i) {
    IpFields ip;
    ip.id = static_cast<std::uint16_t>(100 + i);
    const Bytes datagram = tcp_datagram(theirs, ip);
    std::uint8_t head[CSLIP_HEADERS];
    const std::uint16_t n = cslip_compress(peer, datagram.data(), static_cast<std::uint16_t>(datagram.size()),
                                           static_cast<std::uint16_t>(datagram.size()), head);
    ASSERT_NE(n, 0);
    Bytes frame(head, head + n);
    frame.insert(frame.end(), datagram.begin() + CSLIP_HEADERS, datagram.end());
    feed(framed(frame));
    run();
    std::uint16_t length = slip_receive();  // the END before the frame closes an empty one
    if (length == 0) length = slip_receive();
    EXPECT_EQ(Bytes(net_buf, net_buf + length), datagram) << "frame " << i;
    theirs.seq += 100;
  }
  EXPECT_TRUE(slip_compressing());

  ours.seq += 60;
  const Bytes first = sent(tcp_datagram(ours, out_ip));
  EXPECT_EQ(first[1] & 0xF0, CSLIP_TYPE_UNCOMPRESSED_TCP);
  ours.seq += 60;
  out_ip.id = static_cast<std::uint16_t>(out_ip.id + 1);
  const Bytes second = sent(tcp_datagram(ours, out_ip));
  EXPECT_EQ(second[1], CSLIP_TYPE_COMPRESSED_TCP | CSLIP_NEW_I | CSLIP_SPECIAL_D);
  EXPECT_LT(second.size(), first.size() - 30);
  slip_set_compression(false);
}
