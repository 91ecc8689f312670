#!/bin/sh
# Makes the seeds of fuzz_timestamp and fuzz_sigvalue with the openssl command: a token of a
# throwaway TSA over the fuzzer's data (with its certificate, accuracy and name), a whole response
# and a detached CMS signature.
set -eu
cd "$(dirname "$0")"
out=fuzz_timestamp
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/cnf" <<CNF
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ext_tsa ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tmp/serial
signer_cert = $tmp/tsa.pem
signer_key = $tmp/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256
accuracy = secs:1, millisecs:500, microsecs:100
clock_precision_digits = 3
tsa_name = yes
ess_cert_id_alg = sha256
CNF
echo 01 > "$tmp/serial"
openssl req -config "$tmp/cnf" -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tmp/tsa.key" \
  -out "$tmp/tsa.pem" -days 30 -subj '/C=DE/O=Example/CN=Seed TSA' -extensions ext_tsa 2>/dev/null
printf "the fuzzed token's data\0" > "$tmp/data"
openssl ts -query -data "$tmp/data" -sha256 -cert -out "$tmp/tsq"
openssl ts -reply -config "$tmp/cnf" -queryfile "$tmp/tsq" -out "$out/response" 2>/dev/null
openssl ts -reply -config "$tmp/cnf" -queryfile "$tmp/tsq" -token_out -out "$out/token" 2>/dev/null
# fuzz_sigvalue: a detached CMS signature with the signer's certificate, and the token again.
mkdir -p fuzz_sigvalue
openssl cms -sign -binary -outform DER -in "$tmp/data" -signer "$tmp/tsa.pem" -inkey "$tmp/tsa.key" -md sha256 \
  -out fuzz_sigvalue/cms
cp "$out/token" fuzz_sigvalue/token
