#!/usr/bin/env python3
"""Draws devededaza.ico: a shield with a keyhole, at 16, 32 and 48 pixels.

Run it again after changing the drawing; the .ico beside it is what the
build uses, so building needs no Python.
"""
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 4  # per axis, for smooth edges

SHIELD = (0x1F, 0x4E, 0x8C)
RIM = (0x0E, 0x2A, 0x52)
KEYHOLE = (0xF4, 0xF6, 0xF8)


def inside_shield(x, y):
    """x, y in 0..1. A flat top and sides that curve into a point."""
    if y < 0.08 or y > 0.95:
        return False
    half = 0.40 if y < 0.55 else 0.40 * (1 - ((y - 0.55) / 0.40) ** 1.6)
    return abs(x - 0.5) <= half


def inside_rim(x, y):
    return inside_shield(x, y) and not inside_shield(0.5 + (x - 0.5) * 1.18, 0.08 + (y - 0.08) * 1.12)


def inside_keyhole(x, y):
    if (x - 0.5) ** 2 + (y - 0.40) ** 2 <= 0.11 ** 2:
        return True
    return 0.40 <= y <= 0.72 and abs(x - 0.5) <= 0.045 + (y - 0.40) * 0.12


def pixel(size, px, py):
    total = [0.0, 0.0, 0.0]
    alpha = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not inside_shield(x, y):
                continue
            colour = KEYHOLE if inside_keyhole(x, y) else RIM if inside_rim(x, y) else SHIELD
            for i in range(3):
                total[i] += colour[i]
            alpha += 1
    if alpha == 0:
        return (0, 0, 0, 0)
    r, g, b = (int(c / alpha + 0.5) for c in total)
    return (b, g, r, int(255 * alpha / SAMPLES ** 2 + 0.5))


def image(size):
    """A 32-bit DIB as an icon holds it: bottom-up rows, then the AND mask."""
    rows = []
    for py in reversed(range(size)):
        rows.append(b"".join(bytes(pixel(size, px, py)) for px in range(size)))
    mask_stride = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_stride * size)


def main(path):
    images = [image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "devededaza.ico")
