#include "peer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

Process stack_process{nullptr, 0, "stack", nullptr, nullptr};
Process owner_process{nullptr, 0, "owner", nullptr, nullptr};
// net_appdata points into this after the answer has returned and until sent reads it, so the bytes
// need storage that outlives the callback.
Bytes offered;

void owner_handler(void* state) {
  // Flags and data are copied before the answer runs, because an answer may overwrite net_flags
  // and net_appdata.
  Call c{net_flags, {}, state, kern_current, net_conn};
  if (net_flags & NET_F_NEWDATA) c.data.assign(net_appdata, net_appdata + net_len);
  Stack::calls.push_back(c);
  if (Stack::answer) Stack::answer();
}

}  // namespace

std::uint32_t seq_of(const std::uint8_t* field) { return get32(field); }

std::vector<Call> Stack::calls;
std::function<void()> Stack::answer;
int Stack::state;

Bytes bytes_of(const char* text) { return Bytes(text, text + std::strlen(text)); }

void Stack::SetUp() {
  packet_fault = [](const char* what) { ADD_FAILURE() << what; };
  calls.clear();
  answer = nullptr;
  offered.clear();
  kern_reset();
  net_init();
  // Kept across net_init, so set here as the program is loaded with them.
  std::fill(std::begin(net_iss), std::end(net_iss), std::uint8_t{0});
  net_ip_id = 0;
  std::copy(HOST.begin(), HOST.end(), net_hostaddr);
  start_stack_process();
  owner_id = kern_start(&owner_process);
}

void Stack::start_stack_process() { kern_start(&stack_process); }  // id 0, no handlers

void Stack::TearDown() {
  // Any owner still called back aborts, while ticks without input play a silent peer.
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
  if (c != nullptr) net_own_conn(c, owner_handler, &state);
  return c;
}

NetConn* Stack::establish(std::uint16_t port) {
  NetConn* c = connect(port);
  EXPECT_NE(c, nullptr);
  if (c == nullptr) return nullptr;
  TcpPeer server{port, 5000};
  const Out syn = tick(c);
  EXPECT_EQ(syn.flags(), SYN);
  server.take(syn);
  input(server.next(SYN | ACK, {}, tcp_peer_mss(1460)));
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  calls.clear();
  return c;
}

void Stack::listen(std::uint16_t port) {
  kern_current = owner_id;
  net_listen(port, owner_handler);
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

Out Stack::pass(NetConn* c) {
  net_conn = c;
  net_process(NET_MODE_PASS);
  return parse_tcp(sent());
}

Seg Stack::peer(const NetConn* c, std::uint8_t flags, const Bytes& data) const {
  return tcp_peer_in_sequence(c, flags, data);
}

void Stack::offer(const Bytes& data) {
  offered = data;
  net_appdata = offered.data();
  net_send_len = static_cast<std::uint16_t>(offered.size());
}
