// User-mode networking, the default: the line leads to libslirp inside this
// program, a NAT'd network that needs no privileges. The PC is 10.0.2.15, the
// gateway 10.0.2.2 (which is also this computer's loopback), and a DNS
// forwarder, using this computer's resolver configuration, answers at 10.0.2.3.
#include <slirp/libslirp.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

#include "host/clock.h"
#include "host/serial/ethernet.h"
#include "host/serial/line.h"
#include "net/net.h"

namespace {

// What is left over stays queued, and host_user_wait_on then asks for a wait that ends at once.
constexpr int HOST_USER_FEED_LIMIT = 16;  // ARP answers fed at most per round
constexpr std::uint64_t HOST_NS_PER_MS = 1'000'000;

// Owned by HostUser::timers from host_user_timer_new until libslirp frees it or the line closes.
// libslirp holds the pointer as its handle, so a timer must not move.
struct HostUserTimer {
  SlirpTimerCb callback;
  void* callback_state;
  bool armed;
  std::int64_t expires_ms;  // on the clock libslirp reads
};

struct HostUser {
  Slirp* slirp = nullptr;
  HostLine* line = nullptr;
  std::vector<HostUserTimer*> timers;
  // Frames for libslirp made in its own callbacks, which must not call it:
  // fed in after it returns.
  std::deque<std::vector<std::uint8_t>> for_slirp;
  // Set only while slirp_pollfds_fill runs, as host_user_add_poll needs it.
  HostWait* filling = nullptr;     // the wait libslirp's descriptors are being added to
  const HostWait* filled = nullptr;  // the wait they were last added to
  std::size_t base = 0;            // where they start in it
};

HostUser& host_user(HostLine& line) { return *static_cast<HostUser*>(line.user); }

// The one clock for libslirp, the timers and the waits' deadlines; timers count it in
// milliseconds.
std::int64_t host_user_clock_ns(void*) { return static_cast<std::int64_t>(host_clock_now()); }

// Takes the Ethernet frames libslirp sends. The serial line carries bare IP, so an IPv4 packet is
// unwrapped and queued for the PC, and an ARP request is answered here in the PC's place. Any
// other frame is dropped, yet its full length is returned, so that libslirp sees no send error.
ssize_t host_user_send(const void* buffer, std::size_t length, void* state) {
  auto& user = *static_cast<HostUser*>(state);
  const auto* frame = static_cast<const std::uint8_t*>(buffer);
  const std::uint8_t* packet = nullptr;
  std::size_t packet_length = 0;
  std::vector<std::uint8_t> answer;
  if (host_eth_ipv4_payload(frame, length, &packet, &packet_length)) {
    host_line_queue_packet(*user.line, packet, packet_length);
  } else if (host_eth_arp_answer(frame, length, &answer)) {
    user.for_slirp.push_back(std::move(answer));
  }
  return static_cast<ssize_t>(length);
}

void host_user_guest_error(const char*, void*) {}  // the screen is the PC's: nowhere to say it

void* host_user_timer_new(SlirpTimerCb callback, void* callback_state, void* state) {
  auto& user = *static_cast<HostUser*>(state);
  auto* timer = new HostUserTimer{callback, callback_state, false, 0};
  user.timers.push_back(timer);
  return timer;
}

void host_user_timer_free(void* timer, void* state) {
  auto& user = *static_cast<HostUser*>(state);
  // Off the list before it is deleted: host_user_run_timers looks there to learn whether a due
  // timer still exists.
  std::erase(user.timers, static_cast<HostUserTimer*>(timer));
  delete static_cast<HostUserTimer*>(timer);
}

void host_user_timer_mod(void* timer, std::int64_t expires_ms, void*) {
  auto* t = static_cast<HostUserTimer*>(timer);
  t->armed = true;
  t->expires_ms = expires_ms;
}

void host_user_no_fd(int, void*) {}  // descriptors are collected at every wait instead
void host_user_notify(void*) {}      // woken by the next round anyway

int host_user_add_poll(int fd, int events, void* state) {
  auto& user = *static_cast<HostUser*>(state);
  short wanted = 0;
  if (events & SLIRP_POLL_IN) wanted |= POLLIN;
  if (events & SLIRP_POLL_OUT) wanted |= POLLOUT;
  if (events & SLIRP_POLL_PRI) wanted |= POLLPRI;
  // libslirp gets an index counted from its own first descriptor. With base 2, an entry at 3 is
  // returned as 1, and host_user_revents adds the 2 again.
  return static_cast<int>(host_wait_add(*user.filling, fd, wanted) - user.base);
}

int host_user_revents(int index, void* state) {
  auto& user = *static_cast<HostUser*>(state);
  if (index < 0) return 0;
  const short got = host_wait_revents(*user.filled, user.base + static_cast<std::size_t>(index));
  int events = 0;
  if (got & POLLIN) events |= SLIRP_POLL_IN;
  if (got & POLLOUT) events |= SLIRP_POLL_OUT;
  if (got & POLLPRI) events |= SLIRP_POLL_PRI;
  if (got & POLLERR) events |= SLIRP_POLL_ERR;
  if (got & POLLHUP) events |= SLIRP_POLL_HUP;
  return events;
}

// Must outlive every Slirp made with it, since libslirp keeps the pointer and does not copy the
// table.
const SlirpCb HOST_USER_CALLBACKS = [] {
  SlirpCb callbacks{};
  callbacks.send_packet = host_user_send;
  callbacks.guest_error = host_user_guest_error;
  callbacks.clock_get_ns = host_user_clock_ns;
  callbacks.timer_new = host_user_timer_new;
  callbacks.timer_free = host_user_timer_free;
  callbacks.timer_mod = host_user_timer_mod;
  callbacks.register_poll_fd = host_user_no_fd;
  callbacks.unregister_poll_fd = host_user_no_fd;
  callbacks.notify = host_user_notify;
  return callbacks;
}();

void host_user_feed(HostUser& user) {
  for (int i = 0; i < HOST_USER_FEED_LIMIT && !user.for_slirp.empty(); ++i) {
    // Taken off the queue before the call, because slirp_input may run host_user_send, which
    // appends to the same queue. Such answers are fed in this loop too, up to the limit.
    const std::vector<std::uint8_t> frame = std::move(user.for_slirp.front());
    user.for_slirp.pop_front();
    slirp_input(user.slirp, frame.data(), static_cast<int>(frame.size()));
  }
}

void host_user_run_timers(HostUser& user) {
  const std::int64_t now_ms = host_user_clock_ns(nullptr) / static_cast<std::int64_t>(HOST_NS_PER_MS);
  // Collected first, since a callback may add or free timers and so upset a loop over user.timers.
  std::vector<HostUserTimer*> due;
  for (HostUserTimer* timer : user.timers)
    if (timer->armed && timer->expires_ms <= now_ms) due.push_back(timer);
  for (HostUserTimer* timer : due) {
    // A callback may free or re-arm the others.
    if (std::find(user.timers.begin(), user.timers.end(), timer) == user.timers.end() || !timer->armed) continue;
    // Disarmed before the call, so that a callback that arms its own timer again is not undone.
    timer->armed = false;
    timer->callback(timer->callback_state);
  }
}

void host_user_wait_on(HostLine& line, HostWait& wait, std::uint64_t now) {
  HostUser& user = host_user(line);
  user.filling = &wait;
  // Read before the fill: other descriptors may already be in the wait.
  user.base = wait.fds.size();
  std::uint32_t timeout_ms = std::numeric_limits<std::uint32_t>::max();
  slirp_pollfds_fill(user.slirp, &timeout_ms, host_user_add_poll, &user);
  user.filling = nullptr;
  user.filled = &wait;
  // The maximum means libslirp set no limit. A timeout of 50 ms becomes a deadline 50,000,000 ns
  // after now.
  if (timeout_ms != std::numeric_limits<std::uint32_t>::max()) host_wait_until(wait, now + timeout_ms * HOST_NS_PER_MS);
  // A negative expiry would become a huge unsigned deadline and never wake the loop; as 0 it is
  // due at once.
  for (const HostUserTimer* timer : user.timers)
    if (timer->armed) host_wait_until(wait, static_cast<std::uint64_t>(std::max<std::int64_t>(timer->expires_ms, 0)) * HOST_NS_PER_MS);
  if (!user.for_slirp.empty()) host_wait_until(wait, now);
}

void host_user_pump(HostLine& line, const HostWait& wait, std::uint64_t) {
  HostUser& user = host_user(line);
  // The indexes libslirp holds fit only the wait it last filled, so results are read from that one
  // and only once.
  if (user.filled == &wait) slirp_pollfds_poll(user.slirp, wait.failed ? 1 : 0, host_user_revents, &user);
  user.filled = nullptr;
  // Timers run before the feed, so that ARP answers queued by the poll or by a timer reach
  // libslirp in this same round.
  host_user_run_timers(user);
  host_user_feed(user);
}

void host_user_deliver(HostLine& line, const std::uint8_t* packet, std::size_t length) {
  HostUser& user = host_user(line);
  if (length < 20 || (packet[0] >> 4) != 4) {
    ++line.packets_dropped;
    return;
  }
  const std::vector<std::uint8_t> frame = host_eth_wrap_ipv4(packet, length);
  slirp_input(user.slirp, frame.data(), static_cast<int>(frame.size()));
  // libslirp may have asked by ARP for the PC while taking the packet; now that it has returned,
  // the answer can go in.
  host_user_feed(user);
}

void host_user_close(HostLine& line) {
  auto* user = static_cast<HostUser*>(line.user);
  if (user == nullptr) return;
  // First, while user and its timers still exist: the clean-up may call back, for instance to free
  // timers. Those it leaves are deleted next.
  if (user->slirp) slirp_cleanup(user->slirp);
  for (HostUserTimer* timer : user->timers) delete timer;
  delete user;
  line.user = nullptr;
}

constexpr HostLineOps HOST_USER_OPS{host_user_wait_on, host_user_pump, host_user_deliver, host_user_close};

in_addr host_in_addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  in_addr address{};
  address.s_addr = htonl(std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d);
  return address;
}

}  // namespace

bool host_user_open(HostLine& line, std::string*, std::string* error) {
  auto* user = new HostUser;
  user->line = &line;
  line.user = user;
  SlirpConfig config{};
  config.version = 4;
  config.in_enabled = true;
  config.vnetwork = host_in_addr(10, 0, 2, 0);
  config.vnetmask = host_in_addr(255, 255, 255, 0);
  config.vhost = host_in_addr(10, 0, 2, 2);
  config.vdhcp_start = host_in_addr(HOST_USER_PC[0], HOST_USER_PC[1], HOST_USER_PC[2], HOST_USER_PC[3]);
  config.vnameserver = host_in_addr(HOST_USER_DNS[0], HOST_USER_DNS[1], HOST_USER_DNS[2], HOST_USER_DNS[3]);
  config.in6_enabled = false;
  // libslirp sizes its segments to the send MTU and not to the MSS the PC
  // announces (the option is lost on the way to the host's socket): nothing
  // larger than the PC's packet buffer may go towards it, or every segment
  // that a window of more than one segment lets through is dropped whole.
  config.if_mtu = NET_BUF_SIZE;
  config.if_mru = HOST_SLIP_MTU;
  config.disable_host_loopback = false;  // 10.0.2.2 is this computer's loopback
  config.disable_dhcp = true;            // the PC's address is typed in, never asked for
  user->slirp = slirp_new(&config, &HOST_USER_CALLBACKS, user);
  if (user->slirp == nullptr) {
    *error = "cannot start the user-mode network (libslirp)";
    host_user_close(line);
    return false;
  }
  line.ops = &HOST_USER_OPS;
  user->for_slirp.push_back(host_eth_arp_announce(HOST_USER_PC));
  host_user_feed(*user);
  return true;
}
