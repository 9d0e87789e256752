#!/bin/sh
# The https end-to-end test's certificates, into the directory DIR: a CA
# (ca.pem, given to the program with --ca-file), servers it signs (ECDSA
# P-256 for secure.brs.test, RSA-2048 for rsa.brs.test), one that expired,
# one not valid yet, and a self-signed one.
# Usage: make_certs.sh DIR
set -eu
cd "$1"
q() { "$@" >/dev/null 2>&1; }
q openssl ecparam -name prime256v1 -genkey -noout -out ca.key
q openssl req -x509 -new -key ca.key -subj "/CN=Pelorax e2e CA" -days 30 -out ca.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
mkdir -p ca.db
: >ca.db/index.txt
echo 01 >ca.db/serial
cat >ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca.db/index.txt
serial = ca.db/serial
new_certs_dir = ca.db
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
CNF
# sign NAME KEYFILE SAN START END: a certificate of the CA's for the dates given.
sign() {
  q openssl req -new -key "$2" -subj "/CN=$1" -addext "subjectAltName=$3" -out "$1.csr"
  q openssl ca -batch -config ca.cnf -in "$1.csr" -out "$1.pem" -startdate "$4" -enddate "$5" -notext
}
q openssl ecparam -name prime256v1 -genkey -noout -out ec.key
q openssl genrsa -out rsa.key 2048
now=$(date -u +%Y%m%d%H%M%SZ)
later=$(date -u -d '+20 days' +%Y%m%d%H%M%SZ)
sign secure.brs.test ec.key DNS:secure.brs.test "$now" "$later" && mv secure.brs.test.pem ec.pem
sign rsa.brs.test rsa.key DNS:rsa.brs.test "$now" "$later" && mv rsa.brs.test.pem rsa.pem
sign old.brs.test ec.key DNS:secure.brs.test 20200101000000Z 20210101000000Z && mv old.brs.test.pem expired.pem
sign new.brs.test ec.key DNS:secure.brs.test 20400101000000Z 20410101000000Z && mv new.brs.test.pem future.pem
q openssl req -x509 -new -key ec.key -subj "/CN=secure.brs.test" -addext subjectAltName=DNS:secure.brs.test \
  -days 20 -out self.pem
