// The TCP/IP stack's shared state and the interface programs use. The stack has
// one packet buffer: a datagram is received into it, processed, and the answer
// is built in the same buffer and sent before the next datagram is read.
#pragma once
#include <bit>
#include <cstdint>

#include "capacities.h"
#include "kernel/kernel.h"

constexpr std::uint8_t NET_CONNS = OPT_NET_CONNS;
constexpr std::uint8_t NET_UDP_CONNS = OPT_NET_UDP_CONNS;
constexpr std::uint8_t NET_LISTEN_PORTS = OPT_NET_LISTEN_PORTS;
constexpr std::uint16_t NET_BUF_SIZE = OPT_NET_BUF_SIZE;
// The room in front of the IP header for the link's own header (0 over SLIP;
// 14 for an Ethernet card): every IP, TCP and UDP offset in net_buf counts from it.
constexpr std::uint16_t NET_LINK_HEADER = 0;
constexpr std::uint16_t NET_MTU = NET_BUF_SIZE - NET_LINK_HEADER;  // the largest datagram taken or sent
constexpr std::uint16_t NET_APPDATA_OFFSET = NET_LINK_HEADER + 40;  // TCP data; the application-data area runs to the end
constexpr std::uint16_t NET_UDP_DATA_OFFSET = NET_LINK_HEADER + 28;
// 536: a 576-byte datagram, the size every host takes, filling the packet buffer.
constexpr std::uint16_t NET_MSS = 536;
static_assert(NET_APPDATA_OFFSET + NET_MSS <= NET_BUF_SIZE, "a segment of the MSS fills the packet buffer at most");

// Local ports: net_init starts the allocator at a port from NET_PORT_START to
// NET_PORT_LIMIT - 1 drawn from the time of day (so that a restarted PC does
// not reuse the ports of its last run); at NET_PORT_LIMIT it starts again from
// NET_PORT_WRAP.
constexpr std::uint16_t NET_PORT_START = 1024;
constexpr std::uint16_t NET_PORT_LIMIT = 32000;
constexpr std::uint16_t NET_PORT_WRAP = 4096;

// Callback flags: stack to program, and (close, abort) program to stack.
constexpr std::uint8_t NET_F_ACKED = 0x01;
constexpr std::uint8_t NET_F_NEWDATA = 0x02;
constexpr std::uint8_t NET_F_REXMIT = 0x04;  // offer again what was offered last, from the same start
constexpr std::uint8_t NET_F_POLL = 0x08;
constexpr std::uint8_t NET_F_CLOSE = 0x10;
constexpr std::uint8_t NET_F_ABORT = 0x20;
constexpr std::uint8_t NET_F_CONNECTED = 0x40;
constexpr std::uint8_t NET_F_TIMEDOUT = 0x80;

// TCP states, with the names of the TCP standard.
constexpr std::uint8_t NET_CLOSED = 0;
constexpr std::uint8_t NET_SYN_RCVD = 1;
constexpr std::uint8_t NET_SYN_SENT = 2;
constexpr std::uint8_t NET_ESTABLISHED = 3;
constexpr std::uint8_t NET_FIN_WAIT_1 = 4;
constexpr std::uint8_t NET_FIN_WAIT_2 = 5;
constexpr std::uint8_t NET_CLOSING = 6;
constexpr std::uint8_t NET_TIME_WAIT = 7;
constexpr std::uint8_t NET_LAST_ACK = 8;

// NetConn.pending: a close the owner asked for while its segment was in flight
// (the FIN follows the acknowledgement), and an offer held back because the
// peer's window was closed (the window is probed until it opens). The rest is
// work for the stack's next pass (net_idle), where net_buf is free: the first
// SYN of an active open, a segment whose acknowledgement went ahead on its
// own or may follow the one just sent, the window update after a release,
// and the delivery of a kept segment once the hole before it is filled.
// HELD: the owner holds the receive window closed.
constexpr std::uint8_t NET_PENDING_CLOSE = 0x01;
constexpr std::uint8_t NET_PENDING_PROBE = 0x02;
constexpr std::uint8_t NET_PENDING_HELD = 0x04;
constexpr std::uint8_t NET_PENDING_UPDATE = 0x08;
constexpr std::uint8_t NET_PENDING_SYN = 0x10;
constexpr std::uint8_t NET_PENDING_DATA = 0x20;
constexpr std::uint8_t NET_PENDING_KEPT = 0x40;  // the kept out-of-order segment now follows rcv_next

// net_process modes.
constexpr std::uint8_t NET_MODE_INPUT = 1;
constexpr std::uint8_t NET_MODE_TIMER = 2;
constexpr std::uint8_t NET_MODE_UDP_TIMER = 3;
constexpr std::uint8_t NET_MODE_PASS = 4;

// An owner's handler: called with the owner's state for the connection; it
// reads and answers through the callback variables below.
using NetHandler = void (*)(void* state);

struct NetConn {
  std::uint8_t remote_addr[4];  // network order
  std::uint16_t local_port;     // network byte order
  std::uint16_t remote_port;    // network byte order
  std::uint8_t rcv_next[4];     // big-endian
  std::uint8_t snd_next[4];     // big-endian
  std::uint16_t unacked;        // length of the segment in flight; 1 for SYN or FIN
  std::uint16_t mss;            // the largest segment we send
  std::uint8_t rcv_edge[4];     // big-endian: the right edge of the receive window we last announced
  std::uint8_t tcp_state;
  std::uint8_t timer;  // retransmission countdown; ticks spent in TIME_WAIT and FIN_WAIT_2
  std::uint8_t retries;
  std::uint16_t snd_window;      // the peer's window, from its latest acknowledgement
  std::uint16_t snd_window_max;  // the largest window the peer has announced
  std::uint8_t pending;      // NET_PENDING_ bits: what waits for the segment in flight or the window
  bool sack;                 // both ends announced selective acknowledgements in their SYNs
  // The owner (net_own_conn): the process reports are made for, the handler
  // called and the state handed to it.
  ProcessId owner;
  NetHandler owner_handler;
  void* owner_state;
};

// A port listened on, the process that listens and the handler a connection
// on it is reported to: one table for the stack, which answers SYNs for the
// port, and for the owner of each connection opened on it.
struct NetListen {
  std::uint16_t port;  // network byte order; 0: the slot is free
  ProcessId owner;
  NetHandler handler;
};

struct UdpConn {
  std::uint8_t remote_addr[4];
  std::uint16_t local_port;   // network byte order; 0: the record is free
  std::uint16_t remote_port;  // network byte order; 0 accepts any port
};

// Callback variables, meaningful while the stack processes a connection.
extern NetConn* net_conn;
extern UdpConn* net_udp_conn;
extern std::uint8_t net_flags;
extern std::uint8_t* net_appdata;
extern std::uint16_t net_len;
extern std::uint16_t net_send_len;
// With NET_F_ACKED: how many bytes of the owner's offer the peer has now
// acknowledged. The stack may send an offer in parts (a peer window smaller
// than the offer); the owner then offers the rest, from its start plus
// net_ack_len, in the same callback.
extern std::uint16_t net_ack_len;
// Set by the stack before it calls the owner: how many bytes of the owner's
// offer are in flight and need not be offered again (0 after a time-out, when
// the oldest of them must go again). The owner offers from its oldest
// unacknowledged byte, or from up to net_in_flight bytes past it, and then
// sets net_offer_from to where its offer starts (the stack sets it to 0
// before every call). An owner that writes its bytes into net_buf, which
// holds one segment, thus fills a second segment while the first is in flight.
extern std::uint16_t net_in_flight;
extern std::uint16_t net_offer_from;

extern std::uint8_t net_buf[NET_BUF_SIZE];
extern NetConn net_conns[NET_CONNS];
extern UdpConn net_udp_conns[NET_UDP_CONNS];
extern NetListen net_listen_ports[NET_LISTEN_PORTS];
extern std::uint8_t net_hostaddr[4];
extern std::uint16_t net_next_port;
extern std::uint8_t net_iss[4];  // moves on by one per record tick; part of every initial sequence number
extern std::uint16_t net_ip_id;

void net_init();
// Ports are given in host byte order.
NetConn* net_connect(const std::uint8_t* remote_addr, std::uint16_t remote_port);
UdpConn* net_udp_new(const std::uint8_t* remote_addr, std::uint16_t remote_port);

// Owners. Every TCP record has one owner, and the stack reports on the record
// to it alone: it sets kern_current to the owner's process (whatever the
// handler then asks of the kernel, timers, events, windows, it asks for that
// process) and calls the owner's handler with the owner's state, unchanged.
// A record without a handler, or whose process was never started, is
// reported to nobody. The owner need not be the program at the end: a layer
// (a TLS layer under HTTP) owns the record with its own handler and state,
// keeps its program's handler and state in that state, and calls the program
// from its handler as the stack would; the process is the program's.
//
// Makes `conn` the current process's, reported to `handler` with `state`.
// A program calls it right after net_connect, before the stack can report,
// and a listener when it hears of its new connection, to give it a state.
void net_own_conn(NetConn* conn, NetHandler handler, void* state);
// Listens on `port` for the current process: a connection a remote host opens
// on it is the process's, reported to `handler` with no state until the
// handler claims it. Duplicates are kept (the first registered wins); a port
// past the table's size is not listened on.
void net_listen(std::uint16_t port, NetHandler handler);
// The listener of `port` (network byte order); null when nobody listens.
const NetListen* net_listener(std::uint16_t port);

// Receive flow control for a reader that cannot take more for now. net_hold
// closes the window the stack advertises on `c`; data the peer was already
// allowed to send (at most NET_RCV_WINDOW bytes past what was delivered)
// still arrives and is delivered, so a holder keeps room for that much.
// net_release opens the window again; the window update leaves at the stack's
// next pass, not from inside the caller.
constexpr std::uint16_t NET_RCV_WINDOW = 2 * NET_MSS;
void net_hold(NetConn* c);
void net_release(NetConn* c);
// Processes the datagram of net_len bytes in net_buf (NET_MODE_INPUT), the
// periodic work of net_conn (NET_MODE_TIMER), the poll of net_udp_conn
// (NET_MODE_UDP_TIMER) or the work net_conn left for the stack's next pass
// (NET_MODE_PASS); leaves in net_len the length of the datagram to send.
void net_process(std::uint8_t mode);

// A 16-bit value in network byte order, as the records keep ports; the
// conversion is its own inverse.
constexpr std::uint16_t net_htons(std::uint16_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}
