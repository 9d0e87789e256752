// A TLS 1.2 client made of BearSSL alone, linked with the image's flags, so that
// `size` shows what BearSSL's code and state would add to the image. It is never
// run. TLS_SIZE_FULL takes BearSSL's full client profile (every suite, every
// version); TLS_SIZE_PICKED the client the browser needs: TLS 1.2, ECDHE with
// X25519 and the NIST curves (P-384 too, which the intermediates of the large
// authorities sign with), RSA and ECDSA checks, AES-GCM and ChaCha20-Poly1305.
#include <bearssl.h>

#include <cstddef>
#include <cstdint>

namespace {

br_ssl_client_context tls_client;
br_x509_minimal_context tls_checker;
// One buffer for both directions, large enough for a full 16 KB record in.
unsigned char tls_buffer[BR_SSL_BUFSIZE_MONO];

#if defined(TLS_SIZE_PICKED)
constexpr std::uint16_t TLS_SUITES[] = {
    BR_TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256, BR_TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256,
    BR_TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,       BR_TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,
    BR_TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,       BR_TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384,
};

void tls_init_picked(const br_x509_trust_anchor* anchors, std::size_t count) {
  br_ssl_client_zero(&tls_client);
  br_ssl_engine_context* eng = &tls_client.eng;
  br_ssl_engine_set_versions(eng, BR_TLS12, BR_TLS12);
  br_ssl_engine_set_suites(eng, TLS_SUITES, sizeof TLS_SUITES / sizeof TLS_SUITES[0]);
  br_x509_minimal_init(&tls_checker, &br_sha256_vtable, anchors, count);
  br_ssl_engine_set_rsavrfy(eng, br_rsa_i31_pkcs1_vrfy);
  br_ssl_engine_set_ec(eng, &br_ec_all_m31);
  br_ssl_engine_set_ecdsa(eng, br_ecdsa_i31_vrfy_asn1);
  br_x509_minimal_set_rsa(&tls_checker, br_rsa_i31_pkcs1_vrfy);
  br_x509_minimal_set_ecdsa(&tls_checker, &br_ec_all_m31, br_ecdsa_i31_vrfy_asn1);
  const br_hash_class* hashes[] = {&br_sha256_vtable, &br_sha384_vtable, &br_sha512_vtable};
  for (const br_hash_class* h : hashes) {
    const int id = static_cast<int>((h->desc >> BR_HASHDESC_ID_OFF) & BR_HASHDESC_ID_MASK);
    br_ssl_engine_set_hash(eng, id, h);
    br_x509_minimal_set_hash(&tls_checker, id, h);
  }
  br_ssl_engine_set_x509(eng, &tls_checker.vtable);
  br_ssl_engine_set_prf_sha256(eng, &br_tls12_sha256_prf);
  br_ssl_engine_set_prf_sha384(eng, &br_tls12_sha384_prf);
  br_ssl_engine_set_gcm(eng, &br_sslrec_in_gcm_vtable, &br_sslrec_out_gcm_vtable);
  br_ssl_engine_set_aes_ctr(eng, &br_aes_ct_ctr_vtable);
  br_ssl_engine_set_ghash(eng, br_ghash_ctmul32);
  br_ssl_engine_set_chapol(eng, &br_sslrec_in_chapol_vtable, &br_sslrec_out_chapol_vtable);
  br_ssl_engine_set_chacha20(eng, br_chacha20_ct_run);
  br_ssl_engine_set_poly1305(eng, br_poly1305_ctmul32_run);
}
#endif

}  // namespace

extern "C" [[noreturn]] void tls_size_entry() {
#if defined(TLS_SIZE_FULL)
  br_ssl_client_init_full(&tls_client, &tls_checker, nullptr, 0);
#else
  tls_init_picked(nullptr, 0);
#endif
  br_ssl_engine_set_buffer(&tls_client.eng, tls_buffer, sizeof tls_buffer, 0);
  br_x509_minimal_set_time(&tls_checker, 739000, 0);
  const unsigned char seed[32] = {1};
  br_ssl_engine_inject_entropy(&tls_client.eng, seed, sizeof seed);
  br_ssl_client_reset(&tls_client, "example.org", 1);
  // The engine's four directions, as the connection layer will drive them.
  std::size_t len = 0;
  for (;;) {
    br_ssl_engine_context* eng = &tls_client.eng;
    const unsigned state = br_ssl_engine_current_state(eng);
    if (state & BR_SSL_SENDREC) br_ssl_engine_sendrec_ack(eng, len + (br_ssl_engine_sendrec_buf(eng, &len) != nullptr));
    if (state & BR_SSL_RECVREC) br_ssl_engine_recvrec_ack(eng, len + (br_ssl_engine_recvrec_buf(eng, &len) != nullptr));
    if (state & BR_SSL_SENDAPP) br_ssl_engine_sendapp_ack(eng, len + (br_ssl_engine_sendapp_buf(eng, &len) != nullptr));
    if (state & BR_SSL_RECVAPP) br_ssl_engine_recvapp_ack(eng, len + (br_ssl_engine_recvapp_buf(eng, &len) != nullptr));
    if (state & BR_SSL_CLOSED) br_ssl_engine_close(eng);
    br_ssl_engine_flush(eng, 0);
  }
}
