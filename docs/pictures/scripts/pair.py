#!/usr/bin/env python3
"""Cuts a region out of a picture, or the same region out of two pictures
side by side, for a fault that only shows from one frame to the next (a
surface that flickers).

    pair.py OUT.png X Y WIDTH HEIGHT FIRST.png [SECOND.png]

Reads the 8-bit, non-interlaced PNGs the game writes, with no library
beyond Python's own; two halves are parted by a 4-pixel white bar.
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace or colour not in CHANNELS:
        sys.exit(f"{path}: only 8-bit, non-interlaced grey or RGB(A) PNGs are read")
    step = CHANNELS[colour]
    stride = width * step
    raw = zlib.decompress(idat)
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up, corner = prior[i], prior[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + pred) & 255
        rows.append(row)
        prior = row
    # Everything as RGB.
    out = []
    for row in rows:
        rgb = bytearray()
        for x in range(width):
            px = row[x * step : (x + 1) * step]
            rgb += bytes(px[:3]) if step >= 3 else bytes([px[0]] * 3)
        out.append(rgb)
    return width, height, out


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    # Filter 1 (the left neighbour) on every row.
    raw = b"".join(
        b"\x01" + bytes((r[i] - (r[i - 3] if i >= 3 else 0)) & 255 for i in range(len(r))) for r in rows
    )
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (7, 8):
        sys.exit(__doc__)
    out, (x, y, w, h), names = sys.argv[1], (int(v) for v in sys.argv[2:6]), sys.argv[6:]
    pictures = [read_png(name) for name in names]
    for name, (pw, ph, _) in zip(names, pictures):
        if x < 0 or y < 0 or x + w > pw or y + h > ph:
            sys.exit(f"{name}: the region {w}x{h} at {x},{y} is outside its {pw}x{ph}")
    bar = bytes([255] * 3 * 4)
    rows = [bar.join(p[2][y + j][3 * x : 3 * (x + w)] for p in pictures) for j in range(h)]
    write_png(out, len(pictures) * w + (len(pictures) - 1) * 4, rows)


if __name__ == "__main__":
    main()
