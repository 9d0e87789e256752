// What a failed secure connection says: BearSSL's error codes sorted into
// the few things a reader can act on (check the clock, the address, or give
// up on the server), and their texts.
#include <bearssl.h>

#include "kernel/text.h"
#include "net/tls/tls.h"

namespace {

constexpr std::uint8_t TLS_ALERT_PROTOCOL_VERSION = 70;

bool tls_is_record_error(int error) {
  switch (error) {
    case BR_ERR_BAD_VERSION:
    case BR_ERR_BAD_LENGTH:
    case BR_ERR_TOO_LARGE:
    case BR_ERR_BAD_MAC:
    case BR_ERR_UNKNOWN_TYPE:
    case BR_ERR_BAD_CCS:
    case BR_ERR_BAD_ALERT:
    case BR_ERR_IO:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint8_t tls_failure_of(int error, bool not_yet_valid, bool handshake_done, std::uint8_t* alert) {
  *alert = 0;
  if (error >= BR_ERR_RECV_FATAL_ALERT && error < BR_ERR_RECV_FATAL_ALERT + 256) {
    const auto number = static_cast<std::uint8_t>(error - BR_ERR_RECV_FATAL_ALERT);
    if (handshake_done) return TLS_FAIL_BROKEN;
    if (number == TLS_ALERT_PROTOCOL_VERSION) return TLS_FAIL_NEWER_TLS;
    *alert = number;
    return TLS_FAIL_ALERT;
  }
  // An alert we sent carries the reason we found, which the engine keeps as
  // the error itself; a bare sent alert means the peer broke the protocol.
  if (error >= BR_ERR_SEND_FATAL_ALERT) return handshake_done ? TLS_FAIL_BROKEN : TLS_FAIL_HANDSHAKE;
  switch (error) {
    case BR_ERR_X509_EXPIRED: return not_yet_valid ? TLS_FAIL_NOT_YET_VALID : TLS_FAIL_EXPIRED;
    case BR_ERR_X509_BAD_SERVER_NAME: return TLS_FAIL_NAME;
    case BR_ERR_UNSUPPORTED_VERSION: return TLS_FAIL_NEWER_TLS;
    case BR_ERR_NO_RANDOM: return TLS_FAIL_NO_RANDOM;
    default: break;
  }
  if (error >= BR_ERR_X509_OK && error < BR_ERR_RECV_FATAL_ALERT) return TLS_FAIL_NOT_TRUSTED;
  if (handshake_done || tls_is_record_error(error)) return TLS_FAIL_BROKEN;
  return TLS_FAIL_HANDSHAKE;
}

void tls_failure_text(std::uint8_t failure, std::uint8_t alert, char* out, std::uint16_t size) {
  const char* text = "Secure connection broken";
  switch (failure) {
    case TLS_FAIL_NONE: text = ""; break;
    case TLS_FAIL_NOT_TRUSTED: text = "Certificate not trusted"; break;
    case TLS_FAIL_EXPIRED: text = "Certificate expired"; break;
    case TLS_FAIL_NOT_YET_VALID: text = "Certificate not yet valid (clock?)"; break;
    case TLS_FAIL_NAME: text = "Name does not match the certificate"; break;
    case TLS_FAIL_NEWER_TLS: text = "Server needs a newer TLS"; break;
    case TLS_FAIL_HANDSHAKE: text = "TLS handshake failed"; break;
    case TLS_FAIL_NO_RANDOM: text = "Too little randomness yet: type keys"; break;
    case TLS_FAIL_ALERT: {
      char digits[TEXT_DECIMAL_SIZE];
      text_decimal(alert, 1, digits);
      char joined[TLS_TEXT_SIZE] = "TLS handshake failed (alert ";
      std::uint16_t n = text_length(joined);
      for (const char* d = digits; *d != '\0'; ++d) joined[n++] = *d;
      joined[n++] = ')';
      joined[n] = '\0';
      text_copy(out, joined, size);
      return;
    }
    default: break;
  }
  text_copy(out, text, size);
}
