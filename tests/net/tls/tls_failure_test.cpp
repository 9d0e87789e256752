// BearSSL's errors as the reader hears of them: which failures are the
// certificate's (and which way its dates failed), the server's alerts, and
// the records that broke.
#include <bearssl.h>
#include <gtest/gtest.h>

#include <string>

#include "net/tls/tls.h"

namespace {

TEST(TlsFailure, ErrorsAreSortedIntoWhatTheReaderCanActOn) {
  const struct {
    int error;
    bool not_yet_valid, handshake_done;
    const char* text;
  } cases[] = {
      {BR_ERR_X509_NOT_TRUSTED, false, false, "Certificate not trusted"},
      {BR_ERR_X509_BAD_SIGNATURE, false, false, "Certificate not trusted"},
      {BR_ERR_X509_EXPIRED, false, false, "Certificate expired"},
      {BR_ERR_X509_EXPIRED, true, false, "Certificate not yet valid (clock?)"},
      {BR_ERR_X509_BAD_SERVER_NAME, false, false, "Name does not match the certificate"},
      {BR_ERR_RECV_FATAL_ALERT + 70, false, false, "Server needs a newer TLS"},
      {BR_ERR_UNSUPPORTED_VERSION, false, false, "Server needs a newer TLS"},
      {BR_ERR_RECV_FATAL_ALERT + 40, false, false, "TLS handshake failed (alert 40)"},
      {BR_ERR_RECV_FATAL_ALERT + 255, false, false, "TLS handshake failed (alert 255)"},
      {BR_ERR_RECV_FATAL_ALERT + 20, false, true, "Secure connection broken"},  // after the handshake
      {BR_ERR_BAD_MAC, false, false, "Secure connection broken"},
      {BR_ERR_BAD_MAC, false, true, "Secure connection broken"},
      {BR_ERR_TOO_LARGE, false, true, "Secure connection broken"},
      {BR_ERR_BAD_HANDSHAKE, false, false, "TLS handshake failed"},
      {BR_ERR_SEND_FATAL_ALERT + 10, false, false, "TLS handshake failed"},
      {BR_ERR_UNEXPECTED, false, true, "Secure connection broken"},
  };
  for (const auto& c : cases) {
    std::uint8_t alert = 0;
    const std::uint8_t failure = tls_failure_of(c.error, c.not_yet_valid, c.handshake_done, &alert);
    EXPECT_NE(failure, TLS_FAIL_NONE) << c.error;
    char text[TLS_TEXT_SIZE];
    tls_failure_text(failure, alert, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text) << c.error;
    EXPECT_LE(std::string(text).size(), 36u) << text;  // the browser's status line
  }
}

}  // namespace
