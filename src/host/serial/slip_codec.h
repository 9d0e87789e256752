// SLIP framing on the host's side of the line (RFC 1055), for the endpoints
// that hand IP packets to someone who knows nothing of serial lines: the
// frames the PC sends become packets, and packets become frames for the PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "net/link/slip.h"  // the framing bytes: the system's and the host's ends of a line agree on them

constexpr std::size_t HOST_SLIP_MTU = 1006;  // the usual SLIP MTU: the largest packet taken or given

struct HostSlipDecoder {
  std::uint8_t frame[HOST_SLIP_MTU];
  std::size_t length;  // bytes of the frame so far
  bool escaped;        // the last byte was ESC
  bool overlong;       // the frame outgrew HOST_SLIP_MTU: it is dropped at its END
  bool delivered;      // the frame was handed out at the last call; the next byte starts anew
};

// Takes one byte from the line. True when the byte ended a frame that holds a
// packet: decoder.frame, decoder.length bytes, valid until the next call.
// Empty and overlong frames end quietly. An ESC followed by anything but
// ESC_END or ESC_ESC leaves that byte as it is, as RFC 1055 does.
bool host_slip_take(HostSlipDecoder& decoder, std::uint8_t byte);

// Appends the frame of `packet` to `out`: END, the escaped bytes, END.
void host_slip_encode(const std::uint8_t* packet, std::size_t length, std::deque<std::uint8_t>& out);
