// Frames from the user-mode network through the host's Ethernet shim: the
// IPv4 packet found lies inside the frame and is as long as its header says;
// an ARP answer is a reply, from the PC, to the one who asked. Nothing is read
// past the frame (the input is copied into a block of exactly its size).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/serial/ethernet.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> frame(data, data + size);
  const std::uint8_t* start = frame.data();

  const std::uint16_t type = host_eth_type(start, size);
  fuzz_check(size >= HOST_ETH_HEADER || type == 0);

  const std::uint8_t* packet = nullptr;
  std::size_t packet_length = 0;
  if (host_eth_ipv4_payload(start, size, &packet, &packet_length)) {
    fuzz_check(type == HOST_ETH_IPV4);
    fuzz_check(packet == start + HOST_ETH_HEADER);
    fuzz_check(packet_length >= 20 && packet_length <= size - HOST_ETH_HEADER);
    fuzz_check(packet_length == get16(packet + 2));
    const std::vector<std::uint8_t> wrapped = host_eth_wrap_ipv4(packet, packet_length);
    fuzz_check(wrapped.size() >= HOST_ETH_HEADER + packet_length);
    fuzz_check(std::memcmp(wrapped.data() + HOST_ETH_HEADER, packet, packet_length) == 0);
  }

  std::vector<std::uint8_t> reply;
  if (host_eth_arp_answer(start, size, &reply)) {
    fuzz_check(type == HOST_ETH_ARP);
    fuzz_check(reply.size() >= HOST_ETH_HEADER + 28);
    fuzz_check(host_eth_type(reply.data(), reply.size()) == HOST_ETH_ARP);
    const std::uint8_t* arp = reply.data() + HOST_ETH_HEADER;
    fuzz_check(get16(arp + 6) == 2);                                          // a reply
    fuzz_check(std::memcmp(arp + 8, HOST_ETH_PC, 6) == 0);                    // from the PC
    fuzz_check(std::memcmp(arp + 18, start + HOST_ETH_HEADER + 8, 10) == 0);  // to the asker
  }
  return 0;
}
