#!/bin/sh
# Makes the seeds of fuzz_fax and fuzz_dct with independent encoders (Ghostscript, cjpeg).
# Each fax seed starts with the fuzzer's 6-byte parameter header.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
w, h = 61, 24
rows = bytearray()
for y in range(h):
    bits = [1 if ((x // (3 + y % 5)) + y // 4) % 2 else 0 for x in range(w)] + [1] * 7
    for i in range(0, w, 8):
        rows.append(int("".join(str(b) for b in bits[i:i + 8]), 2))
open(d + "/fax.raw", "wb").write(rows)
ppm = bytearray(b"P6\n24 16\n255\n")
for y in range(16):
    for x in range(24):
        ppm += bytes([x * 10, y * 15, (x * y) & 255])
open(d + "/in.ppm", "wb").write(ppm)
PY
fax() {  # name, K selector byte, flag byte, gs parameters
  cat > "$tmp/enc.ps" <<PS
/in ($tmp/fax.raw) (r) file def
/out ($tmp/fax.bin) (w) file def
/enc out << $4 /Columns 61 /Rows 24 >> /CCITTFaxEncode filter def
/buf 4096 string def
{ in buf readstring exch enc exch writestring not { exit } if } loop
enc closefile out closefile
PS
  gs -q -dNOSAFER -dBATCH -dNOPAUSE -dNODISPLAY "$tmp/enc.ps"
  printf "\\$(printf %o "$2")\\$(printf %o "$3")\\000\\075\\030\\007" > "fuzz_fax/$1"
  cat "$tmp/fax.bin" >> "fuzz_fax/$1"
}
fax g4 0 4 "/K -1"
fax g4-align 0 6 "/K -1 /EncodedByteAlign true"
fax g3 1 4 "/K 0"
fax g3-eol 1 5 "/K 0 /EndOfLine true"
fax g3-eol-align 1 7 "/K 0 /EndOfLine true /EncodedByteAlign true"
jpeg() {  # name, cjpeg options
  printf '\000\007' > "fuzz_dct/$1"
  # shellcheck disable=SC2086
  cjpeg $2 "$tmp/in.ppm" >> "fuzz_dct/$1"
}
jpeg baseline "-quality 50"
jpeg progressive "-progressive"
jpeg grey-restart "-grayscale -restart 1"
jpeg arithmetic "-arithmetic"
