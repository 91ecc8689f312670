#!/usr/bin/env python3
"""corpus_streams.py PDF OUTDIR [PASSWORD]: writes every stream of PDF as qpdf stores it
(decrypted, still encoded) and as qpdf decodes it, with OUTDIR/manifest.txt listing the streams
qpdf could decode whose filters are all among ours:
    raw-file decoded-file count (filter Predictor Colors BitsPerComponent Columns EarlyChange)...
Exits 1, saying why, when qpdf cannot read the file."""
import json
import os
import subprocess
import sys

OURS = {"/FlateDecode", "/Fl", "/LZWDecode", "/ASCII85Decode", "/A85", "/ASCIIHexDecode",
        "/RunLengthDecode", "/RL"}
KEYS = ("/Predictor", "/Colors", "/BitsPerComponent", "/Columns", "/EarlyChange")
DEFAULTS = (1, 1, 8, 1, 1)

pdf, out = sys.argv[1], sys.argv[2]
password = sys.argv[3] if len(sys.argv) > 3 else ""


def qpdf_json(prefix, level):
    run = subprocess.run(["qpdf", f"--password={password}", "--json", "--json-key=qpdf", "--json-stream-data=file",
                          f"--json-stream-prefix={os.path.join(out, prefix)}", f"--decode-level={level}",
                          pdf], capture_output=True)
    if run.returncode not in (0, 3):
        sys.exit(f"qpdf cannot read {pdf}: {run.stderr.decode(errors='replace').strip()}")
    return json.loads(run.stdout)["qpdf"][1]


def as_list(value):
    return value if isinstance(value, list) else [value]


def params(entry):
    if entry is None or entry == "null":
        return DEFAULTS
    if not isinstance(entry, dict):
        return None
    values = []
    for key, default in zip(KEYS, DEFAULTS):
        value = entry.get(key, default)
        if not isinstance(value, int):
            return None
        values.append(value)
    return tuple(values)


lines = []
raw, decoded = qpdf_json("raw", "none"), qpdf_json("dec", "specialized")
for key, obj in raw.items():
    stream = obj.get("stream") if isinstance(obj, dict) else None
    if not stream or "/Filter" not in stream["dict"]:
        continue
    done = decoded.get(key, {}).get("stream")
    if not done or "/Filter" in done["dict"] or "datafile" not in done:
        continue
    filters = as_list(stream["dict"]["/Filter"])
    parms = as_list(stream["dict"].get("/DecodeParms", [None] * len(filters)))
    if len(parms) != len(filters) or not all(isinstance(f, str) and f in OURS for f in filters):
        continue
    settings = [params(p) for p in parms]
    if None in settings:
        continue
    fields = [stream["datafile"], done["datafile"], str(len(filters))]
    for f, setting in zip(filters, settings):
        fields += [f[1:]] + [str(v) for v in setting]
    lines.append(" ".join(fields))
with open(os.path.join(out, "manifest.txt"), "w") as f:
    f.write("".join(line + "\n" for line in lines))
