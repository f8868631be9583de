#!/usr/bin/env python3
"""makeico.py OUTPUT.ico PNG...: a Windows icon from square RGBA PNGs (as rsvg-convert writes
them). Sizes below 256 are stored as 32-bit bitmaps with an AND mask, which every Windows reads;
256 is stored as the PNG itself, as Windows expects at that size."""
import struct
import sys
import zlib


def chunks(png):
    at = 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at : at + 8])
        yield kind, png[at + 8 : at + 8 + length]
        at += 12 + length


def rgba_rows(png):
    """The PNG's rows of RGBA bytes, top first, its filters undone."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("makeico: not a PNG")
    data = b""
    for kind, body in chunks(png):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                sys.exit("makeico: only 8-bit RGBA PNGs without interlacing")
        elif kind == b"IDAT":
            data += body
    raw = zlib.decompress(data)
    stride = width * 4
    prior = bytearray(stride)
    rows = []
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = prior[i]
            corner = prior[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + pred) & 0xFF
        rows.append(bytes(row))
        prior = row
    return width, height, rows


def bitmap_entry(width, height, rows):
    """A 32-bit bitmap, bottom row first, then its AND mask (set where fully transparent)."""
    mask_stride = (width + 31) // 32 * 4
    colour, mask = b"", b""
    for row in reversed(rows):
        colour += b"".join(bytes((row[x + 2], row[x + 1], row[x], row[x + 3]))
                           for x in range(0, len(row), 4))
        bits = bytearray(mask_stride)
        for x in range(width):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + colour + mask


def main():
    out, pngs = sys.argv[1], sys.argv[2:]
    images = []
    for name in pngs:
        with open(name, "rb") as f:
            png = f.read()
        width, height, rows = rgba_rows(png)
        images.append((width, height, png if width >= 256 else bitmap_entry(width, height, rows)))
    offset = 6 + 16 * len(images)
    directory, data = struct.pack("<HHH", 0, 1, len(images)), b""
    for width, height, body in images:
        # A size of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body),
                                 offset + len(data))
        data += body
    with open(out, "wb") as f:
        f.write(directory + data)


main()
