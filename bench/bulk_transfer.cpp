// Bulk transfer over the line: nginx in a network namespace of this process
// sends a file to the system over COM1 through a TUN device, and the goodput
// is printed, timed at the system's end of the connection as an application
// sees it. Paced at 9600 baud 8N1 (960 bytes a second each way) it stands
// beside the line's bound (bench/line_bound.h); with --fast-line the line
// takes no time and the figure is what the system and the host manage, with
// the time a segment takes. The file holds no framing bytes, so no escapes
// lengthen the frames.
//
// Needs root (the namespace) and nginx.
// With --upload the system sends instead: a PUT of the file to nginx, the
// program offering everything not yet acknowledged at once (the stack sends
// it as its window allows), timed from the connection's establishment to the
// server's answer.
// With --cslip the host's end of the line compresses the TCP/IP headers from
// the start, and the system, seeing it, does too.
// Received, it also tells how many segments Linux sent again: nothing is lost
// on the way, so each is a time-out that came before the acknowledgement did.
// Usage: bench_bulk_transfer [--fast-line] [--upload] [--cslip] [BYTES]
//        bench_bulk_transfer --bound   (prints the line's bound and its parts)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/line_bound.h"
#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "host/serial/com1.h"
#include "net/link/slip.h"

namespace {

constexpr std::size_t BENCH_DEFAULT_BYTES = 32 * 1024;  // about 45 s at 9600 baud
constexpr std::size_t BENCH_MAX_BYTES = 40 * 1024;      // keeps a run under a minute
constexpr std::size_t BENCH_FAST_DEFAULT_BYTES = 1024 * 1024;
constexpr std::size_t BENCH_FAST_MAX_BYTES = 16 * 1024 * 1024;
constexpr double BENCH_SECONDS = 120;                   // gives up after this long

double bench_bound = BENCH_GOODPUT_BOUND;  // the bound in force

Bytes bench_text(std::size_t size) {
  const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  Bytes text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>(line[i % line.size()]);
  return text;
}

// The namespace's count of TCP segments Linux sent again (Tcp: RetransSegs
// of /proc/net/snmp); -1 when it cannot be read.
long bench_resent_segments() {
  std::FILE* snmp = std::fopen("/proc/net/snmp", "r");
  if (snmp == nullptr) return -1;
  char names[1024], values[1024];
  long found = -1;
  while (found < 0 && std::fgets(names, sizeof names, snmp) && std::fgets(values, sizeof values, snmp)) {
    if (std::strncmp(names, "Tcp:", 4) != 0) continue;
    char* name_save = nullptr;
    char* value_save = nullptr;
    char* name = strtok_r(names, " \n", &name_save);
    char* value = strtok_r(values, " \n", &value_save);
    while (name != nullptr && value != nullptr) {
      if (std::strcmp(name, "RetransSegs") == 0) found = std::atol(value);
      name = strtok_r(nullptr, " \n", &name_save);
      value = strtok_r(nullptr, " \n", &value_save);
    }
  }
  std::fclose(snmp);
  return found;
}

// The system PUTs `file`; the figure counts the request's bytes, header and body.
int bench_upload(E2eSystem& system, const Bytes& file, bool fast) {
  E2eStream put;
  put.to_send = e2e_bytes("PUT /up.txt HTTP/1.0\r\nHost: 10.0.9.1\r\nContent-Length: " + std::to_string(file.size()) +
                          "\r\n\r\n");
  put.to_send.insert(put.to_send.end(), file.begin(), file.end());
  put.segment = 0xFFFF;  // everything not yet acknowledged is offered at once
  if (!e2e_stream_connect(put, E2E_KERNEL, 80)) return 1;
  system.run_until([&] { return put.ended(); }, BENCH_SECONDS);
  const E2eHttpAnswer answer = e2e_http_split(put.received);
  if (put.acked != put.to_send.size() || answer.status_line.find(" 20") == std::string::npos) {
    std::fprintf(stderr, "bench_bulk_transfer: the upload failed (%zu of %zu bytes acknowledged; %s)\n", put.acked,
                 put.to_send.size(), answer.status_line.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(put.last_data_at - put.connected_at).count();
  const double goodput = static_cast<double>(put.to_send.size()) / seconds;
  std::printf("bulk upload, the system to nginx through TUN, %s\n",
              fast ? "--fast-line (the line takes no time)" : "9600 baud 8N1");
  std::printf("  bytes sent:          %zu (body %zu)\n", put.to_send.size(), file.size());
  std::printf("  seconds:             %.2f\n", seconds);
  std::printf("  goodput:             %.1f bytes/s\n", goodput);
  if (!fast) {
    std::printf("  the line's bound:    %.1f bytes/s (two segments in flight%s)\n", bench_bound,
                bench_bound == BENCH_GOODPUT_BOUND ? "" : ", compressed headers");
    std::printf("  ratio to the bound:  %.3f\n", goodput / bench_bound);
    std::printf("  frames compressed:   %s\n", slip_compressing() ? "yes, both ways" : "no");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bound") {
    std::printf("%.1f bytes/s: %d segments in flight, %.0f data bytes in a %.0f-byte frame (%.0f of IP and TCP headers, "
                "%.0f SLIP ends), %.0f bytes a second at %.0f baud 8N1\n",
                BENCH_GOODPUT_BOUND, BENCH_SEGMENTS_IN_FLIGHT, BENCH_SEGMENT_DATA, BENCH_SEGMENT_FRAME,
                BENCH_IP_TCP_HEADERS, BENCH_SLIP_FRAME_ENDS, BENCH_LINE_BYTES_PER_SECOND, BENCH_LINE_BAUD);
    return 0;
  }
  bool fast = false, upload = false, cslip = false;
  int size_arg = 1;
  for (; size_arg < argc; ++size_arg) {
    const std::string option = argv[size_arg];
    if (option == "--fast-line")
      fast = true;
    else if (option == "--upload")
      upload = true;
    else if (option == "--cslip")
      cslip = true;
    else
      break;
  }
  const std::size_t most = fast ? BENCH_FAST_MAX_BYTES : BENCH_MAX_BYTES;
  const std::size_t size = argc > size_arg ? std::clamp<std::size_t>(std::strtoul(argv[size_arg], nullptr, 10), 1, most)
                                           : (fast ? BENCH_FAST_DEFAULT_BYTES : BENCH_DEFAULT_BYTES);
  std::string why;
  if (!e2e_enter_namespace(&why)) {
    std::fprintf(stderr, "bench_bulk_transfer: %s\n", why.c_str());
    return 2;
  }
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, fast ? PC_SERIAL_FULL_SPEED : PC_SERIAL_PACED);
  if (!system.running()) return 1;
  if (cslip) host_com1()->cslip = true;
  bench_bound = cslip ? BENCH_CSLIP_GOODPUT_BOUND : BENCH_GOODPUT_BOUND;
  E2eNginx nginx(E2E_KERNEL);
  if (!nginx.running()) {
    std::fprintf(stderr, "bench_bulk_transfer: nginx did not start:\n%s\n", nginx.error_log().c_str());
    return 1;
  }
  const Bytes file = bench_text(size);
  if (!e2e_write_file(nginx.root() + "/bulk.txt", file)) return 1;

  if (upload) return bench_upload(system, file, fast);

  const long resent_before = bench_resent_segments();
  E2eStream get;
  get.to_send = e2e_bytes("GET /bulk.txt HTTP/1.0\r\nHost: 10.0.9.1\r\n\r\n");
  if (!e2e_stream_connect(get, E2E_KERNEL, 80)) return 1;
  system.run_until([&] { return get.ended(); }, BENCH_SECONDS);
  const E2eHttpAnswer answer = e2e_http_split(get.received);
  if (!get.closed || answer.body != file) {
    std::fprintf(stderr, "bench_bulk_transfer: the transfer failed (%s; %s)\n", answer.status_line.c_str(),
                 e2e_difference(answer.body, file).c_str());
    return 1;
  }

  // From the connection's establishment to its last byte: the request, the
  // answer's header and its body.
  const double seconds = std::chrono::duration<double>(get.last_data_at - get.connected_at).count();
  const double goodput = static_cast<double>(get.received.size()) / seconds;
  const double segments = static_cast<double>(get.received.size()) / BENCH_SEGMENT_DATA;
  std::printf("bulk transfer, nginx to the system through TUN, %s\n",
              fast ? "--fast-line (the line takes no time)" : "9600 baud 8N1");
  std::printf("  bytes received:      %zu (body %zu, HTTP header %zu)\n", get.received.size(), answer.body.size(),
              get.received.size() - answer.body.size());
  std::printf("  seconds:             %.2f\n", seconds);
  std::printf("  goodput:             %.1f bytes/s\n", goodput);
  if (fast) {
    std::printf("  a segment's round:   %.1f us\n", 1e6 * seconds / segments);
    return 0;
  }
  std::printf("  the line's bound:    %.1f bytes/s (two segments in flight%s)\n", bench_bound,
              bench_bound == BENCH_GOODPUT_BOUND ? "" : ", compressed headers");
  std::printf("  ratio to the bound:  %.3f\n", goodput / bench_bound);
  std::printf("  frames compressed:   %s\n", slip_compressing() ? "yes, both ways" : "no");
  // Nothing is lost on the way: every segment Linux sends again is one its
  // time-out sent too early, and it takes a frame's time on the line.
  const long resent_after = bench_resent_segments();
  if (resent_before >= 0 && resent_after >= 0)
    std::printf("  Linux resent:        %ld segments\n", resent_after - resent_before);
  return 0;
}
