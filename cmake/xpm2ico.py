"""Writes the dialog's icon, the XPM images of a C header, as a Windows .ico: the same pixels as the
window icon, for the file's icon in Explorer. The larger sizes Explorer asks for are the same
images scaled up by whole pixels, 16 px three times and 32 px eight times, so that none is blurred.

    python3 xpm2ico.py HEADER OUT.ico
"""
import struct
import sys

from xpm import images
from xpm2png import png

# The size each larger image is made at, from the image of the size it is scaled from.
LARGER = {48: 16, 256: 32}


def scaled(image, size):
    width, height, rows = image
    k = size // width
    return size, height * k, [[pixel for pixel in row for _ in range(k)] for row in rows for _ in range(k)]


def entry(width, height, rows):
    """A 32-bit BMP entry: the header, bottom-up BGRA pixels, then the 1-bit mask."""
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    stride = (width + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if not a:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(source, out):
    with open(source, encoding="utf-8") as f:
        found = list(images(f.read()))
    by_width = {image[0]: image for image in found}
    found += [scaled(by_width[source], size) for size, source in LARGER.items()]
    found.sort(key=lambda image: image[0])
    # The 256 px image as PNG, which the system reads at that size and which keeps the file small.
    entries = [png(*image) if image[0] == 256 else entry(*image) for image in found]
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (width, height, _), e in zip(found, entries):
        data += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(e), offset)
        offset += len(e)
    with open(out, "wb") as f:
        f.write(data + b"".join(entries))


if __name__ == "__main__":
    main(*sys.argv[1:])
