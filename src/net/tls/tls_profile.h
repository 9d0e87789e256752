// The engine's make-up: the client BearSSL runs for the browser (TLS 1.2,
// ECDHE over X25519 and the NIST curves, RSA and ECDSA certificates,
// AES-GCM and ChaCha20-Poly1305) and the certificate checker it calls.
#pragma once
#include <bearssl.h>

#include <cstdint>

#include "net/tls/tls_dates.h"

// BearSSL's minimal checker, with each certificate's start of validity read
// on the side so that a chain refused for its dates tells which way it failed.
struct TlsChecker {
  const br_x509_class* vtable;  // first: BearSSL calls through it
  br_x509_minimal_context minimal;
  TlsDates dates;
  std::uint32_t days, seconds;  // the checker's time
  bool not_yet_valid;           // a certificate of the chain starts after that time
};

// Sets up `client` and `checker` over the trust anchors; the time is the
// checker's "now" (days since 1 January of the year 0, seconds into the day).
void tls_profile_init(br_ssl_client_context* client, TlsChecker* checker, std::uint32_t days, std::uint32_t seconds);
// Sets up `checker` alone for the next handshake of `client`, over the
// trust anchors as they are now and at that time.
void tls_checker_init(br_ssl_client_context* client, TlsChecker* checker, std::uint32_t days, std::uint32_t seconds);
