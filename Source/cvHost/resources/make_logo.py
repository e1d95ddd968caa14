#!/usr/bin/env python3
# Writes cvLogo.png, the product logo the About page shows: 620 x 248, 8-bit RGB, a ring and three bars in
# the theme's accent blue on the window background. Usage: make_logo.py [output]
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 620, 248
BACKGROUND = (42, 42, 42)
ACCENT = (24, 131, 215)
LIGHT = (155, 155, 155)


def pixel(x, y):
    cx, cy = 124, 124
    r = math.hypot(x - cx, y - cy)
    if 70 <= r <= 96 and not (x > cx + 30 and abs(y - cy) < 34):
        return ACCENT
    for i, length in enumerate((380, 300, 220)):
        top = 80 + i * 36
        if 240 <= x < 240 + length and top <= y < top + 18:
            return ACCENT if i == 0 else LIGHT
    return BACKGROUND


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\x00" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
with open(sys.argv[1] if len(sys.argv) > 1 else "cvLogo.png", "wb") as out:
    out.write(png)
