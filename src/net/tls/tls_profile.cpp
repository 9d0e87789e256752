// The client's suites and algorithms, and the checker that wraps BearSSL's
// minimal one. Only what the browser needs is named, so that the image
// carries no code for the rest.
#include "net/tls/tls_profile.h"

#include "net/tls/tls_anchors.h"

namespace {

constexpr std::uint16_t TLS_SUITES[] = {
    BR_TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256, BR_TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256,
    BR_TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,       BR_TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,
    BR_TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,       BR_TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384,
};

TlsChecker* tls_checker_of(const br_x509_class** ctx) { return reinterpret_cast<TlsChecker*>(ctx); }
const br_x509_class** tls_inner(TlsChecker* c) { return &c->minimal.vtable; }

void tls_checker_start_chain(const br_x509_class** ctx, const char* server_name) {
  TlsChecker* c = tls_checker_of(ctx);
  c->not_yet_valid = false;
  c->minimal.vtable->start_chain(tls_inner(c), server_name);
}

void tls_checker_start_cert(const br_x509_class** ctx, std::uint32_t length) {
  TlsChecker* c = tls_checker_of(ctx);
  tls_dates_start(&c->dates);
  c->minimal.vtable->start_cert(tls_inner(c), length);
}

void tls_checker_append(const br_x509_class** ctx, const unsigned char* buf, std::size_t len) {
  TlsChecker* c = tls_checker_of(ctx);
  tls_dates_push(&c->dates, buf, len);
  c->minimal.vtable->append(tls_inner(c), buf, len);
}

void tls_checker_end_cert(const br_x509_class** ctx) {
  TlsChecker* c = tls_checker_of(ctx);
  const TlsDates* d = &c->dates;
  if (d->known && (d->days > c->days || (d->days == c->days && d->seconds > c->seconds)))
    c->not_yet_valid = true;
  c->minimal.vtable->end_cert(tls_inner(c));
}

unsigned tls_checker_end_chain(const br_x509_class** ctx) {
  TlsChecker* c = tls_checker_of(ctx);
  return c->minimal.vtable->end_chain(tls_inner(c));
}

const br_x509_pkey* tls_checker_get_pkey(const br_x509_class* const* ctx, unsigned* usages) {
  const TlsChecker* c = reinterpret_cast<const TlsChecker*>(ctx);
  return c->minimal.vtable->get_pkey(&c->minimal.vtable, usages);
}

const br_x509_class TLS_CHECKER_CLASS = {
    sizeof(TlsChecker),     tls_checker_start_chain, tls_checker_start_cert, tls_checker_append,
    tls_checker_end_cert, tls_checker_end_chain,   tls_checker_get_pkey,
};

constexpr const br_hash_class* TLS_HASHES[] = {&br_sha256_vtable, &br_sha384_vtable, &br_sha512_vtable};

int tls_hash_id(const br_hash_class* h) { return static_cast<int>((h->desc >> BR_HASHDESC_ID_OFF) & BR_HASHDESC_ID_MASK); }

}  // namespace

void tls_checker_init(br_ssl_client_context* client, TlsChecker* checker, std::uint32_t days, std::uint32_t seconds) {
  br_x509_minimal_context* x = &checker->minimal;
  br_x509_minimal_init(x, &br_sha256_vtable, tls_anchors, tls_anchor_count());
  br_x509_minimal_set_rsa(x, br_rsa_i31_pkcs1_vrfy);
  br_x509_minimal_set_ecdsa(x, &br_ec_all_m31, br_ecdsa_i31_vrfy_asn1);
  for (const br_hash_class* h : TLS_HASHES) br_x509_minimal_set_hash(x, tls_hash_id(h), h);
  br_x509_minimal_set_time(x, days, seconds);
  checker->vtable = &TLS_CHECKER_CLASS;
  checker->days = days;
  checker->seconds = seconds;
  checker->not_yet_valid = false;
  br_ssl_engine_set_x509(&client->eng, &checker->vtable);
}

void tls_profile_init(br_ssl_client_context* client, TlsChecker* checker, std::uint32_t days, std::uint32_t seconds) {
  br_ssl_client_zero(client);
  br_ssl_engine_context* eng = &client->eng;
  br_ssl_engine_set_versions(eng, BR_TLS12, BR_TLS12);
  br_ssl_engine_set_suites(eng, TLS_SUITES, sizeof TLS_SUITES / sizeof TLS_SUITES[0]);
  // The checker's room is put to other use after the handshake (tls_conn.cpp).
  br_ssl_engine_add_flags(eng, BR_OPT_NO_RENEGOTIATION);
  br_ssl_engine_set_rsavrfy(eng, br_rsa_i31_pkcs1_vrfy);
  br_ssl_engine_set_ec(eng, &br_ec_all_m31);
  br_ssl_engine_set_ecdsa(eng, br_ecdsa_i31_vrfy_asn1);
  for (const br_hash_class* h : TLS_HASHES) br_ssl_engine_set_hash(eng, tls_hash_id(h), h);
  tls_checker_init(client, checker, days, seconds);
  br_ssl_engine_set_prf_sha256(eng, &br_tls12_sha256_prf);
  br_ssl_engine_set_prf_sha384(eng, &br_tls12_sha384_prf);
  br_ssl_engine_set_gcm(eng, &br_sslrec_in_gcm_vtable, &br_sslrec_out_gcm_vtable);
  br_ssl_engine_set_aes_ctr(eng, &br_aes_ct_ctr_vtable);
  br_ssl_engine_set_ghash(eng, br_ghash_ctmul32);
  br_ssl_engine_set_chapol(eng, &br_sslrec_in_chapol_vtable, &br_sslrec_out_chapol_vtable);
  br_ssl_engine_set_chacha20(eng, br_chacha20_ct_run);
  br_ssl_engine_set_poly1305(eng, br_poly1305_ctmul32_run);
}
