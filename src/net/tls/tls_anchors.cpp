#include "net/tls/tls_anchors.h"

namespace {
std::uint8_t tls_added;
}

std::uint16_t tls_anchor_count() { return static_cast<std::uint16_t>(tls_anchors_built + tls_added); }

std::uint8_t tls_anchor_add(const br_x509_trust_anchor& anchor) {
  if (tls_added >= TLS_ANCHORS_EXTRA) return 1;
  tls_anchors[tls_anchors_built + tls_added] = anchor;
  ++tls_added;
  return 0;
}

void tls_anchors_reset() { tls_added = 0; }
