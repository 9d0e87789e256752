// What the client sends: the typed line and the answers to the peer's option
// requests, each in a buffer of its own, so that one may follow the other in
// flight. The bytes in flight stay where they are until the peer acknowledges
// them, so that a retransmission offers them again unchanged.
#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"
#include "kernel/cp437.h"
#include "net/net.h"

TelnetState telnet_state;

namespace {

// The line with its line end (0x0D 0x0A) as it goes out, in UTF-8: every
// character may take CS_UTF8_MAX bytes. A copy, so that the entry can be
// edited, or Send pressed again, while the line is in flight.
constexpr std::uint8_t TELNET_OUT_LINE_SIZE = (TELNET_LINE_SIZE - 1) * CS_UTF8_MAX + 2;
std::uint8_t telnet_out_line[TELNET_OUT_LINE_SIZE];
std::uint16_t telnet_out_line_len;
char telnet_sent_entry[TELNET_LINE_SIZE];  // the entry's text when the line was queued
bool telnet_line_queued;                   // waiting or in flight, not yet acknowledged

// Answers to option requests as they go out; refilled only when nothing is
// in flight from it.
constexpr std::uint16_t TELNET_OUT_ANSWERS_SIZE = 48;
std::uint8_t telnet_out_answers[TELNET_OUT_ANSWERS_SIZE];

enum TelnetPending : std::uint8_t { TELNET_PENDING_NONE, TELNET_PENDING_LINE, TELNET_PENDING_ANSWERS };
TelnetPending telnet_pending_kind;  // what `pending` is
TelnetPending telnet_next_kind;     // what `next` is

// The entry still shows the text that was queued.
bool telnet_entry_unchanged() {
  for (std::uint8_t i = 0; i < TELNET_LINE_SIZE; ++i) {
    if (telnet_line[i] != telnet_sent_entry[i]) return false;
    if (telnet_line[i] == '\0') return true;
  }
  return true;
}

// The line has been acknowledged: it is echoed into the text area as it was
// typed and, unless the user has typed something else since, the entry is emptied.
void telnet_on_sent() {
  telnet_print(telnet_sent_entry);
  telnet_put(TELNET_CR);
  telnet_put(TELNET_LF);
  if (telnet_entry_unchanged()) {
    for (char& c : telnet_line) c = '\0';
    telnet_line_entry.xpos = 0;  // the next typed character lands at the start
  }
  gui_window_redraw(&telnet_window);
}

}  // namespace

void telnet_send_reset() {
  telnet_state = TelnetState{};
  for (std::uint8_t& b : telnet_out_line) b = 0;
  telnet_out_line_len = 0;
  for (char& c : telnet_sent_entry) c = '\0';
  telnet_line_queued = false;
  for (std::uint8_t& b : telnet_out_answers) b = 0;
  telnet_pending_kind = TELNET_PENDING_NONE;
  telnet_next_kind = TELNET_PENDING_NONE;
}

std::uint8_t telnet_queue_send(TelnetState* state, std::uint8_t* bytes, std::uint16_t length) {
  if (state->pending == nullptr) {
    state->pending = bytes;
    state->pending_len = length;
    return 0;
  }
  if (state->next != nullptr) return 1;
  state->next = bytes;
  state->next_len = length;
  return 0;
}

std::uint8_t telnet_request_close(TelnetState* state) {
  state->request = TELNET_REQ_CLOSE;
  return state->pending != nullptr;
}

std::uint8_t telnet_request_abort(TelnetState* state) {
  state->request = TELNET_REQ_ABORT;
  return state->pending != nullptr;
}

void telnet_offer_data(TelnetState* state) {
  net_send_len = 0;
  // With nothing pending, net_appdata is left where the stack put it: it is
  // read only for bytes in flight, and there are none of ours.
  if (state->pending == nullptr) return;
  const std::uint16_t mss = net_conn->mss;
  if (state->next != nullptr && net_in_flight >= state->pending_len) {
    // All of the pending item is in flight: the next one follows it.
    net_appdata = state->next;
    net_offer_from = state->pending_len;
    net_send_len = state->next_len < mss ? state->next_len : mss;
    return;
  }
  net_appdata = state->pending;
  net_send_len = state->pending_len < mss ? state->pending_len : mss;
}

void telnet_on_acked(TelnetState* state) {
  std::uint16_t acked = net_ack_len;
  while (state->pending != nullptr && acked != 0) {
    // A small window at the peer lets only a part of an item go at a time.
    const std::uint16_t n = acked < state->pending_len ? acked : state->pending_len;
    state->pending += n;
    state->pending_len = static_cast<std::uint16_t>(state->pending_len - n);
    acked = static_cast<std::uint16_t>(acked - n);
    if (state->pending_len != 0) break;
    const TelnetPending done = telnet_pending_kind;
    state->pending = state->next;
    state->pending_len = state->next_len;
    state->next = nullptr;
    state->next_len = 0;
    telnet_pending_kind = state->pending != nullptr ? telnet_next_kind : TELNET_PENDING_NONE;
    telnet_next_kind = TELNET_PENDING_NONE;
    if (done == TELNET_PENDING_LINE) {
      telnet_line_queued = false;
      telnet_on_sent();
    }
  }
  telnet_send_next(state);
}

std::uint8_t telnet_send_line() {
  if (telnet_line_queued) return 1;
  for (std::uint8_t i = 0; i < TELNET_LINE_SIZE; ++i) telnet_sent_entry[i] = telnet_line[i];
  // The screen's characters from 0x7F up go out as UTF-8, what hosts read
  // today. The entry keeps byte 30 as its terminator, so the text is at most
  // 30 characters and the line end fits behind it.
  std::uint16_t n = 0;
  for (std::uint8_t i = 0; i < TELNET_LINE_SIZE - 1 && telnet_line[i] != '\0'; ++i) {
    const auto c = static_cast<std::uint8_t>(telnet_line[i]);
    if (c < 0x7F)
      telnet_out_line[n++] = c;
    else
      n = static_cast<std::uint16_t>(n + cs_utf8(cs_cp437_unicode(c), telnet_out_line + n));
  }
  telnet_out_line[n] = 0x0D;
  telnet_out_line[n + 1] = 0x0A;
  telnet_out_line_len = static_cast<std::uint16_t>(n + 2);
  telnet_line_queued = true;
  telnet_send_next(&telnet_state);
  return 0;
}

void telnet_send_next(TelnetState* state) {
  if (state->next != nullptr) return;
  // A line waits only behind answers already queued; answers owed meanwhile
  // wait for it. Each kind has its buffer, so it is queued once at a time.
  if (telnet_line_queued && telnet_pending_kind != TELNET_PENDING_LINE) {
    const bool first = state->pending == nullptr;
    telnet_queue_send(state, telnet_out_line, telnet_out_line_len);
    (first ? telnet_pending_kind : telnet_next_kind) = TELNET_PENDING_LINE;
    return;
  }
  if (telnet_pending_kind == TELNET_PENDING_ANSWERS) return;  // its buffer is in flight
  const std::uint16_t n = telnet_options_take(telnet_out_answers, TELNET_OUT_ANSWERS_SIZE);
  if (n == 0) return;
  const bool first = state->pending == nullptr;
  telnet_queue_send(state, telnet_out_answers, n);
  (first ? telnet_pending_kind : telnet_next_kind) = TELNET_PENDING_ANSWERS;
}

bool telnet_send_drop(TelnetState* state) {
  const bool line_lost = telnet_line_queued;
  telnet_line_queued = false;
  telnet_pending_kind = TELNET_PENDING_NONE;
  telnet_next_kind = TELNET_PENDING_NONE;
  state->pending = nullptr;
  state->pending_len = 0;
  state->next = nullptr;
  state->next_len = 0;
  telnet_options_reset();
  return line_lost;
}

void telnet_send_connected(TelnetState* state) {
  telnet_options_reset();
  if (telnet_next_kind == TELNET_PENDING_ANSWERS) {
    state->next = nullptr;
    state->next_len = 0;
    telnet_next_kind = TELNET_PENDING_NONE;
  }
  if (telnet_pending_kind == TELNET_PENDING_ANSWERS) {
    state->pending = state->next;
    state->pending_len = state->next_len;
    state->next = nullptr;
    state->next_len = 0;
    telnet_pending_kind = telnet_next_kind;
    telnet_next_kind = TELNET_PENDING_NONE;
  }
  telnet_send_next(state);  // a line that waited goes out now
}
