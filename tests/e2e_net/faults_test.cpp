// A bad line and a peer that goes away: bytes lost or damaged on COM1's cable
// cost frames, which the two ends' retransmissions make good; a peer that
// vanishes ends the connection with a time-out on the stack's own schedule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "host/serial/com1.h"
#include "kernel/kernel.h"
#include "net/link/slip.h"
#include "net/net.h"
#include "net/stack_process.h"
#include "pc/serial_line.h"

namespace {

struct LineFault {
  const char* name;
  bool to_pc, from_pc;
  PcSerialFaults faults;
  bool cslip = false;  // the host's end compresses headers from the start, and the system follows
};

// One fault in some 2000 bytes: about one full-sized frame in six. With one
// in 97, as a first guess had it, every 362-byte frame would lose a byte and no
// full segment could ever pass; and at one in a few hundred the transfer still
// crawls: each lost segment of the system's waits 3 ticks or more, and the
// kernel measures no round trip on a segment it had to repeat, so while most
// of its new segments are lost its retransmission time only grows.
const LineFault LINE_FAULTS[] = {
    {"DropsTowardsThePc", true, false, {1999, nullptr, 0, 0, 0}},
    {"DropsFromThePc", false, true, {1999, nullptr, 0, 0, 0}},
    {"DropsBothWays", true, true, {1999, nullptr, 0, 0, 0}},
    {"DamageTowardsThePc", true, false, {0, nullptr, 1997, 0x10, 0}},
    {"DamageFromThePc", false, true, {0, nullptr, 1997, 0x01, 0}},
    {"FramingErrorsTowardsThePc", true, false, {0, nullptr, 0, 0, 2003}},
    // With compressed headers a lost or damaged frame also costs the frames
    // after it that the far end cannot restore, until a retransmission sets
    // the connection's slot again; every byte must still come right.
    {"CslipClean", false, false, {}, true},
    {"CslipDropsBothWays", true, true, {1999, nullptr, 0, 0, 0}, true},
    {"CslipDamageTowardsThePc", true, false, {0, nullptr, 1997, 0x10, 0}, true},
    {"CslipDamageFromThePc", false, true, {0, nullptr, 1997, 0x01, 0}, true},
};

void PrintTo(const LineFault& fault, std::ostream* out) { *out << fault.name; }

class E2eLineFaults : public testing::TestWithParam<LineFault> {};

TEST_P(E2eLineFaults, TransferCompletesByteForByte) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  const LineFault& fault = GetParam();
  host_com1()->cslip = fault.cslip;
  if (fault.to_pc) pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_TO_PC, fault.faults);
  if (fault.from_pc) pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_FROM_PC, fault.faults);
  E2eEchoServer server(E2E_KERNEL, 7070);
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  stream.to_send = e2e_pattern(8 * 1024, 3);
  stream.close_after = stream.to_send.size();
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7070));
  system.run_until([&] { return stream.ended() && server.done(); }, 60);
  EXPECT_TRUE(stream.connected);
  EXPECT_TRUE(stream.closed);
  EXPECT_FALSE(stream.aborted || stream.timed_out);
  EXPECT_TRUE(server.peer_closed());
  EXPECT_EQ(e2e_difference(server.heard(), stream.to_send), "");
  EXPECT_EQ(e2e_difference(stream.received, stream.to_send), "");
  EXPECT_EQ(slip_compressing(), fault.cslip);
  if (!fault.to_pc && !fault.from_pc) return;
  // Some 10 KiB cross the line each way: the faults cost frames.
  EXPECT_GT(stream.rexmit_clocks.size() + server.retransmissions(), 0u)
      << "the system retransmitted " << stream.rexmit_clocks.size() << " times, the kernel "
      << server.retransmissions();
}

INSTANTIATE_TEST_SUITE_P(Faults, E2eLineFaults, testing::ValuesIn(LINE_FAULTS),
                         [](const testing::TestParamInfo<LineFault>& fault) { return std::string(fault.param.name); });

// The peer vanishes: the link to the kernel goes down. Time then runs fast,
// since nothing outside the system has to keep pace. Schedules in periodic
// ticks: a data segment goes again 3, 3, 6, 12, 24, 48, 48 and 48 ticks after
// the sending before, and the connection gives up 48 ticks after the last; a
// SYN leaves at the stack's first pass after net_connect, is repeated 3, 6,
// 12, 24, 48, 48 and 48 ticks after the sending before, and the time-out
// comes at tick 237.
struct Vanishing {
  const char* name;
  bool connect_first;
  std::vector<std::uint32_t> rexmits;  // ticks after the first sending
  std::uint32_t timeout;               // ticks after the first sending, or after net_connect for a SYN
};

const Vanishing VANISHINGS[] = {
    {"DataInFlight", true, {3, 6, 12, 24, 48, 96, 144, 192}, 240},
    {"SynUnanswered", false, {}, 237},
};

void PrintTo(const Vanishing& v, std::ostream* out) { *out << v.name; }

class E2eVanishedPeer : public testing::TestWithParam<Vanishing> {};

TEST_P(E2eVanishedPeer, ConnectionTimesOut) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  const Vanishing& v = GetParam();
  E2eEchoServer server(E2E_KERNEL, 7070);
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  stream.to_send = e2e_bytes("is anybody there?\n");
  stream.hold = true;
  std::uint32_t start = 0;
  if (v.connect_first) {
    ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7070));
    ASSERT_TRUE(system.run_until([&] { return stream.connected; }, 10));
  }
  ASSERT_TRUE(e2e_set_link(E2E_TUN, false));
  if (v.connect_first) {
    stream.hold = false;  // the next poll offers the segment
  } else {
    start = kern_clock();
    ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7070));
  }
  ASSERT_TRUE(e2e_run_fast(300, [&] { return stream.ended(); }));
  if (v.connect_first) start = stream.segment_clock;
  EXPECT_TRUE(stream.timed_out);
  EXPECT_FALSE(stream.aborted || stream.closed);
  EXPECT_EQ(stream.connected, v.connect_first);
  std::vector<std::uint32_t> rexmits;
  for (const std::uint32_t clock : stream.rexmit_clocks) rexmits.push_back((clock - start) / NET_PERIODIC_TICKS);
  EXPECT_EQ(rexmits, v.rexmits);
  EXPECT_EQ((stream.end_clock - start) / NET_PERIODIC_TICKS, v.timeout);
  EXPECT_EQ((stream.end_clock - start) % NET_PERIODIC_TICKS, 0u);
  EXPECT_TRUE(e2e_records_free());
}

INSTANTIATE_TEST_SUITE_P(Faults, E2eVanishedPeer, testing::ValuesIn(VANISHINGS),
                         [](const testing::TestParamInfo<Vanishing>& v) { return std::string(v.param.name); });

}  // namespace
