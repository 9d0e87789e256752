#include "host/ca_anchors.h"

#include <deque>
#include <vector>

#include "host/ca_pem.h"
#include "net/tls/tls_anchors.h"

namespace {
// The names and keys the system's records point to, kept for the whole run.
std::deque<HostAnchor> host_ca_kept;
}

bool host_ca_add_file(const std::string& path, std::string* error) {
  std::vector<HostAnchor> read;
  if (!host_ca_read_file(path, &read, error)) return false;
  for (HostAnchor& anchor : read) {
    HostAnchor& kept = host_ca_kept.emplace_back(std::move(anchor));
    br_x509_trust_anchor record{};
    record.dn = {kept.dn.data(), kept.dn.size()};
    record.flags = kept.ca ? BR_X509_TA_CA : 0;
    record.pkey.key_type = kept.key_type;
    if (kept.key_type == BR_KEYTYPE_RSA) {
      record.pkey.key.rsa = {kept.n.data(), kept.n.size(), kept.e.data(), kept.e.size()};
    } else {
      record.pkey.key.ec = {kept.curve, kept.q.data(), kept.q.size()};
    }
    if (tls_anchor_add(record) != 0) {
      *error = path + ": more certificates than the " + std::to_string(TLS_ANCHORS_EXTRA) + " that can be added";
      return false;
    }
  }
  return true;
}
