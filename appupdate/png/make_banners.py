#!/usr/bin/env python3
"""Draws the update wizard's four banner pictures (resources 131..134, one per step) as PNG
files beside this script: a blue title band, and below it the step track whose marker for the
current step takes that step's colour (the captions' colours of the wizard). The step captions
themselves are labels the dialog lays over the banner. Pure Python, so the pictures can be made
again anywhere: python3 make_banners.py"""
import os
import struct
import zlib

WIDTH, HEIGHT = 347, 125
BAND = 56                      # the title band's height
TRACK_Y = 62.5                 # the step track's centre line
MARKER_X = [63, 140, 217, 294]  # the centres of the step captions (x + 25)
STEP_COLOURS = [(255, 146, 79), (99, 168, 254), (93, 196, 78), (93, 196, 78)]
IDLE = (217, 217, 217)
PAPER = (250, 250, 250)


TILES = [(15, 12), (31, 12), (15, 28), (31, 28)]  # the mark's tiles (left, top), 14 x 14


def rounded(fx, fy, left, top, width, height, radius):
    """Whether point (fx, fy) lies in the rounded rectangle."""
    if not (left <= fx <= left + width and top <= fy <= top + height):
        return False
    cx = min(max(fx, left + radius), left + width - radius)
    cy = min(max(fy, top + radius), top + height - radius)
    return (fx - cx) ** 2 + (fy - cy) ** 2 <= radius ** 2


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def coverage(px, py, shape):
    """The share of pixel (px, py) inside `shape`, sampled 4 x 4."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            if shape(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4):
                inside += 1
    return inside / 16


def banner(step):
    rows = []
    top, bottom = (72, 138, 206), (38, 92, 153)
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if y < BAND:
                colour = mix(top, bottom, y / (BAND - 1))
                # A soft sheen across the band's upper right.
                sheen = max(0.0, 1 - abs((x - 2.2 * y) - 220) / 140) * 0.18
                colour = mix(colour, (255, 255, 255), sheen)
                # The widgets' mark at the left: four rounded tiles, the last one lighter.
                if 14 <= x < 48 and 11 <= y < 45:
                    for i, (tx, ty) in enumerate(TILES):
                        tile = lambda fx, fy, tx=tx, ty=ty: rounded(fx, fy, tx, ty, 14, 14, 3)
                        c = coverage(x, y, tile)
                        if c:
                            colour = mix(colour, (255, 255, 255), c * (0.95 if i < 3 else 0.55))
            elif y == HEIGHT - 1:
                colour = (208, 208, 208)
            else:
                colour = PAPER
            if BAND <= y < BAND + 14:
                # The track: a thin line between the first and the last marker, then the markers.
                line = lambda fx, fy: MARKER_X[0] <= fx <= MARKER_X[-1] and abs(fy - TRACK_Y) <= 1
                c = coverage(x, y, line)
                if c:
                    colour = mix(colour, IDLE, c)
                for i, mx in enumerate(MARKER_X):
                    ring = lambda fx, fy, mx=mx: (fx - mx) ** 2 + (fy - TRACK_Y) ** 2 <= 5.5 ** 2
                    c = coverage(x, y, ring)
                    if c:
                        colour = mix(colour, STEP_COLOURS[i] if i == step else IDLE, c)
                    if i < step:
                        # Steps already done keep a small white dot.
                        dot = lambda fx, fy, mx=mx: (fx - mx) ** 2 + (fy - TRACK_Y) ** 2 <= 2 ** 2
                        c = coverage(x, y, dot)
                        if c:
                            colour = mix(colour, (255, 255, 255), c)
            row.append(colour)
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for step in range(4):
        with open(os.path.join(here, f"{131 + step}.png"), "wb") as out:
            out.write(png(banner(step)))
