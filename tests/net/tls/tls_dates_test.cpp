// The start of a certificate's validity read from its DER as it streams in:
// the dates BearSSL's checker takes (and only those) are known, however the
// bytes are cut, and real certificates give the date BearSSL's own decoder
// reads.
#include "net/tls/tls_dates.h"

#include <bearssl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenario/tls/tls_certs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One DER element: the tag, the length (short or long form), the contents.
Bytes tlv(std::uint8_t tag, const Bytes& contents) {
  // Byte by byte: GCC's -O3 misreads inserting small lists into a vector of
  // one byte as writing past it.
  Bytes out;
  out.reserve(contents.size() + 4);
  out.push_back(tag);
  const std::size_t n = contents.size();
  if (n >= 0x100) {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
  } else if (n >= 0x80) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kAlgorithm = tlv(0x30, tlv(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));
// A name long enough for two-byte lengths around it.
const Bytes kIssuer = tlv(0x30, tlv(0x31, tlv(0x30, join({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x0C, text(std::string(200, 'n')))}))));
const Bytes kRest = join({kIssuer, tlv(0x30, tlv(0x06, {0x2B}))});  // subject and key, never reached

// A certificate whose validity is `validity`'s contents (under the tag
// `validity_tag`); version 3 unless `v1`.
Bytes certificate(const Bytes& validity, bool v1 = false, std::uint8_t validity_tag = 0x30) {
  const Bytes version = v1 ? Bytes{} : tlv(0xA0, tlv(0x02, {0x02}));
  const Bytes tbs =
      tlv(0x30, join({version, tlv(0x02, {0x01, 0x23}), kAlgorithm, kIssuer, tlv(validity_tag, validity), kRest}));
  return tlv(0x30, join({tbs, kAlgorithm, tlv(0x03, {0x00, 0x01})}));
}
Bytes utc(const std::string& s) { return tlv(0x17, text(s)); }
Bytes generalized(const std::string& s) { return tlv(0x18, text(s)); }
Bytes dated(const Bytes& not_before) { return certificate(join({not_before, utc("491231235959Z")})); }
// The certificate cut in the middle of its first date.
Bytes cut_in_date() {
  const Bytes der = dated(utc("270601000000Z"));
  const Bytes digits = text("270601");
  const auto at = std::search(der.begin(), der.end(), digits.begin(), digits.end());
  return Bytes(der.begin(), at + 5);
}

constexpr std::uint32_t k1June2027 = 740498;  // days since 1 January of the year 0

struct Read {
  bool known;
  std::uint32_t days, seconds;
};
Read read_in_pieces(const Bytes& der, std::size_t cut_at, std::size_t piece) {
  TlsDates d;
  tls_dates_start(&d);
  tls_dates_push(&d, der.data(), cut_at);
  for (std::size_t at = cut_at; at < der.size(); at += piece)
    tls_dates_push(&d, der.data() + at, std::min(piece, der.size() - at));
  return {d.known, d.days, d.seconds};
}

TEST(TlsDates, KnowsTheDatesTheCheckerTakesAndNoOthersHoweverCut) {
  const struct {
    const char* what;
    Bytes der;
    bool known;
    std::uint32_t days, seconds;
  } cases[] = {
      {"UTCTime", dated(utc("270601123456Z")), true, k1June2027, 12 * 3600 + 34 * 60 + 56},
      {"GeneralizedTime", dated(generalized("20270601000000Z")), true, k1June2027, 0},
      {"UTCTime's last year of this century", dated(utc("491231000000Z")), true, 748747, 0},
      {"UTCTime's first year of the last", dated(utc("500101000000Z")), true, 712223, 0},
      {"fractions of a second", dated(generalized("20270601000001.25Z")), true, k1June2027, 1},
      {"a bare point", dated(generalized("20270601000001.Z")), true, k1June2027, 1},
      {"a leap second", dated(utc("270601235960Z")), true, k1June2027, 86400},
      {"29 February of a leap year", dated(utc("280229000000Z")), true, 740771, 0},
      {"a version 1 certificate", certificate(join({utc("270601000000Z"), utc("491231235959Z")}), true), true,
       k1June2027, 0},
      {"29 February of another year", dated(utc("270229000000Z")), false, 0, 0},
      {"month 13", dated(utc("271301000000Z")), false, 0, 0},
      {"hour 24", dated(utc("270601240000Z")), false, 0, 0},
      {"second 61", dated(utc("270601000061Z")), false, 0, 0},
      {"day 0", dated(utc("270600000000Z")), false, 0, 0},
      {"a letter among the digits", dated(utc("27060100O000Z")), false, 0, 0},
      {"another zone", dated(utc("270601000000+0100")), false, 0, 0},
      {"no zone", dated(utc("270601000000")), false, 0, 0},
      {"a byte after the zone", dated(utc("270601000000Z0")), false, 0, 0},
      {"UTCTime in four-digit years", dated(utc("20270601000000Z")), false, 0, 0},
      {"a fraction in UTCTime's seconds place", dated(utc("2706010000.5Z")), false, 0, 0},
      {"an empty date", dated(utc("")), false, 0, 0},
      {"another kind of string", dated(tlv(0x13, text("270601000000Z"))), false, 0, 0},
      {"a set for the validity", certificate(join({utc("270601000000Z"), utc("491231235959Z")}), false, 0x31), false,
       0, 0},
      {"cut inside the date", cut_in_date(), false, 0, 0},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.der.size()}) {
      for (std::size_t cut = 0; cut <= c.der.size(); cut += 13) {
        const Read r = read_in_pieces(c.der, cut, piece);
        ASSERT_EQ(r.known, c.known) << c.what << " in pieces of " << piece << " after " << cut;
        if (!c.known) continue;
        EXPECT_EQ(r.days, c.days) << c.what;
        EXPECT_EQ(r.seconds, c.seconds) << c.what;
      }
    }
  }
}

TEST(TlsDates, LengthsInEveryFormTheCheckerTakes) {
  const Bytes date = utc("270601000000Z");
  const Bytes validity = tlv(0x30, join({date, utc("491231235959Z")}));
  // The validity's length in a long form with leading zeros, as BearSSL reads it.
  Bytes padded{0x30, 0x84, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(validity.size() - 2)};
  padded.insert(padded.end(), validity.begin() + 2, validity.end());
  const Bytes tbs = tlv(0x30, join({tlv(0x02, {0x01}), kAlgorithm, kIssuer, padded, kRest}));
  EXPECT_TRUE(read_in_pieces(tlv(0x30, tbs), 0, 1).known);

  const struct {
    const char* what;
    Bytes length;
  } refused[] = {
      {"an indefinite length", {0x80}},
      {"a length past any certificate's", {0x84, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& r : refused) {
    Bytes der{0x30};
    der.insert(der.end(), r.length.begin(), r.length.end());
    der.insert(der.end(), tbs.begin(), tbs.end());
    EXPECT_FALSE(read_in_pieces(der, 0, 1).known) << r.what;
  }
}

TEST(TlsDates, RealCertificatesGiveTheDateBearSslReads) {
  const struct {
    const unsigned char* der;
    std::size_t size;
  } certs[] = {{kTls_ca, sizeof kTls_ca}, {kTls_ec, sizeof kTls_ec}, {kTls_rsa, sizeof kTls_rsa}};
  for (const auto& c : certs) {
    br_x509_decoder_context decoder;
    br_x509_decoder_init(&decoder, nullptr, nullptr);
    br_x509_decoder_push(&decoder, c.der, c.size);
    ASSERT_EQ(br_x509_decoder_last_error(&decoder), 0);
    const Read r = read_in_pieces(Bytes(c.der, c.der + c.size), 0, 100);
    ASSERT_TRUE(r.known);
    EXPECT_EQ(r.days, decoder.notbefore_days);
    EXPECT_EQ(r.seconds, decoder.notbefore_seconds);
  }
}

}  // namespace
