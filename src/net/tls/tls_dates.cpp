// The walk to a certificate's notBefore: Certificate and TBSCertificate are
// entered, the optional version, the serial number, the signature's
// algorithm and the issuer passed over, Validity entered, and its first
// date read.
#include "net/tls/tls_dates.h"

namespace {

// The walk's elements, in the order they come.
constexpr std::uint8_t TLS_DATES_CERT = 0;
constexpr std::uint8_t TLS_DATES_TBS = 1;
constexpr std::uint8_t TLS_DATES_VERSION = 2;  // [0], absent from a version 1 certificate
constexpr std::uint8_t TLS_DATES_SERIAL = 3;
constexpr std::uint8_t TLS_DATES_ALGORITHM = 4;
constexpr std::uint8_t TLS_DATES_ISSUER = 5;
constexpr std::uint8_t TLS_DATES_VALIDITY = 6;
constexpr std::uint8_t TLS_DATES_NOT_BEFORE = 7;
static_assert(TLS_DATES_ALGORITHM == TLS_DATES_SERIAL + 1 && TLS_DATES_ISSUER == TLS_DATES_ALGORITHM + 1 &&
                  TLS_DATES_VALIDITY == TLS_DATES_ISSUER + 1,
              "the elements passed over come one after the other");

constexpr std::uint8_t TLS_DATES_TAG = 0;
constexpr std::uint8_t TLS_DATES_LENGTH = 1;
constexpr std::uint8_t TLS_DATES_LENGTH_MORE = 2;
constexpr std::uint8_t TLS_DATES_CONTENTS = 3;

constexpr std::uint8_t TLS_DER_SEQUENCE = 0x30;
constexpr std::uint8_t TLS_DER_INTEGER = 0x02;
constexpr std::uint8_t TLS_DER_VERSION = 0xA0;  // context-specific [0], constructed
constexpr std::uint8_t TLS_DER_UTC_TIME = 0x17;
constexpr std::uint8_t TLS_DER_GENERALIZED_TIME = 0x18;
// A certificate travels in a TLS message of under 2^24 bytes: a longer
// element is no certificate's (the checker gives up there too).
constexpr std::uint32_t TLS_DER_LENGTH_LIMIT = 0xFFFFFF;

constexpr std::uint8_t TLS_DATES_TAGS[] = {
    TLS_DER_SEQUENCE, TLS_DER_SEQUENCE, TLS_DER_VERSION, TLS_DER_INTEGER, TLS_DER_SEQUENCE, TLS_DER_SEQUENCE,
    TLS_DER_SEQUENCE,
};

constexpr std::uint16_t TLS_DAYS_BEFORE_MONTH[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::uint8_t TLS_MONTH_DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool tls_leap(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint8_t tls_two(const TlsDates* d, std::uint8_t at) {
  return static_cast<std::uint8_t>(d->digit[at] * 10 + d->digit[at + 1]);
}

// The digits read whole: the date, if every field is in its range.
void tls_dates_finish(TlsDates* d) {
  std::uint8_t at = 0;
  std::uint32_t year = tls_two(d, 0);
  if (d->tag == TLS_DER_GENERALIZED_TIME) {
    year = year * 100 + tls_two(d, 2);
    at = 4;
  } else {
    year += year < 50 ? 2000 : 1900;
    at = 2;
  }
  const std::uint8_t month = tls_two(d, at), day = tls_two(d, at + 2);
  const std::uint8_t hour = tls_two(d, at + 4), minute = tls_two(d, at + 6), second = tls_two(d, at + 8);
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) return;
  const bool leap_february = month == 2 && tls_leap(year);
  if (day < 1 || day > TLS_MONTH_DAYS[month - 1] + (leap_february ? 1 : 0)) return;
  // Days to 1 January of `year`: the year 0 is a leap year, so the leap
  // years before `year` are those of 0 to year - 1.
  std::uint32_t days = year * 365 + (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
  days += TLS_DAYS_BEFORE_MONTH[month - 1] + (month > 2 && tls_leap(year) ? 1 : 0) + day - 1u;
  d->days = days;
  d->seconds = hour * 3600u + minute * 60u + second;
  d->known = true;
}

// A byte of the date's contents.
void tls_dates_date_byte(TlsDates* d, std::uint8_t b) {
  const std::uint8_t wanted = d->tag == TLS_DER_GENERALIZED_TIME ? TLS_DATE_DIGITS : TLS_DATE_DIGITS - 2;
  const bool digit = b >= '0' && b <= '9';
  if (d->digits < wanted) {
    if (!digit) d->failed = true;
    d->digit[d->digits++] = static_cast<std::uint8_t>(b - '0');
  } else if (b == 'Z') {
    // The zone ends the date, and the date its element.
    if (d->left != 0) d->failed = true;
    else tls_dates_finish(d);
    if (!d->known) d->failed = true;
  } else if (b == '.' && !d->fraction) {
    d->fraction = true;
  } else if (!digit || !d->fraction) {
    d->failed = true;
  }
  if (d->left == 0 && !d->known) d->failed = true;
}

// The element's header is read: into it, past it, or into the date.
void tls_dates_open(TlsDates* d) {
  switch (d->step) {
    case TLS_DATES_CERT:
    case TLS_DATES_TBS:
    case TLS_DATES_VALIDITY:
      ++d->step;
      d->stage = TLS_DATES_TAG;
      return;
    case TLS_DATES_NOT_BEFORE:
      d->stage = TLS_DATES_CONTENTS;
      if (d->left == 0) d->failed = true;
      return;
    default:
      d->stage = TLS_DATES_CONTENTS;
      if (d->left == 0) {
        ++d->step;
        d->stage = TLS_DATES_TAG;
      }
      return;
  }
}

void tls_dates_header_byte(TlsDates* d, std::uint8_t b) {
  if (d->stage == TLS_DATES_TAG) {
    if (d->step == TLS_DATES_VERSION && b != TLS_DER_VERSION) d->step = TLS_DATES_SERIAL;
    const bool good = d->step == TLS_DATES_NOT_BEFORE ? b == TLS_DER_UTC_TIME || b == TLS_DER_GENERALIZED_TIME
                                                      : b == TLS_DATES_TAGS[d->step];
    if (!good) d->failed = true;
    d->tag = b;
    d->stage = TLS_DATES_LENGTH;
    return;
  }
  if (d->stage == TLS_DATES_LENGTH) {
    if (b < 0x80) {
      d->left = b;
      return tls_dates_open(d);
    }
    d->length_bytes = static_cast<std::uint8_t>(b & 0x7F);
    d->left = 0;
    d->stage = TLS_DATES_LENGTH_MORE;
    if (d->length_bytes == 0) d->failed = true;  // an indefinite length: not DER
    return;
  }
  // TLS_DATES_LENGTH_MORE
  if (d->left > TLS_DER_LENGTH_LIMIT >> 8) {
    d->failed = true;
    return;
  }
  d->left = d->left << 8 | b;
  if (--d->length_bytes == 0) tls_dates_open(d);
}

}  // namespace

void tls_dates_start(TlsDates* d) { *d = TlsDates{}; }

void tls_dates_push(TlsDates* d, const std::uint8_t* bytes, std::size_t len) {
  std::size_t at = 0;
  while (at < len && !d->known && !d->failed) {
    if (d->stage != TLS_DATES_CONTENTS) {
      tls_dates_header_byte(d, bytes[at++]);
    } else if (d->step == TLS_DATES_NOT_BEFORE) {
      --d->left;
      tls_dates_date_byte(d, bytes[at++]);
    } else {
      // Passed over in one go, however it is cut.
      const std::size_t n = d->left < len - at ? d->left : len - at;
      at += n;
      d->left = static_cast<std::uint32_t>(d->left - n);
      if (d->left == 0) {
        ++d->step;
        d->stage = TLS_DATES_TAG;
      }
    }
  }
}
