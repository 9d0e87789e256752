// Certificates read as trust anchors: the PEM reader, the build's table tool
// and --ca-file, on certificates made here with openssl.
#include "host/ca_pem.h"

#include <bearssl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/ca_anchors.h"
#include "net/tls/tls_anchors.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A directory of certificates made once for the suite: an RSA CA, an EC CA, a
// server certificate (not a CA) that the RSA CA signed, a CA with an
// Ed25519 key, which BearSSL does not check, and one with the common name of
// a root of the default set.
class Certificates : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/pelorax-ca-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string d = dir_;
    const std::string cmd =
        "(cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -days 30 -subj '/O=Test/CN=Test RSA Root' "
        "-addext basicConstraints=critical,CA:TRUE && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.pem -days 30 "
        "-subj '/CN=Test EC Root' -addext basicConstraints=critical,CA:TRUE && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=www.test' && "
        "printf 'basicConstraints=CA:FALSE\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA rsa.pem -CAkey rsa.key -CAcreateserial -days 30 -extfile server.ext "
        "-out server.pem && "
        "openssl req -x509 -newkey ed25519 -nodes -keyout ed.key -out ed.pem -days 30 -subj '/CN=Test Ed25519 Root' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout isrg.key -out isrg.pem -days 30 "
        "-subj '/O=Test/CN=ISRG Root X1' -addext basicConstraints=critical,CA:TRUE)";
    ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << "openssl could not make the certificates";
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  void TearDown() override { tls_anchors_reset(); }

  static std::string path(const char* name) { return dir_ + "/" + name; }
  static std::vector<HostAnchor> read(const std::string& text, bool* ok, std::string* error) {
    std::vector<HostAnchor> anchors;
    *ok = host_ca_read_pem(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &anchors, error);
    return anchors;
  }
  // Runs the table tool; its exit code, and what it printed in `*said` when given.
  static int tool(const std::string& arguments, std::string* said = nullptr) {
    const int status =
        std::system((std::string(PELORAX_ANCHORS_TOOL) + " " + arguments + " >" + path("said.txt") + " 2>&1").c_str());
    if (said != nullptr) *said = read_text(path("said.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string dir_;
};

std::string Certificates::dir_;

TEST_F(Certificates, ABundleReadsAsAnchorsOfBothKeyKinds) {
  // A key and a comment between the certificates, and no line end after the last.
  std::string text = "a comment line\n" + read_text(path("rsa.pem")) + read_text(path("ec.key")) +
                     read_text(path("ec.pem")) + read_text(path("server.pem"));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  bool ok = false;
  std::string error;
  const std::vector<HostAnchor> anchors = read(text, &ok, &error);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(anchors.size(), 3u);
  EXPECT_EQ(anchors[0].key_type, BR_KEYTYPE_RSA);
  EXPECT_EQ(anchors[0].n.size(), 256u);
  EXPECT_TRUE(anchors[0].ca);
  EXPECT_EQ(host_ca_subject(anchors[0]), "Test, Test RSA Root");
  EXPECT_EQ(anchors[1].key_type, BR_KEYTYPE_EC);
  EXPECT_EQ(anchors[1].curve, BR_EC_secp256r1);
  EXPECT_EQ(anchors[1].q.size(), 65u);  // an uncompressed point
  EXPECT_TRUE(anchors[1].ca);
  EXPECT_FALSE(anchors[2].ca);
  EXPECT_EQ(host_ca_subject(anchors[2]), "www.test");
}

TEST_F(Certificates, DamagedTextFailsWhole) {
  const std::string good = read_text(path("rsa.pem"));
  const std::string body_start = good.substr(0, good.find('\n') + 1);
  std::string flipped = good;
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';  // a changed byte in the DER
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut before its end line", good.substr(0, good.rfind("-----END"))},
      {"only the begin line", body_start},
      {"garbage", "\x01\x02 not a certificate at all \xff\xfe\n"},
      {"empty", ""},
      {"not base64", body_start + "!!!!****\n-----END CERTIFICATE-----\n"},
      {"a good one, then a cut one", good + good.substr(0, good.size() - 40)},
      {"a key alone", read_text(path("ec.key"))},
      {"base64 of no certificate", body_start + "AAAA\n-----END CERTIFICATE-----\n"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    std::string error;
    const std::vector<HostAnchor> anchors = read(c.text, &ok, &error);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(anchors.empty() || !ok) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A changed byte inside the signature or a key may still decode: it must
  // at least not be taken as something else than one certificate.
  bool ok = false;
  std::string error;
  const std::vector<HostAnchor> anchors = read(flipped, &ok, &error);
  EXPECT_TRUE(!ok || anchors.size() == 1u);
}

TEST_F(Certificates, AKeyBearSslDoesNotCheckIsLeftOutOnlyWhenAsked) {
  const std::string text = read_text(path("rsa.pem")) + read_text(path("ed.pem")) + read_text(path("ec.pem"));
  std::vector<HostAnchor> anchors;
  std::string error;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  EXPECT_FALSE(host_ca_read_pem(bytes, text.size(), &anchors, &error));
  EXPECT_NE(error.find("certificate 2: "), std::string::npos) << error;
  std::size_t skipped = 0;
  ASSERT_TRUE(host_ca_read_pem(bytes, text.size(), &anchors, &error, &skipped)) << error;
  EXPECT_EQ(anchors.size(), 2u);
  EXPECT_EQ(skipped, 1u);
  const std::string alone = read_text(path("ed.pem"));
  EXPECT_FALSE(host_ca_read_pem(reinterpret_cast<const unsigned char*>(alone.data()), alone.size(), &anchors, &error,
                                &skipped));
  EXPECT_NE(error.find("no certificate with a key BearSSL checks"), std::string::npos) << error;
}

TEST_F(Certificates, TheToolWritesATableOfCaCertificatesOnly) {
  const std::string out = path("table.cpp");
  // The bundle's Ed25519 root is left out.
  write_text(path("bundle.pem"), read_text(path("rsa.pem")) + read_text(path("ed.pem")) + read_text(path("ec.pem")));
  ASSERT_EQ(tool("--all " + path("bundle.pem") + " " + out), 0);
  const std::string table = read_text(out);
  EXPECT_NE(table.find("tls_anchors_built = 2;"), std::string::npos);
  EXPECT_NE(table.find("BR_KEYTYPE_RSA"), std::string::npos);
  EXPECT_NE(table.find("BR_KEYTYPE_EC, {.ec = {23,"), std::string::npos);  // secp256r1
  EXPECT_NE(table.find("// Test, Test RSA Root"), std::string::npos);
  // An extra file adds its CA certificates to the default set, which takes
  // none of these test roots.
  ASSERT_EQ(tool("--extra=" + path("ec.pem") + " " + path("bundle.pem") + " " + out), 0);
  EXPECT_NE(read_text(out).find("tls_anchors_built = 1;"), std::string::npos);

  // Refused, and no table left behind: a server certificate, a cut file,
  // garbage, a bundle without any default root, a missing file.
  write_text(path("cut.pem"), read_text(path("rsa.pem")).substr(0, 300));
  write_text(path("garbage.pem"), "garbage\n");
  const std::string refused[] = {
      "--all --extra=" + path("server.pem") + " " + path("bundle.pem"),
      "--all " + path("cut.pem"),
      "--all " + path("garbage.pem"),
      path("bundle.pem"),
      "--all " + path("missing.pem"),
  };
  for (const std::string& arguments : refused) {
    std::remove(out.c_str());
    EXPECT_EQ(tool(arguments + " " + out), 1) << arguments;
    EXPECT_FALSE(exists(out)) << arguments;
  }
}

// The default set is chosen by the roots' common names: a bundle where some
// are missing still gives the others, and says which it lacks.
TEST_F(Certificates, TheDefaultSetTakesItsRootsByNameAndSaysWhichAreMissing) {
  const std::string out = path("table.cpp");
  write_text(path("some.pem"), read_text(path("rsa.pem")) + read_text(path("isrg.pem")));
  std::string said;
  ASSERT_EQ(tool(path("some.pem") + " " + out, &said), 0) << said;
  const std::string table = read_text(out);
  EXPECT_NE(table.find("tls_anchors_built = 1;"), std::string::npos);
  EXPECT_NE(table.find("// Test, ISRG Root X1"), std::string::npos);
  EXPECT_EQ(table.find("Test RSA Root"), std::string::npos);
  EXPECT_NE(said.find("no root named \"GTS Root R1\""), std::string::npos) << said;
  EXPECT_NE(said.find("no root named \"ISRG Root X2\""), std::string::npos) << said;
  EXPECT_EQ(said.find("\"ISRG Root X1\""), std::string::npos) << said;
  // The whole bundle asks for no names.
  ASSERT_EQ(tool("--all " + path("some.pem") + " " + out, &said), 0) << said;
  EXPECT_EQ(said.find("no root named"), std::string::npos) << said;
  // The list marks the default set's roots.
  ASSERT_EQ(tool("--list " + path("some.pem"), &said), 0) << said;
  EXPECT_NE(said.find("* EC  Test, ISRG Root X1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("  RSA Test, Test RSA Root\n"), std::string::npos) << said;
}

TEST_F(Certificates, CaFileAddsAnchorsUpToTheRoom) {
  const std::uint16_t built = tls_anchor_count();
  std::string error;
  ASSERT_TRUE(host_ca_add_file(path("server.pem"), &error)) << error;
  ASSERT_TRUE(host_ca_add_file(path("ec.pem"), &error)) << error;
  ASSERT_EQ(tls_anchor_count(), built + 2);
  // The server's own certificate is trusted as itself, not as an authority.
  EXPECT_EQ(tls_anchors[built].flags, 0u);
  EXPECT_EQ(tls_anchors[built + 1].flags, static_cast<unsigned>(BR_X509_TA_CA));
  EXPECT_EQ(tls_anchors[built + 1].pkey.key_type, BR_KEYTYPE_EC);
  EXPECT_EQ(tls_anchors[built + 1].pkey.key.ec.qlen, 65u);
  EXPECT_FALSE(host_ca_add_file(path("missing.pem"), &error));
  std::string many;
  for (int i = 0; i < TLS_ANCHORS_EXTRA; ++i) many += read_text(path("rsa.pem"));
  write_text(path("many.pem"), many);
  EXPECT_FALSE(host_ca_add_file(path("many.pem"), &error));
  EXPECT_NE(error.find("more certificates"), std::string::npos) << error;
  EXPECT_LE(tls_anchor_count(), built + TLS_ANCHORS_EXTRA);
}

}  // namespace
