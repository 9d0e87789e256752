#include "host/serial/slip_codec.h"

bool host_slip_take(HostSlipDecoder& decoder, std::uint8_t byte) {
  if (decoder.delivered) {
    decoder.delivered = false;
    decoder.length = 0;
  }
  if (byte == SLIP_END) {
    decoder.delivered = decoder.length > 0 && !decoder.overlong;
    if (!decoder.delivered) decoder.length = 0;
    decoder.escaped = false;
    decoder.overlong = false;
    return decoder.delivered;
  }
  if (byte == SLIP_ESC) {
    decoder.escaped = true;
    return false;
  }
  if (decoder.escaped) {
    decoder.escaped = false;
    if (byte == SLIP_ESC_END) byte = SLIP_END;
    else if (byte == SLIP_ESC_ESC) byte = SLIP_ESC;
  }
  if (decoder.length == HOST_SLIP_MTU) {
    decoder.overlong = true;
    return false;
  }
  decoder.frame[decoder.length++] = byte;
  return false;
}

void host_slip_encode(const std::uint8_t* packet, std::size_t length, std::deque<std::uint8_t>& out) {
  out.push_back(SLIP_END);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = packet[i];
    if (byte == SLIP_END) {
      out.push_back(SLIP_ESC);
      out.push_back(SLIP_ESC_END);
    } else if (byte == SLIP_ESC) {
      out.push_back(SLIP_ESC);
      out.push_back(SLIP_ESC_ESC);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back(SLIP_END);
}
