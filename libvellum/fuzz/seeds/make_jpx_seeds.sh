#!/bin/sh
# Makes the seeds of fuzz_jpx with OpenJPEG's own encoder: JP2 files and bare codestreams of
# one, three and four components, several resolution levels, subsampling and 16 bits. Each
# seed starts with the fuzzer's byte that picks the drawn size.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
def pnm(name, magic, comps, maxval):
    out = bytearray(b"%s\n24 16\n%d\n" % (magic, maxval))
    for y in range(16):
        for x in range(24):
            for c in range(comps):
                v = (x * 11 + y * 7 * (c + 1)) % (maxval + 1)
                out += v.to_bytes(2, "big") if maxval > 255 else bytes([v])
    open(d + "/" + name, "wb").write(out)
pnm("gray.pgm", b"P5", 1, 255)
pnm("rgb.ppm", b"P6", 3, 255)
pnm("gray16.pgm", b"P5", 1, 65535)
open(d + "/cmyk.raw", "wb").write(bytes((i * 13) & 255 for i in range(24 * 16 * 4)))
PY
seed() {  # name, selector byte (octal), input, output extension, options
  opj_compress -i "$tmp/$3" -o "$tmp/out.$4" $5 >/dev/null
  { printf "\\$2"; cat "$tmp/out.$4"; } > "fuzz_jpx/$1"
}
mkdir -p fuzz_jpx
seed gray_jp2 002 gray.pgm jp2 "-n 3"
seed rgb_j2k 044 rgb.ppm j2k "-n 4 -r 10"
seed rgb_sub 101 rgb.ppm jp2 "-n 2 -s 2,2"
seed gray16 003 gray16.pgm jp2 "-n 2"
seed cmyk 001 cmyk.raw jp2 "-n 2 -F 24,16,4,8,u"
