// The TCP state machine under a sequence of segments and ticks. The first
// byte brings one connection into a state (SYN_SENT, SYN_RCVD, ESTABLISHED
// with or without data in flight, FIN_WAIT_1 and 2, CLOSING, TIME_WAIT,
// LAST_ACK) by a real exchange and chooses how the owner answers; the rest is
// steps: a tick, the stack's pass, the owner holding or releasing its receive
// window, or a segment from the peer whose numbers are taken relative to the
// connection's (exact, or off by an amount), with its flags, window, urgent
// pointer and data from the input; no datagram is longer than the packet
// buffer, as the link takes none. After every step the invariants are
// checked; at the end a silent peer and an owner that closes must leave every
// record free.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel.h"
#include "net/net.h"
#include "net/tcp.h"
#include "net_fuzz_stack.h"
#include "packet/packet.h"

namespace {

constexpr std::uint16_t PEER_PORT = 80;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
};

std::uint8_t owner_data[3 * NET_MSS];  // two segments in flight and more offered
std::uint8_t owner_style;   // how the owner answers
bool owner_closes;          // set for the end: close at the first chance
NetConn* watched;           // the connection the steps are about
std::uint16_t peer_port = PEER_PORT;
std::uint32_t peer_seq = 90000;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void owner_handler(void*) {
  const std::uint8_t flags = net_flags;
  net_fuzz_read_received();
  if (flags & (NET_F_CLOSE | NET_F_ABORT | NET_F_TIMEDOUT)) return;
  const std::uint16_t in_flight = net_conn->unacked;
  if (owner_closes || (owner_style & 7) == 1) {
    net_flags = NET_F_CLOSE;
  } else if ((owner_style & 7) == 2 && (flags & NET_F_NEWDATA)) {
    net_flags = NET_F_ABORT;
    return;
  } else if ((owner_style & 7) == 3 && (flags & NET_F_NEWDATA)) {
    net_connect(PEER.data(), PEER_PORT + 1);  // as a redirect is followed, from inside the callback
  }
  // Programs keep their data and offer it again, from the oldest byte in
  // flight, while it is in flight; this one sometimes offers more than the
  // MSS, and more than what is in flight.
  std::uint32_t length = in_flight + (owner_style >> 3) * 11 % (2 * NET_MSS + 1);
  if ((owner_style & 0x80) == 0 && in_flight != 0) length = in_flight;
  if (length > sizeof owner_data) length = sizeof owner_data;
  net_appdata = owner_data;
  net_send_len = static_cast<std::uint16_t>(length);
}

Process stack_process{nullptr, 0, "stack", nullptr, nullptr};
Process owner_process{nullptr, 0, "owner", nullptr, nullptr};

// Every datagram the stack sends is whole and sound, and lies in memory it may read.
void check_output() {
  if (net_len == 0) return;
  if (net_len < 40 || net_len > NET_BUF_SIZE) broken("length of a sent datagram");
  Bytes raw(net_buf, net_buf + 40);
  raw.insert(raw.end(), net_appdata, net_appdata + (net_len - 40));
  const TcpView out{raw};
  if (!out.sound()) broken("a sent datagram's lengths or checksums");
}

void run_input() {
  net_process(NET_MODE_INPUT);
  check_output();
}

void tick_all() {
  for (NetConn& c : net_conns) {
    net_conn = &c;
    net_process(NET_MODE_TIMER);
    check_output();
  }
}

void pass_all() {
  for (NetConn& c : net_conns) {
    net_conn = &c;
    net_process(NET_MODE_PASS);
    check_output();
  }
}

std::uint32_t seq_of(const std::uint8_t* f) { return get32(f); }

void deliver(const Seg& seg) {
  const Bytes d = tcp_datagram(seg);
  std::memset(net_buf, 0xA5, sizeof net_buf);
  std::memcpy(net_buf, d.data(), d.size());
  net_len = static_cast<std::uint16_t>(d.size());
  run_input();
}

// A segment from the peer in sequence that acknowledges everything in flight.
Seg in_sequence(const NetConn* c, std::uint8_t flags) {
  Seg s;
  s.src_port = peer_port;
  s.dst_port = net_htons(c->local_port);
  s.seq = seq_of(c->rcv_next);
  s.ack = seq_of(c->snd_next) + c->unacked;
  s.flags = flags;
  return s;
}

// Brings `watched` into the state chosen by `goal` through real exchanges.
void set_up(std::uint8_t goal) {
  if (goal % 9 == 8) {  // a passive open
    peer_port = 33333;
    Seg syn;
    syn.src_port = peer_port;
    syn.dst_port = NET_FUZZ_LISTEN_PORT;
    syn.seq = peer_seq;
    syn.flags = SYN;
    deliver(syn);
    watched = &net_conns[0];
    return;
  }
  kern_current = owner_process.id;
  watched = net_connect(PEER.data(), PEER_PORT);
  net_own_conn(watched, owner_handler, nullptr);
  tick_all();  // the SYN
  if (goal % 9 == 0) return;
  Seg synack = in_sequence(watched, SYN | ACK);
  synack.seq = peer_seq;
  synack.options = {2, 4, 0x01, 0x00};
  deliver(synack);
  const std::uint8_t style = owner_style;
  switch (goal % 9) {
    case 2: owner_style = 0x50; tick_all(); break;  // data in flight
    case 3: owner_style = 1; tick_all(); break;     // FIN_WAIT_1
    case 4: owner_style = 1; tick_all(); deliver(in_sequence(watched, ACK)); break;
    case 5: deliver(in_sequence(watched, FIN | ACK)); break;  // LAST_ACK
    case 6: {                                                 // CLOSING
      owner_style = 1;
      tick_all();
      Seg fin = in_sequence(watched, FIN | ACK);
      fin.ack -= 1;
      deliver(fin);
      break;
    }
    case 7: owner_style = 1; tick_all(); deliver(in_sequence(watched, FIN | ACK)); break;  // TIME_WAIT
    default: break;
  }
  owner_style = style;
}

// One segment from the peer, built from the input.
void peer_segment(Input& in, std::uint8_t control) {
  const NetConn* c = watched;
  Seg s = in_sequence(c, in.byte());
  const std::uint8_t numbers = in.byte();
  if (numbers & 0x01) s.seq += static_cast<std::uint32_t>(static_cast<std::int8_t>(in.byte()));
  if (numbers & 0x02) s.seq += in.word() * 0x10001u;  // far away
  if (numbers & 0x04) s.ack -= c->unacked;          // acknowledges nothing new
  if (numbers & 0x08) s.ack += static_cast<std::uint32_t>(static_cast<std::int8_t>(in.byte()));
  s.window = (numbers & 0x10) ? in.word() : 4096;
  s.urgent = (numbers & 0x20) ? in.word() : 0;
  if (numbers & 0x40) s.options = {2, 4, in.byte(), in.byte()};
  if (numbers & 0x80) s.dst_port = static_cast<std::uint16_t>(s.dst_port ^ 1);  // another connection
  const std::size_t room = NET_BUF_SIZE - 40 - (s.options.empty() ? 0 : 4);
  const std::size_t length = std::min<std::size_t>((control >> 2) * 6u, room);
  for (std::size_t i = 0; i < length && in.size != 0; ++i) s.data.push_back(in.byte());
  deliver(s);
}

struct Snapshot {
  std::uint8_t state;
  std::uint32_t snd_next, rcv_next, rcv_edge;
  std::uint16_t unacked;
};

Snapshot snap(const NetConn* c) {
  return {c->tcp_state, seq_of(c->snd_next), seq_of(c->rcv_next), seq_of(c->rcv_edge), c->unacked};
}

void check_record(const NetConn* c, const Snapshot& before) {
  const std::uint8_t state = c->tcp_state;
  if (state > NET_LAST_ACK) broken("state number");
  if (state == NET_CLOSED) return;
  if (c->mss == 0 || c->mss > NET_MSS) broken("mss");
  if (c->unacked > NET_SEGMENTS_IN_FLIGHT * c->mss && c->unacked != 1) broken("more in flight than two segments");
  const bool syn_or_fin = state == NET_SYN_SENT || state == NET_SYN_RCVD || state == NET_FIN_WAIT_1 ||
                          state == NET_CLOSING || state == NET_LAST_ACK;
  if (syn_or_fin && c->unacked != 1) broken("a SYN or FIN state without its one sequence number in flight");
  if ((state == NET_FIN_WAIT_2 || state == NET_TIME_WAIT) && c->unacked != 0) broken("in flight after our FIN");
  if (before.state == NET_CLOSED || before.state == NET_SYN_SENT) return;
  // Our numbers move only forwards, over what was acknowledged (a part of
  // what was in flight, or all of it); what is in flight grows by one segment
  // at a time.
  const std::uint32_t moved = seq_of(c->snd_next) - before.snd_next;
  if (moved > before.unacked) broken("snd_next moved past what was in flight");
  const std::uint32_t left = before.unacked - moved;
  if (state == before.state && c->unacked != 0 && (c->unacked < left || c->unacked > left + c->mss))
    broken("what is in flight changed by other than an acknowledgement and one new segment");
  // Our FIN is numbered after all our data: it never takes the place of a
  // segment still unacknowledged.
  if ((state == NET_FIN_WAIT_1 || state == NET_LAST_ACK) && before.state == NET_ESTABLISHED && moved != before.unacked)
    broken("FIN sent before the data in flight was acknowledged");
  // The peer's numbers move forwards by at most one segment and a FIN.
  if (seq_of(c->rcv_next) - before.rcv_next > NET_BUF_SIZE) broken("rcv_next jumped");
  // Data is taken only within the window we announced, whose right edge
  // never moves back.
  if (static_cast<std::int32_t>(seq_of(c->rcv_edge) - seq_of(c->rcv_next)) < 0) broken("data taken past the window");
  if (state == before.state && static_cast<std::int32_t>(seq_of(c->rcv_edge) - before.rcv_edge) < 0)
    broken("the window's right edge moved back");
  // New data goes only into the peer's window.
  if (state == NET_ESTABLISHED && c->unacked > left && c->unacked > c->snd_window)
    broken("data sent outside the peer's window");
}

// Runs one step and checks every record against what it was before.
template <typename Step>
void checked(const Step& step) {
  Snapshot before[NET_CONNS];
  for (int i = 0; i < NET_CONNS; ++i) before[i] = snap(&net_conns[i]);
  step();
  for (int i = 0; i < NET_CONNS; ++i) check_record(&net_conns[i], before[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  net_fuzz_start(&stack_process, &owner_process);
  if (size < 2) return 0;
  Input in{data, size};
  const std::uint8_t goal = in.byte();
  net_fuzz_reset(owner_process, owner_handler);
  owner_style = in.byte();
  owner_closes = false;
  peer_port = PEER_PORT;
  set_up(goal);

  for (int step = 0; step < 64 && in.size != 0; ++step) {
    const std::uint8_t control = in.byte();
    checked([&] {
      if ((control & 3) != 0) {
        peer_segment(in, control);
        return;
      }
      switch ((control >> 2) & 3) {
        case 0: tick_all(); break;
        case 1: pass_all(); break;
        case 2: net_hold(watched); break;
        default: net_release(watched); break;
      }
    });
  }

  // A silent peer and an owner that closes: nothing may stay occupied.
  owner_closes = true;
  const auto all_free = [] {
    for (const NetConn& c : net_conns)
      if (c.tcp_state != NET_CLOSED) return false;
    return true;
  };
  for (int t = 0; t < 600 && !all_free(); ++t) checked(tick_all);
  if (!all_free()) broken("a record leaked");
  return 0;
}
