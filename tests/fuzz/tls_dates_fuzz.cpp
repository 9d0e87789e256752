// The start of a certificate's validity, read from a server's bytes as they
// stream in. The first byte cuts the rest into pieces; the date must not
// depend on the cut, and wherever BearSSL's own decoder takes the
// certificate the date must be the one it reads.
#include <bearssl.h>

#include <cstddef>
#include <cstdint>

#include "net/tls/tls_dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::uint8_t* der = data + 1;
  const std::size_t len = size - 1;

  TlsDates whole;
  tls_dates_start(&whole);
  tls_dates_push(&whole, der, len);
  TlsDates cut;
  tls_dates_start(&cut);
  for (std::size_t at = 0; at < len; at += piece) tls_dates_push(&cut, der + at, piece < len - at ? piece : len - at);
  if (whole.known != cut.known || (whole.known && (whole.days != cut.days || whole.seconds != cut.seconds)))
    __builtin_trap();

  br_x509_decoder_context decoder;
  br_x509_decoder_init(&decoder, nullptr, nullptr);
  br_x509_decoder_push(&decoder, der, len);
  if (br_x509_decoder_last_error(&decoder) == 0 && br_x509_decoder_get_pkey(&decoder) != nullptr) {
    if (!whole.known || whole.days != decoder.notbefore_days || whole.seconds != decoder.notbefore_seconds)
      __builtin_trap();
  }
  return 0;
}
