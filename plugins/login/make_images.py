#!/usr/bin/env python3
"""Draws the login page's pictures as PNG files into the folder given.

The pictures are plain: the background is a dark gradient, the social
buttons' letters their marks' colours. Written with zlib alone, so that the
build needs no image library. (The logos are drawings in the page's bundle.)
"""
import struct
import sys
import zlib


def png(path, width, height, pixel):
    """Writes an RGBA PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                  chunk(b"IEND", b""))


def main(folder):
    png(folder + "/welcome_screen-min.png", 320, 180,
        lambda x, y: (20 + x // 16, 30 + y // 12, 40 + (x + y) // 20, 255))
    png(folder + "/fb-logo-letter.png", 24, 24,
        lambda x, y: (255, 255, 255, 255) if 9 <= x < 13 or (6 <= y < 9 and 9 <= x < 18) else (59, 89, 152, 255))
    png(folder + "/google-logo-letter.png", 24, 24,
        lambda x, y: (66, 133, 244, 255) if (x - 12) ** 2 + (y - 12) ** 2 < 100 else (0, 0, 0, 0))


if __name__ == "__main__":
    main(sys.argv[1])
