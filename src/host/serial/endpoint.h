// What COM1's cable is plugged into on this computer, as the command line
// names it (--com1=ENDPOINT).
#pragma once
#include <cstdint>
#include <string>

enum class HostEndpointKind : std::uint8_t {
  user,         // user-mode networking inside the program (libslirp)
  tun,          // a TUN device: IP packets for the Linux kernel
  pty,          // a pseudo-terminal for an external SLIP peer
  device,       // a real serial device such as /dev/ttyUSB0
  tcp_connect,  // a TCP byte stream to HOST:PORT
  tcp_listen,   // a TCP byte stream from whoever connects to PORT
};

struct HostEndpoint {
  HostEndpointKind kind = HostEndpointKind::user;
  // tun: the device's name; device: its path; tcp_connect: the host;
  // tcp_listen: the address listened on; pty: a symbolic link to make, or empty.
  std::string name;
  std::uint16_t port = 0;
};

constexpr const char* HOST_LISTEN_DEFAULT_ADDRESS = "127.0.0.1";

// User-mode networking's addresses for the PC and for its DNS forwarder; the
// system starts with them set when COM1 leads there.
constexpr std::uint8_t HOST_USER_PC[4] = {10, 0, 2, 15};
constexpr std::uint8_t HOST_USER_DNS[4] = {10, 0, 2, 3};

// Parses an --com1 value; false with a message in *error when it is malformed.
bool host_endpoint_parse(const std::string& text, HostEndpoint* target, std::string* error);

// The endpoint as the command line writes it, for messages.
std::string host_endpoint_text(const HostEndpoint& target);
