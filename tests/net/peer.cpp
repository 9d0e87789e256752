#include "peer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kernel/ports.h"

namespace {

Process stack_process{nullptr, 0, "stack", nullptr, nullptr, nullptr};
Process owner_process{nullptr, 0, "owner", nullptr, nullptr, nullptr};
Bytes offered;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v >> 16));
  put16(b, at + 2, static_cast<std::uint16_t>(v));
}

std::uint32_t pseudo_sum(const std::uint8_t* ip, std::uint8_t protocol, std::size_t length) {
  std::uint32_t s = 0;
  for (int i = 12; i < 20; i += 2) s += static_cast<std::uint32_t>(ip[i] << 8 | ip[i + 1]);
  return s + protocol + static_cast<std::uint32_t>(length);
}

void owner_handler(void* state) {
  Call c{net_flags, {}, state, kern_current, net_conn};
  if (net_flags & NET_F_NEWDATA) c.data.assign(net_appdata, net_appdata + net_len);
  Stack::calls.push_back(c);
  if (Stack::answer) Stack::answer();
}

}  // namespace

std::vector<Call> Stack::calls;
std::function<void()> Stack::answer;
int Stack::state;

Bytes bytes_of(const char* text) { return Bytes(text, text + std::strlen(text)); }

std::uint16_t ones_sum(const std::uint8_t* p, std::size_t n, std::uint32_t s) {
  for (std::size_t i = 0; i + 1 < n; i += 2) s += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
  if (n % 2) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (s > 0xFFFF) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint16_t>(s);
}

std::uint32_t seq_of(const std::uint8_t* f) {
  return std::uint32_t{f[0]} << 24 | std::uint32_t{f[1]} << 16 | std::uint32_t{f[2]} << 8 | f[3];
}

Bytes ip_datagram(const IpFields& ip, const Bytes& payload) {
  Bytes d(20 + payload.size());
  d[0] = 0x45;
  put16(d, 2, static_cast<std::uint16_t>(d.size()));
  put16(d, 4, ip.id);
  put16(d, 6, ip.fragment);
  d[8] = ip.ttl;
  d[9] = ip.protocol;
  std::copy(ip.src.begin(), ip.src.end(), d.begin() + 12);
  std::copy(ip.dst.begin(), ip.dst.end(), d.begin() + 16);
  put16(d, 10, static_cast<std::uint16_t>(~ones_sum(d.data(), 20)));
  std::copy(payload.begin(), payload.end(), d.begin() + 20);
  return d;
}

Bytes tcp_datagram(const Seg& seg, const IpFields& ip) {
  Bytes options = seg.options;
  while (options.size() % 4) options.push_back(0);
  Bytes t(20 + options.size());
  put16(t, 0, seg.src_port);
  put16(t, 2, seg.dst_port);
  put32(t, 4, seg.seq);
  put32(t, 8, seg.ack);
  t[12] = static_cast<std::uint8_t>((t.size() / 4) << 4);
  t[13] = seg.flags;
  put16(t, 14, seg.window);
  put16(t, 18, seg.urgent);
  std::copy(options.begin(), options.end(), t.begin() + 20);
  t.insert(t.end(), seg.data.begin(), seg.data.end());
  IpFields tcp_ip = ip;
  tcp_ip.protocol = 6;
  Bytes d = ip_datagram(tcp_ip, t);
  put16(d, 36, static_cast<std::uint16_t>(~ones_sum(d.data() + 20, t.size(), pseudo_sum(d.data(), 6, t.size()))));
  return d;
}

Bytes udp_datagram(std::uint16_t src_port, std::uint16_t dst_port, const Bytes& payload, const IpFields& ip) {
  Bytes u(8);
  put16(u, 0, src_port);
  put16(u, 2, dst_port);
  put16(u, 4, static_cast<std::uint16_t>(8 + payload.size()));
  u.insert(u.end(), payload.begin(), payload.end());
  return ip_datagram(ip, u);
}

Bytes icmp_echo(std::uint8_t type, const Bytes& body, std::uint16_t checksum) {
  Bytes m{type, 0, 0, 0, 0x12, 0x34, 0x00, 0x01};  // identifier, sequence
  m.insert(m.end(), body.begin(), body.end());
  put16(m, 2, checksum != 0 ? checksum : static_cast<std::uint16_t>(~ones_sum(m.data(), m.size())));
  IpFields ip;
  ip.protocol = 1;
  return ip_datagram(ip, m);
}

void reseal(Bytes& d) {
  put16(d, 10, 0);
  put16(d, 10, static_cast<std::uint16_t>(~ones_sum(d.data(), 20)));
  if (d[9] != 6 || d.size() < 40) return;
  const std::size_t tcp_len = d.size() - 20;
  put16(d, 36, 0);
  put16(d, 36, static_cast<std::uint16_t>(~ones_sum(d.data() + 20, tcp_len, pseudo_sum(d.data(), 6, tcp_len))));
}

void load(const Bytes& frame) {
  ASSERT_LE(frame.size(), std::size_t{NET_BUF_SIZE});
  std::memset(net_buf, 0xA5, sizeof net_buf);
  std::memcpy(net_buf, frame.data(), frame.size());
  net_len = static_cast<std::uint16_t>(frame.size());
}

Bytes sent() {
  if (net_len == 0) return {};
  EXPECT_LE(net_len, NET_BUF_SIZE);
  const std::size_t head = net_len < 40 ? net_len : 40;
  Bytes out(net_buf, net_buf + head);
  if (net_len > 40) out.insert(out.end(), net_appdata, net_appdata + (net_len - 40));
  return out;
}

Out parse_tcp(const Bytes& raw) {
  Out out{raw};
  if (raw.empty()) return out;
  EXPECT_GE(raw.size(), 40u);
  if (raw.size() < 40) return Out{};
  EXPECT_EQ(raw[0], 0x45);
  EXPECT_EQ(out.word(2), raw.size()) << "total length";
  EXPECT_EQ(raw[9], 6) << "protocol";
  EXPECT_EQ(ones_sum(raw.data(), 20), 0xFFFF) << "IP header checksum";
  const std::size_t tcp_len = raw.size() - 20;
  EXPECT_EQ(ones_sum(raw.data() + 20, tcp_len, pseudo_sum(raw.data(), 6, tcp_len)), 0xFFFF) << "TCP checksum";
  EXPECT_GE(raw[32] >> 4, 5);
  EXPECT_LE(20u + (raw[32] >> 4) * 4u, raw.size());
  return out;
}

void Stack::SetUp() {
  calls.clear();
  answer = nullptr;
  offered.clear();
  kern_reset();
  kern_ports_init();
  net_init();
  // Kept across net_init, so set here as the program is loaded with them.
  std::fill(std::begin(net_iss), std::end(net_iss), std::uint8_t{0});
  net_ip_id = 0;
  std::copy(HOST.begin(), HOST.end(), net_hostaddr);
  start_stack_process();
  owner_process.net_handler = owner_handler;
  owner_id = kern_start(&owner_process);
}

void Stack::start_stack_process() { kern_start(&stack_process); }  // id 0, no handlers

void Stack::TearDown() {
  answer = [] { net_flags = NET_F_ABORT; };
  for (int t = 0; t < 300; ++t) {
    for (NetConn& c : net_conns) tick(&c);
  }
  for (int i = 0; i < NET_CONNS; ++i)
    EXPECT_EQ(int{net_conns[i].tcp_state}, int{NET_CLOSED}) << "record " << i << " is still occupied";
}

NetConn* Stack::connect(std::uint16_t port) {
  kern_current = owner_id;
  NetConn* c = net_connect(PEER.data(), port);
  if (c != nullptr) kern_own_conn(c, &state);
  return c;
}

NetConn* Stack::establish(std::uint16_t port) {
  NetConn* c = connect(port);
  EXPECT_NE(c, nullptr);
  if (c == nullptr) return nullptr;
  const Out syn = tick(c);
  EXPECT_EQ(syn.flags(), SYN);
  Seg reply;
  reply.src_port = port;
  reply.dst_port = syn.src_port();
  reply.seq = 5000;
  reply.ack = syn.seq() + 1;
  reply.flags = SYN | ACK;
  reply.options = {2, 4, 0x05, 0xB4};
  input(reply);
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  calls.clear();
  return c;
}

Out Stack::input(const Bytes& frame) {
  load(frame);
  net_process(NET_MODE_INPUT);
  return parse_tcp(sent());
}

Out Stack::tick(NetConn* c) {
  net_conn = c;
  net_process(NET_MODE_TIMER);
  return parse_tcp(sent());
}

Seg Stack::peer(const NetConn* c, std::uint8_t flags, const Bytes& data) const {
  Seg s;
  s.src_port = net_htons(c->remote_port);
  s.dst_port = net_htons(c->local_port);
  s.seq = seq_of(c->rcv_next);
  s.ack = seq_of(c->snd_next) + c->unacked;
  s.flags = flags;
  s.data = data;
  return s;
}

void Stack::offer(const Bytes& data) {
  offered = data;
  net_appdata = offered.data();
  net_send_len = static_cast<std::uint16_t>(offered.size());
}
