// pelorax-bridge: the host's end of a serial line to a PC running Pelorax (or
// any SLIP system). It joins the line to user-mode networking, where the PC
// is 10.0.2.15, the gateway 10.0.2.2 and the name server 10.0.2.3, with no
// root needed; or to a TUN device. It runs until it is ended by a signal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/serial/bridge.h"
#include "host/signals.h"

namespace {

constexpr std::uint64_t BRIDGE_ROUND_NS = 100'000'000;
constexpr int BRIDGE_EXIT_USAGE = 2;
constexpr int BRIDGE_EXIT_OPEN = 1;

const char* const BRIDGE_USAGE =
    "Usage: pelorax-bridge [--line=LINE] [--net=NET] [--baud=RATE] [--cslip]\n"
    "Joins a PC's serial line carrying SLIP to a network on this computer.\n"
    "  --line=LINE  the serial line, a byte stream:\n"
    "                 listen:PORT      a TCP port the PC's line connects to (QEMU's\n"
    "                                  -serial tcp:127.0.0.1:PORT, DOSBox's nullmodem);\n"
    "                                  the default is listen:5555\n"
    "                 tcp:HOST:PORT    a TCP port to connect to (QEMU's -serial\n"
    "                                  tcp::PORT,server=on)\n"
    "                 pty[:LINK]       a pseudo-terminal, its path told at start\n"
    "                 /dev/PATH        a real serial device (a null-modem cable)\n"
    "  --net=NET    user (the default): user-mode networking, no root needed;\n"
    "               the PC is 10.0.2.15, its gateway 10.0.2.2, its DNS 10.0.2.3\n"
    "               tun:NAME: the TUN device NAME, made if it is missing (root)\n"
    "  --baud=RATE  bytes towards the PC go no faster than RATE baud 8N1 would\n"
    "               carry them, and a serial device runs at RATE (default %u;\n"
    "               0: unpaced, a device at %u)\n"
    "  --cslip      compress the TCP/IP headers towards the PC (CSLIP) from the\n"
    "               start; without it they are compressed once the PC sends\n"
    "               compressed headers (its CSLIP=1)\n";

bool bridge_option(const char* arg, const char* name, std::string* value) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
  *value = arg + length + 1;
  return true;
}

bool bridge_parse_baud(const std::string& text, std::uint32_t* baud) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *baud = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return *baud <= 115200;
}

}  // namespace

int main(int argc, char** argv) {
  HostEndpoint line;
  HostEndpoint net;
  std::string error;
  host_endpoint_parse("listen:5555", &line, &error);
  host_endpoint_parse("user", &net, &error);
  std::uint32_t baud = HOST_BRIDGE_LINE_BAUD;
  bool cslip = false;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    bool ok = true;
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(BRIDGE_USAGE, unsigned{HOST_BRIDGE_LINE_BAUD}, unsigned{HOST_BRIDGE_LINE_BAUD});
      return 0;
    } else if (bridge_option(argv[i], "--line", &value)) {
      ok = host_endpoint_parse(value, &line, &error);
    } else if (bridge_option(argv[i], "--net", &value)) {
      ok = host_endpoint_parse(value, &net, &error);
    } else if (std::strcmp(argv[i], "--cslip") == 0) {
      cslip = true;
    } else if (bridge_option(argv[i], "--baud", &value)) {
      ok = bridge_parse_baud(value, &baud);
      if (!ok) error = "--baud needs a rate from 0 to 115200";
    } else {
      ok = false;
      error = std::string("unknown option '") + argv[i] + "'";
    }
    if (!ok) {
      std::fprintf(stderr, "pelorax-bridge: %s\nTry 'pelorax-bridge --help' for more information.\n", error.c_str());
      return BRIDGE_EXIT_USAGE;
    }
  }
  host_signals_install();
  host_line_set_reporter([](const std::string& text) { std::fprintf(stderr, "pelorax-bridge: %s\n", text.c_str()); });
  HostBridge bridge;
  std::string notice;
  if (!host_bridge_open(bridge, line, net, baud, &notice, &error)) {
    std::fprintf(stderr, "pelorax-bridge: %s\n", error.c_str());
    return BRIDGE_EXIT_OPEN;
  }
  bridge.net->cslip = cslip;  // the packet endpoint frames for the PC: it compresses
  std::printf("pelorax-bridge: %s to %s%s%s\n", host_endpoint_text(line).c_str(), host_endpoint_text(net).c_str(),
              notice.empty() ? "" : "; ", notice.c_str());
  std::fflush(stdout);
  for (;;) host_bridge_run(bridge, BRIDGE_ROUND_NS);
}
