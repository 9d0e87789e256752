// A TUN device: every SLIP frame from the PC becomes an IP packet for the
// Linux kernel, and every IPv4 packet the kernel routes to the device becomes
// a frame for the PC. The kernel has no SLIP line discipline, so this is the
// way to it. The device gets the SLIP MTU, which also keeps IPv6 off it.
#include <errno.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/serial/line.h"

namespace {

constexpr int HOST_TUN_ROUNDS = 64;  // packets read at most per pump

bool host_is_ipv4(const std::uint8_t* packet, std::size_t length) { return length >= 20 && (packet[0] >> 4) == 4; }

// Every packet is read as it comes, and one the line's queue has no room for
// is dropped there: left in the kernel's queue, a flood would keep the next
// packets waiting behind it for a minute.
void host_tun_wait_on(HostLine& line, HostWait& wait, std::uint64_t) {
  line.wait_index = host_wait_add(wait, line.fd, POLLIN);
}

void host_tun_pump(HostLine& line, const HostWait& wait, std::uint64_t) {
  if (!(host_wait_revents(wait, line.wait_index) & POLLIN)) return;
  std::uint8_t packet[65536];
  for (int round = 0; round < HOST_TUN_ROUNDS; ++round) {
    const ssize_t got = read(line.fd, packet, sizeof packet);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const auto length = static_cast<std::size_t>(got);
    if (!host_is_ipv4(packet, length)) {
      ++line.packets_dropped;
      continue;
    }
    host_line_queue_packet(line, packet, length);
  }
}

void host_tun_deliver(HostLine& line, const std::uint8_t* packet, std::size_t length) {
  if (!host_is_ipv4(packet, length)) {
    ++line.packets_dropped;
    return;
  }
  // A packet the kernel's queue has no room for is lost, as on a busy line.
  if (write(line.fd, packet, length) < 0) ++line.packets_dropped;
}

void host_tun_close(HostLine& line) {
  if (line.fd >= 0) close(line.fd);
  line.fd = -1;
}

constexpr HostLineOps HOST_TUN_OPS{host_tun_wait_on, host_tun_pump, host_tun_deliver, host_tun_close};

// Gives the device the SLIP MTU and brings it up, where the device is not so
// already. False with a message when it is down and cannot be brought up.
bool host_tun_configure(const std::string& name, std::string* notice, std::string* error) {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) {
    *error = "cannot configure tun:" + name + ": " + std::strerror(errno);
    return false;
  }
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
  if (ioctl(control, SIOCGIFMTU, &request) == 0 && request.ifr_mtu > static_cast<int>(HOST_SLIP_MTU)) {
    request.ifr_mtu = static_cast<int>(HOST_SLIP_MTU);
    if (ioctl(control, SIOCSIFMTU, &request) != 0)
      *notice = "tun:" + name + " keeps its MTU (" + std::strerror(errno) + "): set it with 'ip link set " + name +
                " mtu 1006'";
  }
  bool ok = true;
  if (ioctl(control, SIOCGIFFLAGS, &request) == 0 && !(request.ifr_flags & IFF_UP)) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0) {
      *error = "tun:" + name + " is down and cannot be brought up (" + std::strerror(errno) + "): run 'ip link set " +
               name + " up' as root";
      ok = false;
    }
  }
  close(control);
  return ok;
}

}  // namespace

bool host_tun_open(HostLine& line, std::string* notice, std::string* error) {
  const std::string& name = line.target.name;
  line.fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (line.fd < 0) {
    const int failure = errno;
    *error = std::string("cannot open /dev/net/tun: ") + std::strerror(failure);
    if (failure == ENOENT) *error += " (this kernel has no TUN driver)";
    if (failure == EACCES || failure == EPERM) *error += " (run as root)";
    return false;
  }
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
  if (ioctl(line.fd, TUNSETIFF, &request) != 0) {
    const int failure = errno;
    *error = "cannot attach to tun:" + name + ": " + std::strerror(failure);
    if (failure == EPERM || failure == EACCES)
      *error += " (run as root, or make the device first: 'ip tuntap add dev " + name + " mode tun user $USER')";
    host_tun_close(line);
    return false;
  }
  if (!host_tun_configure(name, notice, error)) {
    host_tun_close(line);
    return false;
  }
  line.ops = &HOST_TUN_OPS;
  return true;
}
