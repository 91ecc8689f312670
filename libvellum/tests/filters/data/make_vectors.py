#!/usr/bin/env python3
"""Writes the filter test vectors into this folder, encoded by tools that are not ours:
Python's zlib and base64, netpbm's pnmtopng (libpng), libtiff's raw2tiff/tiffcp and
Ghostscript's LZW filters. Each vector is NAME.in (encoded) and NAME.out (decoded); vectors.txt
lists them with their decode parameters:
    name filter Predictor Colors BitsPerComponent Columns EarlyChange
Run it again only to refresh the vectors (tool versions may change the encoded bytes)."""
import base64
import os
import random
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TMP = tempfile.mkdtemp()
manifest = []


def put(name, encoded, decoded, filt, predictor=1, colors=1, bpc=8, columns=1, early=1):
    with open(os.path.join(HERE, name + ".in"), "wb") as f:
        f.write(encoded)
    if decoded is not None:
        with open(os.path.join(HERE, name + ".out"), "wb") as f:
            f.write(decoded)
    manifest.append(f"{name} {filt} {predictor} {colors} {bpc} {columns} {early}")


def tmp(name):
    return os.path.join(TMP, name)


def content_text(seed, count):
    """Text shaped like a page content stream: operators, numbers and strings."""
    rnd = random.Random(seed)
    ops = ["BT", "ET", "Tf", "Td", "Tj", "re f", "m", "l", "S", "q", "Q", "cm", "rg"]
    lines = []
    for _ in range(count):
        nums = " ".join(f"{rnd.uniform(0, 600):.2f}" for _ in range(rnd.randint(1, 6)))
        word = "".join(rnd.choice("abcdefghij klmnop") for _ in range(rnd.randint(0, 30)))
        lines.append(f"{nums} {rnd.choice(ops)} ({word}) Tj")
    return ("\n".join(lines) + "\n").encode()


def image(seed, width, height, samples, maxval):
    """Gradients with noise, so that every PNG row type changes the data."""
    rnd = random.Random(seed)
    out = []
    for y in range(height):
        for x in range(width):
            for c in range(samples):
                v = (x * (c + 1) * 7 + y * 5 + rnd.randint(0, maxval // 8 + 1)) % (maxval + 1)
                out.append(v)
    return out


def pack(values, width, samples, bpc):
    """Samples packed into rows as PDF stores them: from the high bit, rows byte-aligned."""
    out = bytearray()
    row_len = width * samples
    for start in range(0, len(values), row_len):
        row = values[start:start + row_len]
        if bpc == 16:
            for v in row:
                out += struct.pack(">H", v)
        elif bpc == 8:
            out += bytes(row)
        else:
            acc, nbits = 0, 0
            for v in row:
                acc = (acc << bpc) | v
                nbits += bpc
                if nbits == 8:
                    out.append(acc)
                    acc, nbits = 0, 0
            if nbits:
                out.append(acc << (8 - nbits))
    return bytes(out)


def gs_filter(src, dst, filt, params):
    ps = (f"/o ({dst}) (w) file << {params} >> /{filt} filter def /i ({src}) (r) file def "
          "{ i 4096 string readstring exch o exch writestring not {exit} if } loop o closefile")
    if filt.endswith("Decode"):
        ps = (f"/o ({dst}) (w) file def /i ({src}) (r) file << {params} >> /{filt} filter def "
              "{ i 4096 string readstring exch o exch writestring not {exit} if } loop o closefile")
    subprocess.run(["gs", "-q", "-sDEVICE=nullpage", "-dNOPAUSE", "-dBATCH", "-dNOSAFER", "-c", ps],
                   check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# --- Flate -------------------------------------------------------------------------------------
text = content_text(1, 1500)
plain = zlib.compress(text, 9)
put("flate_plain", plain, text, "FlateDecode")
truncated = plain[: len(plain) // 2]
put("flate_truncated", truncated, zlib.decompressobj().decompress(truncated), "FlateDecode")
put("flate_trailing", plain + b"\r\nendstream garbage \x00\xff", text, "FlateDecode")

parts = [content_text(s, 300) for s in (2, 3, 4)]
co = zlib.compressobj(6)
blocks = [co.compress(parts[0]) + co.flush(zlib.Z_FULL_FLUSH),
          co.compress(parts[1]) + co.flush(zlib.Z_FULL_FLUSH),
          co.compress(parts[2]) + co.flush()]
put("flate_flushed", b"".join(blocks), b"".join(parts), "FlateDecode")
damaged = bytearray(b"".join(blocks))
damaged[2] |= 0x06  # first block of the first part: block type 3, which does not exist
assert bytes(damaged).find(b"\x00\x00\xff\xff", 3) == len(blocks[0]) - 4
put("flate_damaged_then_flush", bytes(damaged), parts[1] + parts[2], "FlateDecode")


# --- PNG predictors (libpng through pnmtopng) ----------------------------------------------------
def png_idat(png):
    pos, idat, ihdr = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return ihdr, idat


# name, width, height, samples, maxval, bpc, PNG colour type
png_images = [
    ("gray8", 61, 23, 1, 255, 8, 0),
    ("rgb8", 33, 17, 3, 255, 8, 2),
    ("rgba8", 19, 11, 4, 255, 8, 6),
    ("rgb16", 13, 9, 3, 65535, 16, 2),
    ("gray1", 37, 13, 1, 1, 1, 0),
    ("gray2", 29, 7, 1, 3, 2, 0),
    ("gray4", 15, 9, 1, 15, 4, 0),
]
png_types = [("none", "-nofilter", 10), ("sub", "-sub", 11), ("up", "-up", 12),
             ("avg", "-avg", 13), ("paeth", "-paeth", 14), ("adaptive", None, 15)]
for i, (name, w, h, samples, maxval, bpc, ctype) in enumerate(png_images):
    values = image(10 + i, w, h, samples, maxval)
    if samples == 4:
        header = f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH 4\nMAXVAL {maxval}\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
    else:
        header = f"{'P5' if samples == 1 else 'P6'}\n{w} {h}\n{maxval}\n"
    raster = pack(values, w, samples, 16 if maxval > 255 else 8)
    write(tmp(name + ".pnm"), header.encode() + raster)
    for tname, option, predictor in png_types:
        # pnmtopng takes no alpha; pamtopng does, with libpng's own choice of row types.
        if samples == 4 and option:
            continue
        args = ["pamtopng" if samples == 4 else "pnmtopng"] + ([option] if option else []) + [tmp(name + ".pnm")]
        ihdr, idat = png_idat(subprocess.run(args, check=True, capture_output=True).stdout)
        assert ihdr[:4] == (w, h, bpc, ctype) and ihdr[6] == 0, (name, ihdr)
        put(f"png_{name}_{tname}", idat, pack(values, w, samples, bpc), "FlateDecode",
            predictor, samples, bpc, w)


# --- TIFF predictor 2 and TIFF LZW (libtiff) ---------------------------------------------------
def tiff_strip(path):
    data = read(path)
    assert data[:4] == b"MM\x00\x2a", "big-endian TIFF expected"
    (ifd,) = struct.unpack(">I", data[4:8])
    (count,) = struct.unpack(">H", data[ifd:ifd + 2])
    tags = {}
    for k in range(count):
        tag, typ, n, value = struct.unpack(">HHI4s", data[ifd + 2 + 12 * k: ifd + 14 + 12 * k])
        if tag in (273, 279):
            assert n == 1, "one strip expected"
        tags[tag] = struct.unpack(">H", value[:2])[0] if typ == 3 else struct.unpack(">I", value)[0]
    assert tags.get(266, 1) == 1, "bits must be stored from the high bit down"
    return data[tags[273]: tags[273] + tags[279]]


def libtiff_encode(name, raster, w, h, samples, bpc, compression):
    photometric = "rgb" if samples == 3 else "minisblack"
    raw, first, final = tmp(name + ".raw"), tmp(name + "_le.tif"), tmp(name + ".tif")
    # raw2tiff reads 16-bit samples in host (little-endian) order; tiffcp -B writes them big-endian.
    if bpc == 16:
        raster = b"".join(raster[k + 1:k + 2] + raster[k:k + 1] for k in range(0, len(raster), 2))
    write(raw, raster)
    subprocess.run(["raw2tiff", "-M", "-w", str(w), "-l", str(h), "-b", str(samples), "-d",
                    "short" if bpc == 16 else "byte", "-p", photometric, "-r", str(h), raw, first], check=True)
    subprocess.run(["tiffcp", "-B", "-r", str(h), "-c", compression, first, final], check=True)
    return tiff_strip(final)


tiff_images = [("gray8", 57, 19, 1, 8), ("rgb8", 31, 13, 3, 8), ("rgb16", 11, 7, 3, 16),
               ("gray16", 23, 5, 1, 16)]
for i, (name, w, h, samples, bpc) in enumerate(tiff_images):
    values = image(30 + i, w, h, samples, (1 << bpc) - 1)
    raster = pack(values, w, samples, bpc)
    put(f"tiff_{name}_flate", libtiff_encode(name, raster, w, h, samples, bpc, "zip:2"), raster,
        "FlateDecode", 2, samples, bpc, w)
    put(f"tiff_{name}_lzw", libtiff_encode(name, raster, w, h, samples, bpc, "lzw:2"), raster,
        "LZWDecode", 2, samples, bpc, w)

photo = pack(image(40, 120, 90, 3, 255), 120, 3, 8)
put("lzw_libtiff", libtiff_encode("photo", photo, 120, 90, 3, 8, "lzw"), photo, "LZWDecode")

# PackBits is RunLengthDecode without the end-of-data byte 128, which the encoder never writes.
runs = bytes(b for k in range(6000) for b in ([k % 7] * (k % 13) + [k % 251, (k * 3) % 256]))[:40000]
packbits = libtiff_encode("runs", runs, 400, 100, 1, 8, "packbits")
put("runlength_eod", packbits + b"\x80garbage after the end", runs, "RunLengthDecode")
put("runlength_no_eod", packbits, runs, "RunLengthDecode")


# --- LZW (Ghostscript) --------------------------------------------------------------------------
write(tmp("text"), text)
for early in (0, 1):
    gs_filter(tmp("text"), tmp(f"text.lzw{early}"), "LZWEncode", f"/EarlyChange {early}")
    put(f"lzw_gs_early{early}", read(tmp(f"text.lzw{early}")), text, "LZWDecode", early=early)


def lzw_without_clear(data, early):
    """LZW codes that keep going once the table is full, with no Clear code at all. No
    independent tool writes such data (and Ghostscript, qpdf and MuPDF all refuse to read it),
    so this small encoder follows the LZW definition; the expected output is its input."""
    table = {bytes([i]): i for i in range(256)}
    next_code, width, acc, nbits, out = 258, 9, 0, 0, bytearray()

    def emit(code):
        nonlocal acc, nbits
        acc, nbits = (acc << width) | code, nbits + width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    current = b""
    for byte in data:
        candidate = current + bytes([byte])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code <= 4094:
            table[candidate] = next_code
            next_code += 1
            # The decoder defines each entry one code later than the encoder.
            if next_code - 1 + early in (512, 1024, 2048):
                width += 1
        current = bytes([byte])
    emit(table[current])
    emit(257)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


for early in (0, 1):
    put(f"lzw_full_table_early{early}", lzw_without_clear(text, early), text, "LZWDecode", early=early)


# A bomb: about 30 kB of codes that expand to 64 MB of zeros.
put("lzw_bomb", lzw_without_clear(bytes(64 << 20), 1), None, "LZWDecode")


# --- ASCII85 (base64.a85encode) -----------------------------------------------------------------
rnd = random.Random(50)
samples85 = [bytes(rnd.randrange(256) for _ in range(n)) for n in range(0, 10)]
samples85.append(bytes(8) + b"\x01\x02\x03" + bytes(4) + b"tail!")
samples85.append(bytes(rnd.randrange(256) if rnd.random() < 0.7 else 0 for _ in range(997)))
for k, data in enumerate(samples85):
    encoded = base64.a85encode(data, adobe=True, wrapcol=23)
    assert encoded.startswith(b"<~")
    put(f"ascii85_{k}", encoded[2:], data, "ASCII85Decode")
whole = bytes(range(256)) * 2
put("ascii85_no_end_marker", base64.a85encode(whole, adobe=True)[2:-2], whole, "ASCII85Decode")

with open(os.path.join(HERE, "vectors.txt"), "w") as f:
    f.write("\n".join(manifest) + "\n")
