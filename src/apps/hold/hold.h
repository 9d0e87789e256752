// A held reading of one TCP connection, for any program that reads a long
// answer a screen at a time: the status line, the head, then the body handed
// on as it arrives; when the reader has a screen full it pauses, the stack
// announces a closed receive window so the peer is held back, and what had
// already been allowed in is kept here. Going on hands the kept bytes to the
// reader and opens the window again. Whether the connection survived the
// pause decides how the rest comes: on the same connection, from the end the
// peer gave, or asked for again by the reader's own protocol.
//
// The reading's whole state is one ReadPhase, moved only by read_next. The
// module knows the stack's application interface and nothing of any
// protocol above it.
#pragma once
#include <cstdint>

#include "net/net.h"

// The segment in hand and what the peer may still send into the window it
// was given before the window closed.
constexpr std::uint16_t HOLD_SIZE = NET_MSS + NET_RCV_WINDOW;

enum class ReadPhase : std::uint8_t {
  Idle,        // nothing read yet on this record
  Status,      // the answer's first line
  Headers,     // the lines after it, up to an empty one
  Body,        // body bytes go to the reader as they come
  Held,        // the reader paused: arrivals kept, the window closed
  HeldClosed,  // held, and the peer closed after what is kept
  HeldLost,    // held, and the connection went (reset, timed out, or more came than fits)
  Resumed,     // the body again after a pause on this connection: a close before its end is the peer giving up
  Closing,     // the body completed from kept bytes: the connection is closed at its next report
  Done,        // complete, cut short, stopped or refused
};

enum class ReadEvent : std::uint8_t {
  Open,        // a new connection: its answer starts
  StatusRead,  // the first line was good
  HeadRead,    // the head is over: the body follows
  Pause,       // the reader has a screen full
  PeerClosed,  // the peer's FIN while held
  Lost,        // the connection went
  Resume,      // the reader goes on (Down)
  CloseLater,  // ended with the connection still open: it closes at its next report
  End,         // the reading is over
};

// The one place where the phase moves: the phase `at` goes to after `event`.
// A move that does not apply to `at` leaves it as it is.
ReadPhase read_next(ReadPhase at, ReadEvent event);

// Body bytes reach the reader in these phases (while held, only the kept ones).
bool read_in_body(ReadPhase at);
bool read_held(ReadPhase at);

// What a reader's feed does with bytes handed to it.
constexpr std::uint8_t READ_ABORT = 0;   // the reading ends: the connection is aborted
constexpr std::uint8_t READ_MORE = 1;    // all taken, more is expected
constexpr std::uint8_t READ_DONE = 2;    // the answer is complete: the connection is closed with a FIN
constexpr std::uint8_t READ_PAUSED = 3;  // the bytes from `*used` on were not taken

// A reader's feed: takes `count` bytes (it may change them in place).
using ReadFeed = std::uint8_t (*)(std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used);

struct HeldRead {
  ReadPhase phase;
  std::uint16_t len;  // bytes kept
  bool feeding;       // hold_resume is handing the kept bytes on: a resume from the reader waits
  std::uint8_t kept[HOLD_SIZE];
};

// What hold_resume leaves the reader to do.
constexpr std::uint8_t HOLD_RESUME_NONE = 0;    // nothing was held
constexpr std::uint8_t HOLD_RESUME_GOING = 1;   // the reading goes on (or ended) by itself
constexpr std::uint8_t HOLD_RESUME_CLOSED = 2;  // all kept is read and the peer had closed after it: the reader judges that close
constexpr std::uint8_t HOLD_RESUME_LOST = 3;    // the connection went: the rest is to be asked for again

// From inside the connection's report (net_conn, net_appdata, net_len): the
// reader paused at `at` of the bytes of this report; they and all after them
// are kept. `*conn` is the reading's connection, null once it is gone.
void hold_pause(HeldRead* r, NetConn** conn, std::uint16_t at, std::uint8_t flags);
// A report of the reading's connection while held: data kept, a close noted.
void hold_report(HeldRead* r, NetConn** conn, std::uint8_t flags);
// The reader goes on: the kept bytes are fed to `feed`, the window opened
// again. A reader that pauses again keeps the rest held.
std::uint8_t hold_resume(HeldRead* r, NetConn** conn, ReadFeed feed);
