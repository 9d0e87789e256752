#!/bin/sh
# Makes the certificates and keys of the in-memory TLS server of the browser's
# scenarios (tls_certs.h): a test CA, servers signed by it (ECDSA P-256 for
# secure.test and *.wild.test, RSA-2048 for rsa.test), and a CA that is not
# trusted. The scenarios set the PC's clock, so the dates of the day this ran
# only need to lie inside the validity they test against (2027-2036).
set -eu
out=${1:-tls_certs.h}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ext() { printf 'basicConstraints=CA:FALSE\nsubjectAltName=%s\n' "$1" > "$2"; }
openssl ecparam -name prime256v1 -genkey -noout -out ca.key
openssl req -x509 -new -key ca.key -subj "/CN=Pelorax Test CA" -days 3650 -out ca.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl ecparam -name prime256v1 -genkey -noout -out other.key
openssl req -x509 -new -key other.key -subj "/CN=Other CA" -days 3650 -out other.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl ecparam -name prime256v1 -genkey -noout -out ec.key
openssl req -new -key ec.key -subj "/CN=secure.test" -out ec.csr
ext "DNS:secure.test,DNS:*.wild.test" ec.ext
openssl x509 -req -in ec.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3600 -extfile ec.ext -out ec.pem
openssl x509 -req -in ec.csr -CA other.pem -CAkey other.key -CAcreateserial -days 3600 -extfile ec.ext -out ec_other.pem
openssl genrsa -out rsa.key 2048
openssl req -new -key rsa.key -subj "/CN=rsa.test" -out rsa.csr
ext "DNS:rsa.test" rsa.ext
openssl x509 -req -in rsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3600 -extfile rsa.ext -out rsa.pem
der() { openssl "$1" -in "$2" -outform DER -out "$3"; }
der x509 ca.pem ca.der; der x509 ec.pem ec.der; der x509 ec_other.pem ec_other.der; der x509 rsa.pem rsa.der
openssl ec -in ec.key -outform DER -out ec_key.der
openssl rsa -in rsa.key -traditional -outform DER -out rsa_key.der
{
  echo "// Made by make_certs.sh: the test CA, its servers and one it does not sign."
  echo "#pragma once"
  for f in ca ec ec_other rsa ec_key rsa_key; do
    echo "constexpr unsigned char kTls_$f[] = {"
    od -An -v -tx1 "$f.der" | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1,/g'
    echo "};"
  done
  echo "constexpr const char* kTlsValidFrom = \"$(openssl x509 -in ec.pem -noout -startdate | cut -d= -f2)\";"
} > "$OLDPWD/$out"
