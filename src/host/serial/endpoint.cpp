#include "host/serial/endpoint.h"

#include <net/if.h>

#include <cctype>

namespace {

constexpr const char* HOST_LINE_FORMS = "user, tun:NAME, pty, /dev/PATH, tcp:HOST:PORT or listen:PORT";

bool host_starts_with(const std::string& text, const char* prefix, std::string* rest) {
  const std::string p = prefix;
  // A text shorter than the prefix compares unequal, so no length check is needed.
  if (text.compare(0, p.size(), p) != 0) return false;
  *rest = text.substr(p.size());
  return true;
}

bool host_parse_port(const std::string& text, std::uint16_t* port) {
  // Five digits at most keep the value at 99999 or below, so it cannot overflow before the range
  // check. Leading zeros count as digits: 00080 is port 80, while 000080 is refused.
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

// HOST:PORT, where HOST may be an IPv6 address in brackets.
bool host_parse_host_port(const std::string& text, std::string* host, std::uint16_t* port) {
  // The last colon separates the port, so an IPv6 address works even without brackets: ::1:80
  // gives the host ::1 and port 80.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string name = text.substr(0, colon);
  // The brackets are only notation and are not stored; host_endpoint_text puts them back. For
  // []:80 nothing is left, and the next check refuses it.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.empty()) return false;
  for (const char c : name)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  *host = name;
  // The host is already written when the port turns out bad, so a caller must not use it after
  // false.
  return host_parse_port(text.substr(colon + 1), port);
}

bool host_tun_name_ok(const std::string& name) {
  // IFNAMSIZ counts the terminating zero, so the longest name is one character shorter.
  if (name.empty() || name.size() >= IFNAMSIZ) return false;
  for (const char c : name)
    if (c == '/' || c == ':' || std::isspace(static_cast<unsigned char>(c)) || !std::isprint(static_cast<unsigned char>(c)))
      return false;
  return true;
}

}  // namespace

bool host_endpoint_parse(const std::string& text, HostEndpoint* target, std::string* error) {
  HostEndpoint parsed;
  std::string rest;
  const std::string quoted = "'" + text + "'";
  if (text == "user") {
    parsed.kind = HostEndpointKind::user;
  } else if (text == "pty") {
    parsed.kind = HostEndpointKind::pty;
  } else if (host_starts_with(text, "pty:", &rest)) {
    parsed.kind = HostEndpointKind::pty;
    parsed.name = rest;
    // An empty name means a pty without a link, so pty: with nothing after it must be refused here
    // or it would pass for plain pty.
    if (rest.empty()) {
      *error = "COM1 endpoint " + quoted + ": pty:LINK needs the path of the link to make";
      return false;
    }
  } else if (host_starts_with(text, "tun:", &rest)) {
    parsed.kind = HostEndpointKind::tun;
    parsed.name = rest;
    if (!host_tun_name_ok(rest)) {
      *error = "COM1 endpoint " + quoted + ": tun:NAME needs a network device name of 1 to " +
               std::to_string(IFNAMSIZ - 1) + " characters without '/', ':' or spaces";
      return false;
    }
  } else if (host_starts_with(text, "tcp:", &rest)) {
    parsed.kind = HostEndpointKind::tcp_connect;
    if (!host_parse_host_port(rest, &parsed.name, &parsed.port)) {
      *error = "COM1 endpoint " + quoted + ": write tcp:HOST:PORT, with a port from 1 to 65535";
      return false;
    }
  } else if (host_starts_with(text, "listen:", &rest)) {
    parsed.kind = HostEndpointKind::tcp_listen;
    parsed.name = HOST_LISTEN_DEFAULT_ADDRESS;
    const bool ok = rest.find(':') == std::string::npos ? host_parse_port(rest, &parsed.port)
                                                        : host_parse_host_port(rest, &parsed.name, &parsed.port);
    if (!ok) {
      *error = "COM1 endpoint " + quoted + ": write listen:PORT (or listen:ADDRESS:PORT), with a port from 1 to 65535";
      return false;
    }
  } else if (text.find('/') != std::string::npos) {
    // This test comes after the prefixes because their values may hold slashes too, as in
    // pty:/tmp/com1. A bare ttyS0 has none and is refused; ./ttyS0 is taken as a path.
    parsed.kind = HostEndpointKind::device;
    parsed.name = text;
  } else {
    *error = "unknown COM1 endpoint " + quoted + ": use " + HOST_LINE_FORMS;
    return false;
  }
  *target = parsed;
  return true;
}

std::string host_endpoint_text(const HostEndpoint& target) {
  const std::string port = std::to_string(target.port);
  // Only an IPv6 address has a colon in it. The brackets keep it apart from the port: ::1 with
  // port 80 becomes tcp:[::1]:80, which parses back to the same endpoint.
  const bool v6 = target.name.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + target.name + "]" : target.name;
  switch (target.kind) {
    case HostEndpointKind::user: return "user";
    case HostEndpointKind::tun: return "tun:" + target.name;
    case HostEndpointKind::pty: return target.name.empty() ? "pty" : "pty:" + target.name;
    case HostEndpointKind::device: return target.name;
    case HostEndpointKind::tcp_connect: return "tcp:" + host + ":" + port;
    case HostEndpointKind::tcp_listen: return "listen:" + host + ":" + port;
  }
  // Reached only with a value that is none of the enum's kinds.
  return "?";
}
