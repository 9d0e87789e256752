// The trust anchors' reader: PEM text (a CA bundle, a --ca-file) and the DER
// certificates in it, and the walk over a subject's name that the table tool
// and the messages use. The first byte chooses PEM or DER, and whether
// certificates of kinds BearSSL does not check are passed over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ca_pem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string error;
  std::vector<HostAnchor> anchors;
  if (data[0] & 1) {
    HostAnchor anchor;
    if (host_ca_read_der(data + 1, size - 1, &anchor, &error)) anchors.push_back(anchor);
  } else {
    std::size_t skipped = 0;
    host_ca_read_pem(data + 1, size - 1, &anchors, &error, (data[0] & 2) ? &skipped : nullptr);
  }
  for (const HostAnchor& anchor : anchors) {
    if (anchor.dn.empty()) __builtin_trap();
    host_ca_subject(anchor);
  }
  return 0;
}
