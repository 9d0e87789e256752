// The stack's process: frames from the serial line through the stack and back,
// and the periodic run about twice a second.
#include "net/stack_process.h"

#include "net/link/slip.h"
#include "pc/board.h"
#include "pc/serial_line.h"
#include "pc/timer.h"
#include "peer.h"

namespace {

constexpr std::uint16_t COM1 = 0x3F8;

class StackProcess : public Stack {
 protected:
  void start_stack_process() override {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    net_stack_start();
  }

  int polls() const {
    int n = 0;
    for (const Call& c : calls) n += c.flags == NET_F_POLL;
    return n;
  }
};

TEST_F(StackProcess, IsTheFirstProcessAndIdlesOnly) {
  EXPECT_EQ(net_stack_process.id, 0);
  EXPECT_STREQ(net_stack_process.name, "Nesk TCP/IP stack");
  EXPECT_EQ(net_stack_process.idle_handler, net_idle);
  EXPECT_EQ(net_stack_process.event_handler, nullptr);
}

TEST_F(StackProcess, PeriodicRunEveryNineTicksPollsIdleConnections) {
  establish();
  for (int t = 1; t <= 8; ++t) {
    pc_timer_advance(1);
    net_idle();
  }
  EXPECT_EQ(polls(), 0);
  pc_timer_advance(1);
  net_idle();
  net_idle();
  EXPECT_EQ(polls(), 1) << "once per nine ticks, however often the loop passes";
  for (int t = 0; t < 81; ++t) {
    pc_timer_advance(1);
    net_idle();
  }
  EXPECT_EQ(polls(), 10);
}

TEST_F(StackProcess, PeriodicRunComesAfterNineTicksAcrossTheClocksSixteenBitWrap) {
  establish();
  pc_timer_set(0xFFFA);
  net_idle();
  ASSERT_EQ(polls(), 1);
  pc_timer_advance(8);
  net_idle();
  EXPECT_EQ(polls(), 1);
  pc_timer_advance(1);  // low half now 3
  net_idle();
  EXPECT_EQ(polls(), 2);
}

// COM1 cabled to a far end that the test writes SLIP frames into.
class StackOverTheLine : public StackProcess {
 protected:
  void SetUp() override {
    StackProcess::SetUp();
    ASSERT_TRUE(pc_serial_attach(COM1, PcSerialEndpoint{give, take, this}, PC_SERIAL_FULL_SPEED));
    link_init();
  }
  void TearDown() override {
    StackProcess::TearDown();
    link_shutdown();  // the next test's machine finds no port open
  }
  // Frames end with END and do not start with one: an empty frame would take a
  // pass of its own.
  void feed(const Bytes& datagram) {
    for (std::uint8_t b : datagram) {
      if (b == SLIP_END) {
        to_pc.insert(to_pc.end(), {SLIP_ESC, SLIP_ESC_END});
      } else if (b == SLIP_ESC) {
        to_pc.insert(to_pc.end(), {SLIP_ESC, SLIP_ESC_ESC});
      } else {
        to_pc.push_back(b);
      }
    }
    to_pc.push_back(SLIP_END);
    run();
  }
  void run() {
    for (int i = 0; i < 8; ++i) pc_serial_run(0);
  }
  // The frames the PC sent, unescaped.
  std::vector<Bytes> frames() const {
    std::vector<Bytes> out;
    Bytes cur;
    bool esc = false;
    for (std::uint8_t b : from_pc) {
      if (b == SLIP_END) {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else if (b == SLIP_ESC) {
        esc = true;
      } else {
        cur.push_back(esc && b == SLIP_ESC_END ? SLIP_END : esc && b == SLIP_ESC_ESC ? SLIP_ESC : b);
        esc = false;
      }
    }
    return out;
  }

  Bytes to_pc;
  std::size_t given = 0;
  Bytes from_pc;

 private:
  static bool give(void* context, std::uint8_t* byte) {
    auto* self = static_cast<StackOverTheLine*>(context);
    if (self->given >= self->to_pc.size()) return false;
    *byte = self->to_pc[self->given++];
    return true;
  }
  static bool take(void* context, std::uint8_t byte) {
    static_cast<StackOverTheLine*>(context)->from_pc.push_back(byte);
    return true;
  }
};

TEST_F(StackOverTheLine, AnswersOneFrameAPass) {
  // 0xC0 and 0xDB in the body must survive the framing both ways.
  const Bytes first = icmp_echo(8, {0xC0, 0xDB, 1, 2});
  const Bytes second = icmp_echo(8, bytes_of("second"));
  feed(first);
  feed(second);
  run();  // both frames reach the receive ring
  kern_pass();
  run();
  ASSERT_EQ(frames().size(), 1u);
  // The second frame waits in the ring: the loop must not halt for it.
  EXPECT_FALSE(kern_may_halt());
  kern_pass();
  run();
  const std::vector<Bytes> replies = frames();
  ASSERT_EQ(replies.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Bytes& request = i == 0 ? first : second;
    ASSERT_EQ(replies[i].size(), request.size());
    EXPECT_EQ(replies[i][20], 0);
    EXPECT_TRUE(std::equal(replies[i].begin() + 24, replies[i].end(), request.begin() + 24));
  }
}

TEST_F(StackOverTheLine, PeriodicRunSendsWhatTheRecordsHave) {
  NetConn* c = connect(80);
  pc_timer_advance(9);
  net_idle();
  run();
  const std::vector<Bytes> sent_frames = frames();
  ASSERT_EQ(sent_frames.size(), 1u);
  const Out syn = parse_tcp(sent_frames[0]);
  EXPECT_EQ(syn.flags(), SYN);
  EXPECT_EQ(syn.options(), (Bytes{2, 4, 0x02, 0x18, 1, 1, 4, 2}));
  EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
}

}  // namespace
