#!/usr/bin/env python3
"""Draws the skin cards' two looks into assets/sprites/ (run again after changing them).

A card is a rounded panel; the chosen one has a thick gold rim, the others a thin pale one.
Python's standard library only: the PNG is written by hand (zlib + struct).
"""
import os
import struct
import zlib

W, H = 160, 200
RADIUS = 26


def inside(x, y, inset):
    r = RADIUS - inset
    x0, y0, x1, y1 = inset, inset, W - inset, H - inset
    if x < x0 or x >= x1 or y < y0 or y >= y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def card(rim, rim_width, fill):
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            px, py = x + 0.5, y + 0.5
            if inside(px, py, rim_width):
                row += bytes(fill)
            elif inside(px, py, 0):
                row += bytes(rim)
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
                chunk(b"IEND", b""))


out = os.path.join(os.path.dirname(__file__), "..", "assets", "sprites")
os.makedirs(out, exist_ok=True)
fill = (38, 79, 122, 235)
png(os.path.join(out, "skin_card.png"), card((142, 202, 230, 200), 4, fill))
png(os.path.join(out, "skin_card_selected.png"), card((255, 213, 74, 255), 12, (52, 104, 150, 245)))
