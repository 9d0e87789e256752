// One serial line's far end on this computer: the endpoint that the PC's
// cable is plugged into. Every kind keeps two queues, the bytes waiting for
// the PC and (for byte streams) the bytes waiting for the endpoint; packet
// kinds (TUN, user-mode networking) unpack the PC's SLIP frames instead.
//
// The endpoints never block: the host collects what they wait on (file
// descriptors and a time) into a HostWait, sleeps in poll, and then lets them
// move whatever became ready.
#pragma once
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/serial/endpoint.h"
#include "host/serial/slip_codec.h"
#include "net/link/cslip.h"
#include "pc/serial_line.h"

// Bytes queued each way; a byte stream stops reading while its queue is full.
constexpr std::size_t HOST_LINE_QUEUE = 16384;
// A packet endpoint keeps no more for the PC than a modem's buffer would: a
// few frames, and about two seconds of line time at 9600 baud 8N1 (960 bytes
// a second). What comes on top is dropped, so that a flood from the host's
// side never leaves the next packet waiting long. An empty queue takes any
// frame.
constexpr std::size_t HOST_LINE_PACKET_FRAMES = 4;
constexpr std::size_t HOST_LINE_PACKET_BYTES = 2 * 960;

struct HostWait {
  std::vector<pollfd> fds;
  bool has_deadline = false;
  std::uint64_t deadline_ns = 0;  // on the host clock
  bool failed = false;            // the poll itself failed (a signal): nothing is known to be ready
};

// Adds a descriptor; returns its index in wait.fds.
std::size_t host_wait_add(HostWait& wait, int fd, short events);
// Moves the deadline to `when` if that is earlier.
void host_wait_until(HostWait& wait, std::uint64_t when_ns);
// The events poll reported for wait.fds[index] (0 for an index out of range).
short host_wait_revents(const HostWait& wait, std::size_t index);

struct HostLine;

struct HostLineOps {
  // Adds what the endpoint waits on now.
  void (*wait_on)(HostLine& line, HostWait& wait, std::uint64_t now);
  // After the wait: moves whatever is ready, without blocking.
  void (*pump)(HostLine& line, const HostWait& wait, std::uint64_t now);
  // A packet the PC sent (packet kinds only; null for byte streams).
  void (*deliver)(HostLine& line, const std::uint8_t* packet, std::size_t length);
  void (*close)(HostLine& line);
};

struct HostLine {
  HostLine() = default;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;
  ~HostLine();  // closes the endpoint

  const HostLineOps* ops = nullptr;
  HostEndpoint target;
  std::deque<std::uint8_t> to_pc;    // bytes for the PC, oldest first
  std::deque<std::size_t> to_pc_frames;  // packet kinds: the length of each frame in to_pc
  std::size_t to_pc_frame_taken = 0;     // bytes of the first of them the line has taken
  std::deque<std::uint8_t> from_pc;  // byte streams: bytes for the endpoint's descriptor
  HostSlipDecoder decoder{};         // packet kinds: the frame coming from the PC
  int fd = -1;                       // the descriptor the bytes or packets go through; -1: nobody there
  int listen_fd = -1;                // listen: the socket that takes the next peer
  int held_fd = -1;                  // pty: the terminal side, held open so the line never hangs up
  bool socket = false;               // fd is a socket: written with send, never raising SIGPIPE
  std::size_t wait_index = 0;        // where this line's descriptors start in the last HostWait
  std::uint32_t device_settings = 0;  // device: the divisor and line control last applied
  void* user = nullptr;              // user-mode networking's state
  std::uint64_t packets_dropped = 0;  // packet kinds: no room towards the PC, or not IPv4
  // Packet kinds: TCP/IP header compression (CSLIP) towards the PC, on from
  // the start (--cslip) or from the PC's first compressed or
  // uncompressed-TCP frame; the PC's compressed headers are always restored.
  bool cslip = false;
  CslipCompressor vj_out{};
  CslipDecompressor vj_in{};
};

// Opens the endpoint `target` names. On failure returns null with a message in
// *error; `notice` receives what the user must be told (a path, a port), or
// stays empty.
std::unique_ptr<HostLine> host_line_open(const HostEndpoint& target, std::string* notice, std::string* error);
void host_line_close(HostLine& line);

// The cable's two ends for pc_serial_attach, with `line` as the context.
PcSerialEndpoint host_line_endpoint(HostLine& line);

// A packet for the PC, as one SLIP frame; dropped (false) when the queue has
// no room for it (HOST_LINE_PACKET_FRAMES, HOST_LINE_PACKET_BYTES).
bool host_line_queue_packet(HostLine& line, const std::uint8_t* packet, std::size_t length);

// Waits at most `timeout_ns` for the line (without the terminal), then pumps
// it: for tests and for the service hook (timeout 0).
void host_line_wait_and_pump(HostLine& line, std::uint64_t timeout_ns, std::uint64_t now);

// What happens on the line while the program runs (a peer went away, a new
// one came) is told to the user through `report`; until one is set, it is not.
void host_line_set_reporter(void (*report)(const std::string& text));
void host_line_report(const std::string& text);

// The kinds' openers, in their own files.
bool host_user_open(HostLine& line, std::string* notice, std::string* error);
bool host_tun_open(HostLine& line, std::string* notice, std::string* error);
bool host_pty_open(HostLine& line, std::string* notice, std::string* error);
bool host_device_open(HostLine& line, std::string* notice, std::string* error);
bool host_tcp_connect_open(HostLine& line, std::string* notice, std::string* error);
bool host_tcp_listen_open(HostLine& line, std::string* notice, std::string* error);

// Byte streams over line.fd, shared by pty, device and TCP: read what the PC
// has room for, write what it sent. `on_hangup` runs when the far end goes
// away (end of file or an error); it must close line.fd and set it to -1.
void host_stream_wait_on(HostLine& line, HostWait& wait);
void host_stream_pump(HostLine& line, const HostWait& wait, void (*on_hangup)(HostLine& line));
void host_stream_close(HostLine& line);
