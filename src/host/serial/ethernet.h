// Ethernet for the user-mode network, which speaks it: the PC's IP packets go
// out in Ethernet frames, and the network's ARP questions about the PC get
// answers, since on the PC's side of the line there is no ARP.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t HOST_ETH_HEADER = 14;
constexpr std::uint16_t HOST_ETH_IPV4 = 0x0800;
constexpr std::uint16_t HOST_ETH_ARP = 0x0806;

// The PC's made-up hardware address, and the user-mode network's gateway's.
constexpr std::uint8_t HOST_ETH_PC[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
constexpr std::uint8_t HOST_ETH_GATEWAY[6] = {0x52, 0x55, 0x0A, 0x00, 0x02, 0x02};

std::uint16_t host_eth_type(const std::uint8_t* frame, std::size_t length);  // 0 when too short

// An IPv4 packet from the PC, in a frame to the gateway.
std::vector<std::uint8_t> host_eth_wrap_ipv4(const std::uint8_t* packet, std::size_t length);

// The IPv4 packet in `frame`, without Ethernet padding; false when there is none.
bool host_eth_ipv4_payload(const std::uint8_t* frame, std::size_t length, const std::uint8_t** packet,
                           std::size_t* packet_length);

// For an ARP request about any IPv4 address: the reply that the PC owns it;
// false (nothing in *reply) for anything else.
bool host_eth_arp_answer(const std::uint8_t* frame, std::size_t length, std::vector<std::uint8_t>* reply);

// An announcement that the PC owns `address`, so the network needs to ask no
// question before its first packet to the PC.
std::vector<std::uint8_t> host_eth_arp_announce(const std::uint8_t address[4]);
