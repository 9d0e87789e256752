#include "net/tls/tls_random.h"

#include "pc/entropy.h"

bool tls_random_seed(br_hmac_drbg_context* drbg) {
  if (pc_entropy_bits() < TLS_SEED_BITS) return false;
  std::uint8_t chunk[TLS_SEED_CHUNK];
  br_hmac_drbg_context fresh;
  std::uint32_t bits = pc_entropy_read(chunk, sizeof chunk);
  br_hmac_drbg_init(&fresh, &br_sha256_vtable, chunk, sizeof chunk);
  // A device whose count fell short of its word (it says how much each read
  // carried) is read again, a few times at most.
  for (std::uint8_t read = 1; read < TLS_SEED_READS && bits < TLS_SEED_BITS; ++read) {
    bits += pc_entropy_read(chunk, sizeof chunk);
    br_hmac_drbg_update(&fresh, chunk, sizeof chunk);
  }
  for (std::uint8_t& byte : chunk) byte = 0;
  if (bits < TLS_SEED_BITS) return false;
  *drbg = fresh;
  return true;
}
