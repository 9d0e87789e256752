// The held reading's moves and the bytes it keeps.
#include "apps/hold/hold.h"

ReadPhase read_next(ReadPhase at, ReadEvent event) {
  switch (event) {
    case ReadEvent::Open:
      return ReadPhase::Status;
    case ReadEvent::StatusRead:
      return at == ReadPhase::Status ? ReadPhase::Headers : at;
    case ReadEvent::HeadRead:
      return at == ReadPhase::Headers ? ReadPhase::Body : at;
    case ReadEvent::Pause:
      return at == ReadPhase::Body || at == ReadPhase::Resumed ? ReadPhase::Held : at;
    case ReadEvent::PeerClosed:
      return at == ReadPhase::Held ? ReadPhase::HeldClosed : at;
    case ReadEvent::Lost:
      return read_held(at) ? ReadPhase::HeldLost : ReadPhase::Done;
    case ReadEvent::Resume:
      return read_held(at) ? ReadPhase::Resumed : at;
    case ReadEvent::CloseLater:
      return ReadPhase::Closing;
    case ReadEvent::End:
      return ReadPhase::Done;
  }
  return at;
}

bool read_held(ReadPhase at) {
  return at == ReadPhase::Held || at == ReadPhase::HeldClosed || at == ReadPhase::HeldLost;
}

bool read_in_body(ReadPhase at) { return at == ReadPhase::Body || at == ReadPhase::Resumed || read_held(at); }

namespace {

// The connection ends here: aborted unless it is already another's.
void hold_drop(NetConn** conn) {
  if (*conn == net_conn) *conn = nullptr;
  net_flags = NET_F_ABORT;
}

// `count` more bytes are kept; the window stays closed.
void hold_keep(HeldRead* r, NetConn** conn, const std::uint8_t* from, std::uint16_t count) {
  if (r->len + count > HOLD_SIZE) {
    // More than the window allowed (a stack that does not hold it): the
    // connection goes, what is kept stays good, the rest is asked for again.
    r->phase = read_next(r->phase, ReadEvent::Lost);
    hold_drop(conn);
    return;
  }
  for (std::uint16_t i = 0; i < count; ++i) r->kept[r->len + i] = from[i];
  r->len = static_cast<std::uint16_t>(r->len + count);
}

}  // namespace

void hold_pause(HeldRead* r, NetConn** conn, std::uint16_t at, std::uint8_t flags) {
  r->phase = read_next(r->phase, ReadEvent::Pause);
  r->len = 0;
  hold_keep(r, conn, net_appdata + at, static_cast<std::uint16_t>(net_len - at));
  if (r->phase != ReadPhase::Held) return;
  if (flags & NET_F_CLOSE) {
    r->phase = read_next(r->phase, ReadEvent::PeerClosed);
    *conn = nullptr;
    net_flags = 0;  // the stack answers the close with its FIN
    return;
  }
  net_hold(net_conn);
}

void hold_report(HeldRead* r, NetConn** conn, std::uint8_t flags) {
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) {
    r->phase = read_next(r->phase, ReadEvent::Lost);
    *conn = nullptr;
    return;
  }
  if (flags & NET_F_NEWDATA) hold_keep(r, conn, net_appdata, net_len);
  if ((flags & NET_F_CLOSE) && *conn == net_conn) {
    r->phase = read_next(r->phase, ReadEvent::PeerClosed);
    *conn = nullptr;
  }
}

std::uint8_t hold_resume(HeldRead* r, NetConn** conn, ReadFeed feed) {
  // The reader may ask to resume from inside its feed: the bytes are being
  // handed on already, and would go twice.
  if (!read_held(r->phase) || r->feeding) return HOLD_RESUME_NONE;
  const ReadPhase held = r->phase;
  // Fed while still held: a reader that pauses again leaves the hold as it was.
  const std::uint16_t len = r->len;
  std::uint16_t used = len;
  r->feeding = true;
  const std::uint8_t result = feed(r->kept, len, &used);
  r->feeding = false;
  if (result == READ_PAUSED) {
    // Still more than a screen: what is left waits at the buffer's start.
    const auto left = static_cast<std::uint16_t>(len - used);
    for (std::uint16_t i = 0; i < left; ++i) r->kept[i] = r->kept[used + i];
    r->len = left;
    return HOLD_RESUME_GOING;
  }
  r->len = 0;
  if (result != READ_MORE) {
    // Complete, or ended: an open connection is closed or aborted at its next report.
    r->phase = read_next(r->phase, ReadEvent::End);
    if (*conn != nullptr) {
      if (result == READ_DONE) r->phase = read_next(r->phase, ReadEvent::CloseLater);
      net_release(*conn);
    }
    if (r->phase != ReadPhase::Closing) *conn = nullptr;
    return HOLD_RESUME_GOING;
  }
  r->phase = read_next(r->phase, ReadEvent::Resume);
  if (held == ReadPhase::Held && *conn != nullptr) {
    net_release(*conn);
    return HOLD_RESUME_GOING;
  }
  return held == ReadPhase::HeldClosed ? HOLD_RESUME_CLOSED : HOLD_RESUME_LOST;
}
