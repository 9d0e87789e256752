// What the stack's fuzz targets share: a stand-in stack process and the
// owner's, started once; the stack set afresh for every input; and an owner's
// reading of every byte it is given, so that a read past them is seen.
#pragma once
#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"
#include "net/net.h"
#include "packet/packet.h"

constexpr std::uint16_t NET_FUZZ_LISTEN_PORT = 8080;

inline void net_fuzz_start(Process* stack, Process* owner) {
  static bool started = false;
  if (started) return;
  kern_init();
  kern_start(stack);
  kern_start(owner);
  started = true;
}

// Every record free, the own address HOST, and the owner listening on
// NET_FUZZ_LISTEN_PORT with `handler`; the owner is the current process
// afterwards.
inline void net_fuzz_reset(const Process& owner, NetHandler handler) {
  std::memset(net_conns, 0, sizeof net_conns);
  net_init();
  std::memcpy(net_hostaddr, HOST.data(), 4);
  kern_current = owner.id;
  net_listen(NET_FUZZ_LISTEN_PORT, handler);
}

inline void net_fuzz_read_received() {
  if ((net_flags & NET_F_NEWDATA) == 0) return;
  volatile std::uint8_t x = 0;
  for (std::uint16_t i = 0; i < net_len; ++i) x = x ^ net_appdata[i];
  (void)x;
}
