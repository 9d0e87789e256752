// The start of a certificate's validity (its notBefore), read from the DER
// bytes as they stream past the certificate checker, so that a chain refused
// for its dates can say whether it expired or is not valid yet. Only the few
// elements in front of the date are walked, each passed over by its length:
// the state is a few bytes whatever the certificate's size, every byte is
// looked at once, and anything unexpected leaves the date unknown. The date
// is read as BearSSL's checker reads it (UTCTime or GeneralizedTime, a leap
// second, fractions of a second ignored, 'Z').
#pragma once
#include <cstddef>
#include <cstdint>

// The digits of a date up to its seconds: 14 for a GeneralizedTime.
constexpr std::uint8_t TLS_DATE_DIGITS = 14;

struct TlsDates {
  std::uint32_t left;  // bytes of the element's contents still to come
  std::uint8_t step;   // the element of the walk being read
  std::uint8_t stage;  // its tag, its length or its contents
  std::uint8_t tag;
  std::uint8_t length_bytes;  // bytes of a long-form length still to come
  std::uint8_t digits;        // digits of the date read so far
  std::uint8_t digit[TLS_DATE_DIGITS];
  bool fraction;  // past the seconds' '.'
  bool known;     // the date was read whole
  bool failed;    // the bytes are not what the walk expects: the date stays unknown
  std::uint32_t days;     // the date: days since 1 January of the year 0
  std::uint32_t seconds;  // and seconds into the day (86400 for a leap second)
};

// A new certificate starts.
void tls_dates_start(TlsDates* d);
// The certificate's next `len` bytes.
void tls_dates_push(TlsDates* d, const std::uint8_t* bytes, std::size_t len);
