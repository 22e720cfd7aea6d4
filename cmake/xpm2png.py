"""Writes one of the dialog's icon images, the XPM arrays of a C header, as a PNG of that size: the
same pixels as the window icon, for the desktop's icon theme.

    python3 xpm2png.py HEADER SIZE OUT.png
"""
import struct
import sys
import zlib

from xpm import images


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows):
    # 8-bit RGBA, each row after the filter byte 0 (none).
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(source, size, out):
    with open(source, encoding="utf-8") as f:
        found = [image for image in images(f.read()) if image[0] == int(size)]
    if not found:
        sys.exit(f"{source}: no {size} x {size} image")
    with open(out, "wb") as f:
        f.write(png(*found[0]))


if __name__ == "__main__":
    main(*sys.argv[1:])
