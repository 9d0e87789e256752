// The telnet client: a line-oriented terminal window for one TCP connection.
// The user types a host and a port, connects, and sends one line at a time;
// what the peer sends is shown in a ten-row text area. The client answers a
// telnet server's option requests with refusals and never asks for options
// itself, so raw connections to other ports see only the typed lines.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"

struct NetConn;

constexpr std::uint8_t TELNET_REQ_CLOSE = 0x01;
constexpr std::uint8_t TELNET_REQ_ABORT = 0x02;

// Where the window's connection stands.
enum TelnetPhase : std::uint8_t {
  TELNET_IDLE,        // nothing connected
  TELNET_RESOLVING,   // waiting for the resolver's answer for the host
  TELNET_CONNECTING,  // the connection is being opened
  TELNET_OPEN,        // connected
  TELNET_CLOSING,     // Disconnect pressed, the close under way
};

// The connection's state, handed to net_own_conn and passed back to
// telnet_net_handler on every callback. Two items may be in flight: `pending`
// moves on only when the peer acknowledges it, so a retransmission offers the
// same bytes again, and `next` follows it once all of it is in flight.
struct TelnetState {
  std::uint8_t request;      // TELNET_REQ_CLOSE or TELNET_REQ_ABORT for the next callback; 0 none
  std::uint8_t* pending;     // first byte not yet acknowledged; null when nothing is queued
  std::uint16_t pending_len; // bytes from `pending` still to be acknowledged
  std::uint8_t* next;        // the item queued behind `pending`; null when none
  std::uint16_t next_len;
  NetConn* conn;             // the connection the window speaks to; null when none. Reports
                             // on any other (one given up, or one whose end was shown) do nothing.
  TelnetPhase phase;
};

// The launcher's entry: starts the process the first time, then only brings
// the window to the front.
void telnet_start();
void telnet_event_handler(EventNumber event, EventData data);
void telnet_net_handler(void* state);

// 1 (busy, nothing changes) while two items are queued; else queues the bytes
// (not copied) behind what is pending and returns 0.
std::uint8_t telnet_queue_send(TelnetState* state, std::uint8_t* bytes, std::uint16_t length);
// Both return 1 while data is still pending, else 0.
std::uint8_t telnet_request_close(TelnetState* state);
std::uint8_t telnet_request_abort(TelnetState* state);
void telnet_offer_data(TelnetState* state);
void telnet_on_acked(TelnetState* state);
