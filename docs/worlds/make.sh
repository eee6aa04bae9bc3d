#!/bin/sh
# The pictures of the five worlds, each the second level of its world after 3.5 s of the bot's
# play, at a phone's 390 x 844. Each is the last picture of a short animation: the sky lays its
# sun and moon out for the screen's shape once a frame has been drawn at it.
set -e
cd "$(dirname "$0")/../.."
out=docs/worlds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shot() {  # name, level
  sed "s/\"Level\": 1}/\"Level\": $2}/" $out/run.jsonl > "$tmp/run.jsonl"
  xvfb-run -a build/squish-run screenshot --script "$tmp/run.jsonl" --animate 2 --every 2 \
    --size 390x844 --out "$tmp/$1.apng"
  python3 - "$tmp/$1.apng" "$out/$1.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, header, frames = 8, None, []
while pos < len(data):
    n = struct.unpack(">I", data[pos:pos + 4])[0]
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    pos += 12 + n
    if kind == b"IHDR": header = body
    elif kind == b"fcTL": frames.append([body[4:12]])
    elif kind == b"IDAT" and frames: frames[-1].append(body)
    elif kind == b"fdAT": frames[-1].append(body[4:])
chunk = lambda k, b: struct.pack(">I", len(b)) + k + b + struct.pack(">I", zlib.crc32(k + b) & 0xFFFFFFFF)
last = frames[-1]
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", last[0] + header[8:]) + b"".join(chunk(b"IDAT", b) for b in last[1:])
open(sys.argv[2], "wb").write(png + chunk(b"IEND", b""))
PY
}
shot meadow 1
shot sunset 21
shot night 41
shot deep 61
shot candy 81
