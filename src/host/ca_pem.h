// Certificates as trust anchors: PEM text (a CA bundle, or the file of
// --ca-file) read into the anchors' parts, with BearSSL's PEM and X.509
// decoders. The build's table of anchors is made from the same reader
// (src/host/anchors/), so both see a certificate the same way.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct HostAnchor {
  std::vector<unsigned char> dn;  // the subject's name, DER
  bool ca = false;                // its basic constraints say CA
  unsigned char key_type = 0;     // BR_KEYTYPE_RSA or BR_KEYTYPE_EC
  std::vector<unsigned char> n, e;  // RSA: modulus and exponent
  int curve = 0;                    // EC: the curve's number and the point
  std::vector<unsigned char> q;
};

// One DER certificate. False, with the reason in *error, when it does not
// decode or its key is of a kind BearSSL does not check (an Ed25519 key, a
// curve it lacks); *unsupported, when given, then tells the second case.
bool host_ca_read_der(const unsigned char* der, std::size_t size, HostAnchor* anchor, std::string* error,
                      bool* unsupported = nullptr);

// Every "CERTIFICATE" object of a PEM text, in order (other objects, such as
// keys, are passed over). False, with the reason in *error, for a text with no
// certificate, a damaged or unfinished object, or a certificate that does not
// decode: one bad entry fails the whole text, so that a damaged bundle is seen.
// With `skipped` given, a certificate whose key BearSSL does not check is
// passed over and counted there instead (a bundle may hold newer kinds).
bool host_ca_read_pem(const unsigned char* text, std::size_t size, std::vector<HostAnchor>* anchors,
                      std::string* error, std::size_t* skipped = nullptr);

// The same for a file.
bool host_ca_read_file(const std::string& path, std::vector<HostAnchor>* anchors, std::string* error,
                       std::size_t* skipped = nullptr);

// The subject's name as its attribute values in order (country, organisation,
// common name: "US", "Internet Security Research Group", "ISRG Root X1"), those
// written as text strings; and the same joined by ", " for messages.
std::vector<std::string> host_ca_subject_parts(const HostAnchor& anchor);
std::string host_ca_subject(const HostAnchor& anchor);
