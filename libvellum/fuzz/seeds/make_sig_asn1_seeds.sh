#!/bin/sh
# Makes the seeds of fuzz_sig_asn1 with the openssl command: a CMS signature, a certificate with
# extensions, a revocation archive around a CRL and an ASN.1 time, each after its kind byte.
set -eu
cd "$(dirname "$0")"
out=fuzz_sig_asn1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/cnf" <<'CNF'
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
CNF
openssl req -config "$tmp/cnf" -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tmp/key" \
  -out "$tmp/cert.pem" -days 30 -subj '/C=DE/O=Example/CN=Seed' \
  -addext 'keyUsage=critical,digitalSignature,nonRepudiation,decipherOnly' \
  -addext 'basicConstraints=critical,CA:TRUE,pathlen:2' \
  -addext 'extendedKeyUsage=timeStamping,1.3.6.1.4.1.311.10.3.12' \
  -addext 'subjectAltName=email:seed@example.org,URI:http://example.org/,IP:10.0.0.1,dirName:dn' \
  -addext 'nameConstraints=permitted;DNS:example.org' 2>/dev/null
openssl x509 -in "$tmp/cert.pem" -outform DER -out "$tmp/cert.der"
printf 'signed' > "$tmp/data"
openssl cms -sign -binary -outform DER -in "$tmp/data" -signer "$tmp/cert.pem" -inkey "$tmp/key" -md sha256 \
  -out "$tmp/cms.der"
# A one-CRL archive: SEQUENCE { [0] EXPLICIT SEQUENCE OF CRL }.
: > "$tmp/index"
cat >> "$tmp/cnf" <<CNF
[ ca ]
database = $tmp/index
crlnumber = $tmp/crlnumber
default_md = sha256
default_crl_days = 30
CNF
echo 01 > "$tmp/crlnumber"
openssl ca -config "$tmp/cnf" -name ca -gencrl -cert "$tmp/cert.pem" -keyfile "$tmp/key" -out "$tmp/crl.pem" 2>/dev/null
openssl crl -in "$tmp/crl.pem" -outform DER -out "$tmp/crl.der"
/usr/bin/python3 - "$tmp" "$out" <<'PY'
import sys
tmp, out = sys.argv[1], sys.argv[2]
def der(tag, body):
    n = len(body)
    if n < 128:
        head = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + head + body
crl = open(tmp + '/crl.der', 'rb').read()
archive = der(0x30, der(0xA0, der(0x30, crl)))
seeds = {
    'pkcs7': b'\x00' + open(tmp + '/cms.der', 'rb').read(),
    'archive': b'\x01' + archive,
    'certificate': b'\x02' + open(tmp + '/cert.der', 'rb').read(),
    'time': b'\x03' + b'20240101120000.294+0100',
}
for name, data in seeds.items():
    open(out + '/' + name, 'wb').write(data)
PY
