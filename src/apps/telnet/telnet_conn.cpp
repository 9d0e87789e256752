// The telnet client's network handler: the stack's reports on the connection,
// received text, and the answer that says what to send or whether to close.
#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"
#include "net/net.h"

namespace {

constexpr std::uint8_t TELNET_ENDS = NET_F_CLOSE | NET_F_ABORT | NET_F_TIMEDOUT;

// Received bytes, in place in the packet buffer: the telnet commands are taken
// out, and the text is shown as a plain terminal would. A NUL is skipped, not
// taken as the end: telnet servers send it after a carriage return.
void telnet_receive(TelnetState* state) {
  char* bytes = reinterpret_cast<char*>(net_appdata);
  const std::uint16_t length = telnet_options_filter(bytes, net_len);
  telnet_screen_bytes(bytes, length);
  telnet_send_next(state);  // answers to the requests just read
  gui_window_redraw(&telnet_window);
}

// The connection is over: its end is shown, and what was queued for it
// dies with it.
void telnet_ended(TelnetState* state, std::uint8_t flags) {
  state->conn = nullptr;
  state->phase = TELNET_IDLE;
  state->request = 0;
  telnet_screen_finish();
  if (flags & NET_F_CLOSE) telnet_show_status("Connection closed");
  if (flags & NET_F_ABORT) telnet_show_status("Connection reset by peer");
  if (flags & NET_F_TIMEDOUT) telnet_show_status("Connection timed out");
  if (telnet_send_drop(state)) telnet_show_status("Line not sent");
}

}  // namespace

void telnet_net_handler(void* raw_state) {
  auto* state = static_cast<TelnetState*>(raw_state);
  const std::uint8_t flags = net_flags;
  if (net_conn != state->conn) {
    // A connection the window gave up (Disconnect while it was being opened)
    // ends now; one whose end was shown already (the stack may report a
    // close twice) is left to finish.
    if ((flags & TELNET_ENDS) == 0) net_flags = NET_F_ABORT;
    return;
  }
  if (flags & NET_F_CONNECTED) {
    state->request = 0;
    state->phase = TELNET_OPEN;
    telnet_screen_reset();
    telnet_send_connected(state);
    telnet_show_status("Connected");
    telnet_offer_data(state);
    return;
  }

  // What the peer acknowledged and sent is taken in first: a close carried out
  // in this call must not drop text already acknowledged.
  if (flags & NET_F_ACKED) telnet_on_acked(state);
  if (flags & NET_F_NEWDATA) telnet_receive(state);
  if (flags & TELNET_ENDS) {
    telnet_ended(state, flags);
    return;
  }

  if (state->request & TELNET_REQ_ABORT) {
    net_flags = NET_F_ABORT;
    return;
  }
  // A close waits until nothing of ours is in flight: the FIN would take the
  // place of the segment, and its retransmissions would never be offered.
  if ((state->request & TELNET_REQ_CLOSE) && net_conn->unacked == 0) {
    net_flags = NET_F_CLOSE;
    return;
  }
  if (flags & (NET_F_REXMIT | NET_F_NEWDATA | NET_F_ACKED | NET_F_POLL)) telnet_offer_data(state);
}
