// The trust anchors that server certificates must chain to: a table made at
// build time from the machine's CA bundle (its source is generated into the
// build tree, never kept in the tree), and room for a few more given at start
// (on Linux, --ca-file). BearSSL's certificate checker takes the table as it is.
#pragma once
#include <bearssl.h>

#include <cstdint>

constexpr std::uint8_t TLS_ANCHORS_EXTRA = 8;

// The built-in anchors first, then the added ones: tls_anchor_count() records.
extern br_x509_trust_anchor tls_anchors[];
extern const std::uint16_t tls_anchors_built;

std::uint16_t tls_anchor_count();

// Adds an anchor; the record is copied, what it points to (its name and key)
// must stay as long as the system runs. 0, or 1 when the table is full.
std::uint8_t tls_anchor_add(const br_x509_trust_anchor& anchor);
// Forgets the added anchors (for the tests).
void tls_anchors_reset();
