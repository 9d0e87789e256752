// Received datagrams for the stack: bytes in, no crash, no read past the bytes
// received or past net_buf. The first byte chooses the set-up: whether a
// connection is open and in which state, whether the UDP record is in use,
// what the owner answers, and whether the harness fixes up the addresses and
// checksums so that the frame reaches the protocol handling. The rest, up to
// the packet buffer's size, is the frame.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"
#include "net/net.h"
#include "net_fuzz_stack.h"
#include "packet/packet.h"

namespace {

constexpr std::uint16_t PEER_PORT = 80;

std::uint8_t owner_data[3 * NET_MSS];  // two segments in flight and more offered
std::uint8_t owner_style;  // from the first byte

// A program that keeps to the callback rules: its data in its own memory,
// offered again whenever something is in flight; sometimes it closes or aborts.
void owner_handler(void*) {
  const std::uint8_t flags = net_flags;
  net_fuzz_read_received();  // programs read every byte they are given
  if (flags & (NET_F_CLOSE | NET_F_ABORT | NET_F_TIMEDOUT)) return;
  if ((owner_style & 3) == 1) {
    net_flags = NET_F_CLOSE;
    return;
  }
  if ((owner_style & 3) == 2 && (flags & NET_F_NEWDATA)) {
    net_flags = NET_F_ABORT;
    return;
  }
  const std::uint16_t in_flight = net_conn->unacked;
  std::uint32_t length = in_flight + owner_style * 5 % (2 * net_conn->mss + 1);
  if (length > sizeof owner_data) length = sizeof owner_data;
  net_appdata = owner_data;
  net_send_len = static_cast<std::uint16_t>(length);
}

Process stack_process{nullptr, 0, "stack", nullptr, nullptr};
Process owner_process{nullptr, 0, "owner", nullptr, nullptr};

// Makes the frame look addressed and summed correctly, so that the fuzzer
// spends its time past the checks it cannot guess.
void address_and_seal(std::uint16_t received) {
  if (received < 20) return;
  std::memcpy(net_buf + 12, PEER.data(), 4);
  std::memcpy(net_buf + 16, HOST.data(), 4);
  net_buf[6] &= 0x40;
  net_buf[7] = 0;
  reseal(net_buf, received);
}

// Reads what the link would send, so that a datagram reaching past its data
// is seen.
void consume_output() {
  if (net_len == 0) return;
  volatile std::uint8_t x = 0;
  for (std::uint16_t i = 0; i < net_len; ++i) x = x ^ (i < NET_APPDATA_OFFSET ? net_buf[i] : net_appdata[i - NET_APPDATA_OFFSET]);
  (void)x;
}

void open_connection(std::uint8_t config) {
  NetConn* c = net_connect(PEER.data(), PEER_PORT);
  kern_current = owner_process.id;
  net_own_conn(c, owner_handler, nullptr);
  const std::uint8_t state = static_cast<std::uint8_t>((config >> 2) % 9);
  if (state == NET_CLOSED) return;  // stays in SYN_SENT with its SYN in flight
  c->tcp_state = state;
  const std::uint8_t rcv[4] = {0, 0, 0x03, 0xE8}, snd[4] = {0, 0, 0x07, 0xD0};
  std::memcpy(c->rcv_next, rcv, 4);
  std::memcpy(c->snd_next, snd, 4);
  c->unacked = (config & 0x40) ? 10 : 0;
  if (state == NET_SYN_SENT || state == NET_SYN_RCVD || state == NET_FIN_WAIT_1 || state == NET_CLOSING ||
      state == NET_LAST_ACK)
    c->unacked = 1;
  c->timer = 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  net_fuzz_start(&stack_process, &owner_process);
  if (size == 0) return 0;
  const std::uint8_t config = data[0];
  ++data;
  --size;

  net_fuzz_reset(owner_process, owner_handler);
  owner_style = static_cast<std::uint8_t>(config ^ (size & 0xFF));
  if (config & 1) open_connection(config);
  if (config & 2) net_udp_new(PEER.data(), 53);

  const std::uint16_t received = static_cast<std::uint16_t>(size < NET_BUF_SIZE ? size : NET_BUF_SIZE);
  std::memset(net_buf, 0, sizeof net_buf);
  std::memcpy(net_buf, data, received);
  if (config & 0x80) address_and_seal(received);
  // Bytes past the frame are not the stack's to read. Replies it builds write at
  // most 44 bytes, so only what lies beyond both is fenced off.
  const std::uint16_t fence = received > 44 ? received : 44;
  ASAN_POISON_MEMORY_REGION(net_buf + fence, NET_BUF_SIZE - fence);
  net_len = received;
  net_process(NET_MODE_INPUT);
  ASAN_UNPOISON_MEMORY_REGION(net_buf + fence, NET_BUF_SIZE - fence);
  consume_output();

  // A few periodic ticks of every record after what the frame did.
  for (int t = 0; t < 4; ++t) {
    for (NetConn& c : net_conns) {
      net_conn = &c;
      net_process(NET_MODE_TIMER);
      consume_output();
    }
  }
  return 0;
}
