// The host's side of SLIP framing, and the Ethernet wrapping for user-mode
// networking.
#include "host/serial/slip_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/serial/ethernet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Bytes& packet) {
  std::deque<std::uint8_t> out;
  host_slip_encode(packet.data(), packet.size(), out);
  return Bytes(out.begin(), out.end());
}

// Every packet the decoder hands out for `line`.
std::vector<Bytes> decode(const Bytes& line) {
  // Static, so it keeps its state from call to call; the assignment below clears it, or an
  // unfinished frame from one line would run into the next.
  static HostSlipDecoder decoder;
  decoder = HostSlipDecoder{};
  std::vector<Bytes> packets;
  // A finished frame is copied out at once, because the decoder goes on to use the same buffer for
  // the following bytes. Bytes after the last END give no packet.
  for (const std::uint8_t byte : line)
    if (host_slip_take(decoder, byte)) packets.emplace_back(decoder.frame, decoder.frame + decoder.length);
  return packets;
}

TEST(HostSlip, EncodesWithEndAtBothEndsAndEscapes) {
  // 0xC0 becomes 0xDB 0xDC and 0xDB becomes 0xDB 0xDD. 0xDC and 0xDD themselves go out as they
  // are, since they have a special meaning only after 0xDB.
  EXPECT_EQ(encode({0x45, 0xC0, 0xDB, 0xDC, 0xDD, 0x0A}),
            (Bytes{0xC0, 0x45, 0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 0x0A, 0xC0}));
}

struct DecodeCase {
  // Also becomes the test's name, so it must stay unique once its punctuation is replaced.
  const char* what;
  Bytes line;
  std::vector<Bytes> packets;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest accepts only letters, digits and underscores in the names of parameterized tests, so
// everything else becomes '_'.
std::string decode_case_name(const testing::TestParamInfo<DecodeCase>& param) {
  std::string name = param.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class HostSlipDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(HostSlipDecode, YieldsThePackets) { EXPECT_EQ(decode(GetParam().line), GetParam().packets); }

// The last row shows that an escape left open does not reach into the next frame: 5, 0xDB, 0xC0
// gives {5}, and the 6 after it is taken as it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, HostSlipDecode,
    testing::Values(
        DecodeCase{"escapes", {0xC0, 1, 0xDB, 0xDC, 2, 0xDB, 0xDD, 0xC0}, {{1, 0xC0, 2, 0xDB}}},
        DecodeCase{"empty frames between packets are no packets", {0xC0, 0xC0, 7, 0xC0, 0xC0, 0xC0, 8, 0xC0}, {{7}, {8}}},
        DecodeCase{"no END before the first frame", {9, 9, 0xC0}, {{9, 9}}},
        DecodeCase{"an unknown escape keeps its byte", {0xDB, 0x41, 0xC0}, {{0x41}}},
        DecodeCase{"an ESC just before END is dropped", {5, 0xDB, 0xC0, 6, 0xC0}, {{5}, {6}}}),
    decode_case_name);

TEST(HostSlip, RoundTripsEveryByteAndTheLargestPacket) {
  Bytes packet(HOST_SLIP_MTU);
  // 7 is odd, so i * 7 takes each of the 256 byte values once in every 256 steps, END and ESC
  // among them.
  for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes line = encode(packet);
  EXPECT_EQ(decode(line), std::vector<Bytes>{packet});
  // Two frames back to back share nothing.
  Bytes twice = line;
  // The END that closes the first frame meets the END that opens the second; the empty frame
  // between them must not count as a packet.
  twice.insert(twice.end(), line.begin(), line.end());
  EXPECT_EQ(decode(twice), (std::vector<Bytes>{packet, packet}));
}

TEST(HostSlip, DropsAnOverlongFrameWhole) {
  // One byte more than the largest packet. It must not come out cut short, and the END after it
  // must make the decoder ready for the good frame {0x22}.
  Bytes line(HOST_SLIP_MTU + 1, 0x11);
  line.push_back(0xC0);
  line.insert(line.end(), {0x22, 0xC0});
  EXPECT_EQ(decode(line), std::vector<Bytes>{{0x22}});
}

TEST(HostEthernet, WrapsAndUnwrapsIpv4) {
  Bytes packet(20, 0);
  // Version 4 and a header of 5 words of 4 bytes, which is the whole 20-byte packet.
  packet[0] = 0x45;
  packet[3] = 20;  // total length
  const Bytes frame = host_eth_wrap_ipv4(packet.data(), packet.size());
  // 14 bytes of Ethernet header and the 20 of the packet.
  ASSERT_EQ(frame.size(), 34u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), Bytes(HOST_ETH_GATEWAY, HOST_ETH_GATEWAY + 6));
  EXPECT_EQ(host_eth_type(frame.data(), frame.size()), HOST_ETH_IPV4);
  // Padding after the datagram (frames of 60 bytes at least) is not part of it.
  Bytes padded = frame;
  // The frame now has 46 bytes after its header, so the right length, 20, can come only from the
  // datagram's total length field.
  padded.resize(60, 0);
  const std::uint8_t* inner = nullptr;
  std::size_t length = 0;
  ASSERT_TRUE(host_eth_ipv4_payload(padded.data(), padded.size(), &inner, &length));
  EXPECT_EQ(Bytes(inner, inner + length), packet);
}

TEST(HostEthernet, AnswersArpRequestsForThePc) {
  // Who has 10.0.2.15? Tell 10.0.2.2 (the gateway's hardware address).
  Bytes request = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0x55, 0x0A, 0x00, 0x02, 0x02, 0x08, 0x06,
                   0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01, 0x52, 0x55, 0x0A, 0x00, 0x02, 0x02,
                   10, 0, 2, 2, 0, 0, 0, 0, 0, 0, 10, 0, 2, 15};
  Bytes reply;
  ASSERT_TRUE(host_eth_arp_answer(request.data(), request.size(), &reply));
  const Bytes pc(HOST_ETH_PC, HOST_ETH_PC + 6);
  const Bytes gateway(HOST_ETH_GATEWAY, HOST_ETH_GATEWAY + 6);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), gateway);
  EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 22), (Bytes{0x00, 0x02}));  // a reply
  EXPECT_EQ(Bytes(reply.begin() + 22, reply.begin() + 28), pc);
  EXPECT_EQ(Bytes(reply.begin() + 28, reply.begin() + 32), (Bytes{10, 0, 2, 15}));
  EXPECT_EQ(Bytes(reply.begin() + 32, reply.begin() + 38), gateway);
  EXPECT_EQ(Bytes(reply.begin() + 38, reply.begin() + 42), (Bytes{10, 0, 2, 2}));
  // A reply, or another protocol, is not answered.
  request[21] = 0x02;
  EXPECT_FALSE(host_eth_arp_answer(request.data(), request.size(), &reply));
  // Made a request again, so that only the changed protocol type, 0x8600 instead of 0x0800 for
  // IPv4, can be why the next call refuses it.
  request[21] = 0x01;
  request[16] = 0x86;
  EXPECT_FALSE(host_eth_arp_answer(request.data(), request.size(), &reply));
}

}  // namespace
