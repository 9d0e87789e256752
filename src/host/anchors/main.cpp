// pelorax-anchors: the build's table of trust anchors, made from the machine's
// CA bundle into a C++ source of BearSSL's br_x509_trust_anchor records.
//
//   pelorax-anchors [--all] [--extra=PEM]... BUNDLE OUTPUT.cpp
//   pelorax-anchors --list BUNDLE
//
// By default the table holds the roots named in HOST_DEFAULT_ROOTS below; --all
// takes every root of the bundle; --extra adds the certificates of another
// file (a private authority). Every entry must be a CA certificate. --list
// prints the bundle's subjects, those of the default set marked with '*'. A
// default name that no root of the bundle carries is said (a bundle that
// dropped or renamed a root), as the default set covers less without it. The
// output is written whole or not at all.
#include <cstdio>
#include <string>
#include <vector>

#include <bearssl.h>

#include "host/ca_pem.h"

namespace {

// The roots that most of the web's server certificates chain to, by common
// name: the authorities that issue the bulk of the certificates in use today
// (Let's Encrypt; Google Trust Services; DigiCert, with its Baltimore,
// GeoTrust and Thawte lines; Sectigo through USERTrust and Comodo; GlobalSign;
// Amazon, with the Starfield root its older chains cross to; GoDaddy;
// Microsoft; Entrust), RSA and ECDSA generations both, so that a site's RSA
// and ECDSA chains are both covered.
constexpr const char* HOST_DEFAULT_ROOTS[] = {
    "ISRG Root X1",
    "ISRG Root X2",
    "GTS Root R1",
    "GTS Root R2",
    "GTS Root R3",
    "GTS Root R4",
    "GlobalSign Root CA",
    "GlobalSign",  // R3 and R6 and ECC R4/R5 carry this common name
    "DigiCert Global Root CA",
    "DigiCert Global Root G2",
    "DigiCert Global Root G3",
    "DigiCert High Assurance EV Root CA",
    "DigiCert TLS RSA4096 Root G5",
    "DigiCert TLS ECC P384 Root G5",
    "Baltimore CyberTrust Root",
    "USERTrust RSA Certification Authority",
    "USERTrust ECC Certification Authority",
    "AAA Certificate Services",
    "COMODO RSA Certification Authority",
    "COMODO ECC Certification Authority",
    "Amazon Root CA 1",
    "Amazon Root CA 2",
    "Amazon Root CA 3",
    "Amazon Root CA 4",
    "Starfield Services Root Certificate Authority - G2",
    "Starfield Root Certificate Authority - G2",
    "Go Daddy Root Certificate Authority - G2",
    "Microsoft RSA Root Certificate Authority 2017",
    "Microsoft ECC Root Certificate Authority 2017",
    "Entrust Root Certification Authority - G2",
    "Sectigo Public Server Authentication Root R46",
    "Sectigo Public Server Authentication Root E46",
};

bool host_is_root_named(const HostAnchor& anchor, const char* name) {
  const std::vector<std::string> parts = host_ca_subject_parts(anchor);
  // The common name comes last in these roots' names.
  return !parts.empty() && parts.back() == name;
}

bool host_is_default_root(const HostAnchor& anchor) {
  for (const char* name : HOST_DEFAULT_ROOTS) {
    if (host_is_root_named(anchor, name)) return true;
  }
  return false;
}

void host_put_bytes(std::string* out, const char* name, std::size_t index, const std::vector<unsigned char>& bytes) {
  *out += "const unsigned char " + std::string(name) + "_" + std::to_string(index) + "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) *out += "\n    ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    *out += hex;
  }
  *out += "\n};\n";
}

std::string host_ref(const char* name, std::size_t index) {
  const std::string array = std::string(name) + "_" + std::to_string(index);
  return "const_cast<unsigned char*>(" + array + "), sizeof " + array;
}

std::string host_table_source(const std::vector<HostAnchor>& anchors, const std::string& what) {
  std::string out =
      "// Trust anchors, made at build time by pelorax-anchors from " + what + ". Not to be edited.\n"
      "#include \"net/tls/tls_anchors.h\"\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    // The name as a comment, anything but printable ASCII shown as '?'.
    std::string name = host_ca_subject(anchors[i]);
    for (char& c : name) {
      if (c < 0x20 || c > 0x7E) c = '?';
    }
    out += "// " + name + "\n";
    host_put_bytes(&out, "TLS_TA_DN", i, anchors[i].dn);
    if (anchors[i].key_type == BR_KEYTYPE_RSA) {
      host_put_bytes(&out, "TLS_TA_N", i, anchors[i].n);
      host_put_bytes(&out, "TLS_TA_E", i, anchors[i].e);
    } else {
      host_put_bytes(&out, "TLS_TA_Q", i, anchors[i].q);
    }
  }
  out += "\n}  // namespace\n\n";
  out += "const std::uint16_t tls_anchors_built = " + std::to_string(anchors.size()) + ";\n";
  out += "br_x509_trust_anchor tls_anchors[" + std::to_string(anchors.size()) + " + TLS_ANCHORS_EXTRA] = {\n";
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    out += "    {{" + host_ref("TLS_TA_DN", i) + "}, BR_X509_TA_CA, {";
    if (anchors[i].key_type == BR_KEYTYPE_RSA) {
      out += "BR_KEYTYPE_RSA, {.rsa = {" + host_ref("TLS_TA_N", i) + ", " + host_ref("TLS_TA_E", i) + "}}}},\n";
    } else {
      out += "BR_KEYTYPE_EC, {.ec = {" + std::to_string(anchors[i].curve) + ", " + host_ref("TLS_TA_Q", i) + "}}}},\n";
    }
  }
  out += "};\n";
  return out;
}

// The bytes the table puts in the image: names and keys, and the records.
std::size_t host_table_bytes(const std::vector<HostAnchor>& anchors) {
  std::size_t bytes = 0;
  for (const HostAnchor& a : anchors) bytes += a.dn.size() + a.n.size() + a.e.size() + a.q.size();
  return bytes;
}

bool host_write_whole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int host_usage() {
  std::fprintf(stderr,
               "usage: pelorax-anchors [--all] [--extra=PEM]... BUNDLE OUTPUT.cpp\n"
               "       pelorax-anchors --list BUNDLE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool all = false;
  bool list = false;
  std::vector<std::string> extras;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--all") {
      all = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg.rfind("--extra=", 0) == 0 && arg.size() > 8) {
      extras.push_back(arg.substr(8));
    } else if (arg.rfind("--", 0) == 0) {
      return host_usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != (list ? 1u : 2u)) return host_usage();

  // The bundle may hold certificates of kinds BearSSL does not check (a newer
  // key type): they are left out, and said. Extra files must read whole.
  std::vector<HostAnchor> bundle;
  std::string error;
  std::size_t skipped = 0;
  if (!host_ca_read_file(files[0], &bundle, &error, &skipped)) {
    std::fprintf(stderr, "pelorax-anchors: %s\n", error.c_str());
    return 1;
  }
  if (skipped != 0) {
    std::fprintf(stderr, "pelorax-anchors: %zu certificates of %s left out: BearSSL does not check their keys\n",
                 skipped, files[0].c_str());
  }
  if (list) {
    for (const HostAnchor& a : bundle) {
      std::printf("%c %s %s\n", host_is_default_root(a) ? '*' : ' ', a.key_type == BR_KEYTYPE_RSA ? "RSA" : "EC ",
                  host_ca_subject(a).c_str());
    }
    return 0;
  }
  if (!all) {
    for (const char* name : HOST_DEFAULT_ROOTS) {
      bool found = false;
      for (const HostAnchor& a : bundle) found = found || host_is_root_named(a, name);
      if (!found) std::fprintf(stderr, "pelorax-anchors: %s has no root named \"%s\": the default set lacks it\n",
                               files[0].c_str(), name);
    }
  }
  std::vector<HostAnchor> chosen;
  for (HostAnchor& a : bundle) {
    if (all || host_is_default_root(a)) chosen.push_back(std::move(a));
  }
  for (const std::string& path : extras) {
    std::vector<HostAnchor> more;
    if (!host_ca_read_file(path, &more, &error)) {
      std::fprintf(stderr, "pelorax-anchors: %s\n", error.c_str());
      return 1;
    }
    for (HostAnchor& a : more) chosen.push_back(std::move(a));
  }
  for (const HostAnchor& a : chosen) {
    if (!a.ca) {
      std::fprintf(stderr, "pelorax-anchors: not a CA certificate: %s\n", host_ca_subject(a).c_str());
      return 1;
    }
  }
  if (chosen.empty()) {
    std::fprintf(stderr, "pelorax-anchors: %s holds none of the chosen roots\n", files[0].c_str());
    return 1;
  }
  std::string what = files[0] + (all ? " (every root)" : " (the default roots)");
  for (const std::string& path : extras) what += " and " + path;
  if (!host_write_whole(files[1], host_table_source(chosen, what))) {
    std::fprintf(stderr, "pelorax-anchors: cannot write %s\n", files[1].c_str());
    return 1;
  }
  std::printf("pelorax-anchors: %zu trust anchors, %zu bytes of names and keys\n", chosen.size(),
              host_table_bytes(chosen));
  return 0;
}
