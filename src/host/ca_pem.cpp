#include "host/ca_pem.h"

#include <bearssl.h>

#include <cstdio>
#include <cstring>

namespace {

// Files larger than this are not CA bundles (Debian's is about 220 KB).
constexpr std::size_t HOST_CA_FILE_LIMIT = 16u << 20;

void host_ca_append(void* context, const void* data, std::size_t size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

bool host_ca_is_certificate(const char* name) {
  return std::strcmp(name, "CERTIFICATE") == 0 || std::strcmp(name, "X509 CERTIFICATE") == 0;
}

}  // namespace

bool host_ca_read_der(const unsigned char* der, std::size_t size, HostAnchor* anchor, std::string* error,
                      bool* unsupported) {
  *anchor = HostAnchor{};
  if (unsupported != nullptr) *unsupported = false;
  br_x509_decoder_context decoder;
  br_x509_decoder_init(&decoder, host_ca_append, &anchor->dn);
  br_x509_decoder_push(&decoder, der, size);
  const br_x509_pkey* key = br_x509_decoder_get_pkey(&decoder);
  if (key == nullptr) {
    const int code = br_x509_decoder_last_error(&decoder);
    if (code == BR_ERR_X509_UNSUPPORTED) {
      if (unsupported != nullptr) *unsupported = true;
      *error = "a certificate has a key (or a version) that BearSSL does not check";
    } else {
      *error = code != 0 ? "a certificate does not decode (BearSSL error " + std::to_string(code) + ")"
                         : std::string("a certificate is cut short");
    }
    return false;
  }
  anchor->ca = br_x509_decoder_isCA(&decoder) != 0;
  anchor->key_type = key->key_type;
  if (key->key_type == BR_KEYTYPE_RSA) {
    anchor->n.assign(key->key.rsa.n, key->key.rsa.n + key->key.rsa.nlen);
    anchor->e.assign(key->key.rsa.e, key->key.rsa.e + key->key.rsa.elen);
  } else if (key->key_type == BR_KEYTYPE_EC) {
    anchor->curve = key->key.ec.curve;
    anchor->q.assign(key->key.ec.q, key->key.ec.q + key->key.ec.qlen);
  } else {
    *error = "a certificate has a key that is neither RSA nor EC";
    return false;
  }
  if (anchor->dn.empty()) {
    *error = "a certificate has no subject name";
    return false;
  }
  return true;
}

bool host_ca_read_pem(const unsigned char* text, std::size_t size, std::vector<HostAnchor>* anchors,
                      std::string* error, std::size_t* skipped) {
  anchors->clear();
  if (skipped != nullptr) *skipped = 0;
  br_pem_decoder_context pem;
  br_pem_decoder_init(&pem);
  std::vector<unsigned char> der;
  bool inside = false;
  bool keep = false;
  std::size_t objects = 0;
  std::size_t certificates = 0;
  // The decoder ends an object's last line only on a line end: one more is
  // given after the text, as a file's last line may lack it.
  static const unsigned char end_of_text[] = {'\n'};
  for (int part = 0; part < 2; ++part) {
    const unsigned char* at = part == 0 ? text : end_of_text;
    std::size_t left = part == 0 ? size : sizeof end_of_text;
    while (left > 0) {
      const std::size_t used = br_pem_decoder_push(&pem, at, left);
      at += used;
      left -= used;
      switch (br_pem_decoder_event(&pem)) {
        case BR_PEM_BEGIN_OBJ:
          inside = true;
          keep = host_ca_is_certificate(br_pem_decoder_name(&pem));
          der.clear();
          br_pem_decoder_setdest(&pem, keep ? host_ca_append : nullptr, &der);
          break;
        case BR_PEM_END_OBJ:
          inside = false;
          ++objects;
          if (keep) {
            HostAnchor anchor;
            bool unsupported = false;
            if (host_ca_read_der(der.data(), der.size(), &anchor, error, &unsupported)) {
              anchors->push_back(std::move(anchor));
            } else if (unsupported && skipped != nullptr) {
              ++*skipped;
            } else {
              *error = "certificate " + std::to_string(certificates + 1) + ": " + *error;
              return false;
            }
            ++certificates;
          }
          break;
        case BR_PEM_ERROR:
          *error = "the PEM text is damaged (after object " + std::to_string(objects) + ")";
          return false;
        default:
          break;
      }
    }
  }
  if (inside) {
    *error = "the PEM text ends inside an object";
    return false;
  }
  if (anchors->empty()) {
    *error = certificates == 0 ? "the PEM text holds no certificate"
                               : "the PEM text holds no certificate with a key BearSSL checks";
    return false;
  }
  return true;
}

bool host_ca_read_file(const std::string& path, std::vector<HostAnchor>* anchors, std::string* error,
                       std::size_t* skipped) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::vector<unsigned char> text;
  unsigned char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= HOST_CA_FILE_LIMIT) {
    text.insert(text.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || text.size() > HOST_CA_FILE_LIMIT) {
    *error = path + (failed ? ": cannot be read" : ": too large for a certificate file");
    return false;
  }
  if (!host_ca_read_pem(text.data(), text.size(), anchors, error, skipped)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::vector<std::string> host_ca_subject_parts(const HostAnchor& anchor) {
  // Each attribute is SEQUENCE { OID 2.5.4.x (06 03 55 04 x), value }: a value
  // is a text string (0x0C UTF8String, 0x13 PrintableString, 0x16 IA5String)
  // with a short length right after such an OID.
  std::vector<std::string> parts;
  const std::vector<unsigned char>& dn = anchor.dn;
  for (std::size_t i = 5; i + 2 <= dn.size(); ++i) {
    const unsigned char tag = dn[i];
    const std::size_t len = dn[i + 1];
    if (tag != 0x0C && tag != 0x13 && tag != 0x16) continue;
    if (len >= 0x80 || i + 2 + len > dn.size()) continue;
    if (dn[i - 5] != 0x06 || dn[i - 4] != 0x03 || dn[i - 3] != 0x55 || dn[i - 2] != 0x04) continue;
    parts.emplace_back(reinterpret_cast<const char*>(dn.data() + i + 2), len);
    i += 1 + len;
  }
  return parts;
}

std::string host_ca_subject(const HostAnchor& anchor) {
  std::string out;
  for (const std::string& part : host_ca_subject_parts(anchor)) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}
