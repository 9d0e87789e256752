// Big-endian fields in the packet buffer and in the records, read and written
// byte by byte so that nothing depends on alignment or on the processor's order.
#pragma once
#include <cstdint>

#include "net/net.h"

inline std::uint16_t net_get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline void net_put16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t net_get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void net_put32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

// A port field of a header as the records keep it (network byte order).
inline std::uint16_t net_get_port(const std::uint8_t* p) { return net_htons(net_get16(p)); }
inline void net_put_port(std::uint8_t* p, std::uint16_t port) { net_put16(p, net_htons(port)); }

inline bool net_addr_equal(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

inline void net_addr_copy(std::uint8_t* to, const std::uint8_t* from) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}
