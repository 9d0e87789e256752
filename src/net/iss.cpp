#include "net/iss.h"

#include "kernel/kernel.h"
#include "net/bytes.h"
#include "pc/dos.h"
#include "pc/entropy.h"

namespace {

constexpr std::uint32_t NET_HUNDREDTHS_PER_DAY = 8640000;
constexpr std::uint32_t NET_CLOCK_UNITS_PER_HUNDREDTH = 2500;  // the clock counts about every 4 us
// The key takes 64 bits from the random source only when it holds this many:
// enough left over for a secure connection's seed.
constexpr std::uint16_t NET_SECRET_SPARE_BITS = 64 + 256;

std::uint32_t net_secret[2];

std::uint32_t net_rotate(std::uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

// One word into the hash state; the key is folded in at every step, so that
// without it the result cannot be computed from the addresses and ports.
std::uint32_t net_hash_step(std::uint32_t h, std::uint32_t word) {
  h ^= word;
  h *= 0xCC9E2D51u;
  h = net_rotate(h, 15) ^ net_secret[1];
  return h * 5u + 0xE6546B64u;
}

std::uint32_t net_hash_final(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

struct NetTimeOfDay {
  std::uint32_t day;        // rises from one day to the next
  std::uint32_t hundredth;  // since midnight
};

NetTimeOfDay net_time_of_day() {
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_DATE, 0);
  pc_int(PC_INT_DOS, regs);
  // Months are counted as 31 days: the count only has to move forwards.
  const std::uint32_t day = (std::uint32_t{regs.cx} * 12 + pc_high(regs.dx)) * 31 + pc_low(regs.dx);
  regs = PcRegs{};
  regs.ax = pc_word(PC_DOS_GET_TIME, 0);
  pc_int(PC_INT_DOS, regs);
  const std::uint32_t seconds = (pc_high(regs.cx) * 60u + pc_low(regs.cx)) * 60u + pc_high(regs.dx);
  return NetTimeOfDay{day, seconds * 100u + pc_low(regs.dx)};
}

}  // namespace

void net_secret_init() {
  const NetTimeOfDay now = net_time_of_day();
  std::uint32_t h = net_hash_final(now.day * 0x9E3779B9u ^ now.hundredth);
  net_secret[0] = h;
  h = net_hash_final(h ^ kern_clock() ^ 0x5BD1E995u);
  net_secret[1] = h;
  // The date and time alone can be guessed by anyone who knows roughly when
  // the machine started: a key from the machine's random source, when it has
  // one to spare, is not. The secure connections' seed needs far more than
  // it holds at start on a real PC, so it is taken only from a full device.
  if (pc_entropy_bits() < NET_SECRET_SPARE_BITS) return;
  std::uint8_t random[8];
  pc_entropy_read(random, sizeof random);
  net_secret[0] ^= net_get32(random);
  net_secret[1] ^= net_get32(random + 4);
  for (std::uint8_t& b : random) b = 0;
}

std::uint32_t net_iss_for(const NetConn* c) {
  const NetTimeOfDay now = net_time_of_day();
  const std::uint32_t clock = (now.day * NET_HUNDREDTHS_PER_DAY + now.hundredth) * NET_CLOCK_UNITS_PER_HUNDREDTH;
  std::uint32_t h = net_secret[0];
  h = net_hash_step(h, net_get32(net_hostaddr));
  h = net_hash_step(h, net_get32(c->remote_addr));
  h = net_hash_step(h, (std::uint32_t{c->local_port} << 16) | c->remote_port);
  // net_iss moves on with every tick, so two opens within one clock step differ too.
  return clock + net_get32(net_iss) + net_hash_final(h);
}

std::uint16_t net_first_port() {
  const std::uint32_t span = NET_PORT_LIMIT - NET_PORT_START;
  return static_cast<std::uint16_t>(NET_PORT_START + net_hash_final(net_secret[0] ^ net_secret[1]) % span);
}
