#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ from the byte cases of the unit tests."""
import math
import pathlib
import struct

here = pathlib.Path(__file__).parent

# The mode-file target's inputs start with a count of piece lengths and the lengths themselves.
whole = b"\x00"
byte_by_byte = b"\x01\x01"
modefile = {
    "written": whole + b" 1 \r\n",
    "bare": whole + b"5",
    "blank-lines": whole + b"\r\n\r\n2",
    "tabs": whole + b"\t4\t9",
    "largest": whole + b"255",
    "zeros": whole + b"0003",
    "above": whole + b"256",
    "wraps": whole + b"18446744073709551623",
    "negative": whole + b"-1",
    "fraction": whole + b"3.0",
    "letter-after": whole + b"5x",
    "empty": whole,
    "blanks": whole + b" \t\r\n \r\n",
    "comma-first": whole + b",5",
    "comma": whole + b"2,5",
    "two-lines": byte_by_byte + b" 4 \r\n 1 \r\n",
    "nul": byte_by_byte + b"5\x00",
    "cuts": b"\x03\x00\x02\x01" + b"  128\r\n",
}

startup = {
    "saver": b"/s",
    "saver-upper": b"/S",
    "saver-colon": b"/s:",
    "saver-blank": b" /s",
    "settings": b"/c",
    "settings-args": b"/c:1234",
    "settings-upper": b"/C x",
    "none": b"",
    "preview": b"/p 1234",
    "password": b"/a 1234",
    "slash": b"/",
    "two-args": b"/c\x00x",
    "one-arg": b"/s\x00",
    "empty-arg": b"\x00",
    "blank-args": b"a\x00\x00b",
}

# The hack's inputs start with 1 when XSCREENSAVER_WINDOW is set, to the text up to the first NUL.
unset, env = b"\x00", b"\x01"
hack = {
    "xscreensaver": env + b"0x400001\x00--root",
    "mate": env + b"4194305",
    "root": unset + b"-root",
    "preview": env + b"0x400001\x00-window-id\x000x600002",
    "decimal-id": unset + b"--window-id\x0027262979",
    "largest-id": unset + b"-window-id\x000XFFFFFFFF",
    "too-large-id": unset + b"-window-id\x004294967296",
    "zero-id": unset + b"-window-id\x000x0",
    "signed-id": unset + b"-window-id\x00+5",
    "no-id": unset + b"-window-id",
    "own": env + b"1\x00--window\x00--mode\x005",
    "modes": env + b"1\x00-mode\x001\x00--root\x00--mode\x004",
    "bad-mode": env + b"1\x00--root\x00--mode\x0003",
    "bad-environment": env + b"window\x00--root",
    "empty-environment": env + b"\x00--root",
    "nothing": unset,
    "three-dashes": env + b"1\x00---root",
    "unknown": env + b"1\x00/s",
}

kilobyte = b"k" * 1024
wholefile = {
    "empty": b"",
    "spaces": b"   ",
    "words": b"  two  words  ",
    "line": b"\tline\r\n",
    "mixed": b" \t x \n ",
    "binary": b"a\x00b\xff",
    "kilobyte": kilobyte + b"!",
    "kilobyte-spaces": kilobyte + b"  ",
}

runtime = {
    "name": b"wayland-0\x00/run/user/1000",
    "path": b"/run/user/1000/wayland-0\x00/tmp",
    "no-runtime": b"wayland-0",
    "empty-runtime": b"wayland-0\x00",
    "empty-name": b"\x00/run/user/1000",
    "climbs": b"../../tmp/wayland-0\x00/run/user/1000",
    "slashes": b"//\x00//",
    "long": b"w" * 200 + b"\x00/" + b"r" * 200,
}



def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + b"\0" * (len(body) % 2)


def wave(fmt, samples, extra=b""):
    chunks = chunk(b"fmt ", fmt) + extra + chunk(b"data", samples)
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def fmt(tag, channels, rate, bits):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)


def extensible(channels, rate, bits, subtype):
    guid_tail = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
    return fmt(0xFFFE, channels, rate, bits) + struct.pack("<HHI", 22, bits, 3 if channels == 2 else 4) + \
        struct.pack("<H", subtype) + guid_tail


# A few cycles of a tone in each sample format the player takes.
tone = [math.sin(2 * math.pi * i / 16) for i in range(32)]
pcm8 = bytes(int(128 + 100 * x) for x in tone)
pcm16 = b"".join(struct.pack("<h", int(16000 * x)) for x in tone)
pcm16_stereo = b"".join(struct.pack("<hh", int(16000 * x), -int(16000 * x)) for x in tone)
float32 = b"".join(struct.pack("<f", 0.5 * x) for x in tone)
# GSM 6.10 decodes any bytes: two blocks of 65, 320 samples each, with the fact chunk's frame count.
gsm_format = struct.pack("<HHIIHHHH", 0x31, 1, 8000, 1625, 65, 0, 2, 320)
gsm = bytes((i * 37 + 11) % 256 for i in range(130))
sound = {
    "pcm8": wave(fmt(1, 1, 8000, 8), pcm8),
    "pcm16": wave(fmt(1, 1, 44100, 16), pcm16),
    "pcm16-stereo": wave(fmt(1, 2, 22050, 16), pcm16_stereo),
    "float": wave(fmt(3, 1, 48000, 32), float32),
    "extensible-pcm16": wave(extensible(2, 44100, 16, 1), pcm16_stereo),
    "extensible-float": wave(extensible(1, 48000, 32, 3), float32),
    "odd-data": wave(fmt(1, 1, 8000, 8), pcm8[:31]),
    "gsm": wave(gsm_format, gsm, chunk(b"fact", struct.pack("<I", 640))),
}



def outputs(*records):
    """Outputs as the layout target reads them: x, y, width, height and the scale in 120ths."""
    return b"".join(struct.pack("<iiiiI", *r) for r in records)


layout = {
    "one": outputs((0, 0, 1920, 1080, 120)),
    "two": outputs((0, 0, 1920, 1080, 120), (1920, 0, 2560, 1440, 180)),
    "left-above": outputs((-3840, -2160, 3840, 2160, 240), (0, 0, 1920, 1080, 120)),
    "largest": outputs((-(1 << 20), 0, 16384, 16384, 1920), ((1 << 20), 0, 16384, 16384, 120)),
    "too-large": outputs((0, 0, 20000, 20000, 120)),
    "far": outputs((2**31 - 100, 0, 1920, 1080, 120)),
    "scale-huge": outputs((0, 0, 1920, 1080, 2**32 - 1)),
}

# The configuration folder's inputs: flags (1 XDG_CONFIG_HOME set, 2 HOME set, 4 and 8 each placed
# in the target's tree of a link, a file, a folder anyone may write and a sticky one), then
# XDG_CONFIG_HOME, a NUL, HOME. The cases of the unit tests, then the tree's.
configpath = {
    "xdg": b"\x03/srv/conf\x00/home/u",
    "xdg-trailing": b"\x03/srv/conf//\x00/home/u",
    "xdg-root": b"\x01/",
    "xdg-empty": b"\x03\x00/home/u",
    "xdg-unset": b"\x02\x00/home/u",
    "xdg-relative": b"\x03conf\x00/home/u/",
    "no-home": b"\x00",
    "empty-home": b"\x03\x00",
    "relative-home": b"\x02\x00home",
    "tree-plain": b"\x05config",
    "tree-home": b"\x0a\x00home",
    "tree-link": b"\x05link/config",
    "tree-link-last": b"\x05link",
    "tree-file": b"\x05file/config",
    "tree-open": b"\x05open",
    "tree-sticky": b"\x05sticky",
    "tree-sticky-link": b"\x05sticky/link",
    "tree-dots": b"\x05./sticky//./config/",
    "tree-back": b"\x05sticky/../link",
}

for target, seeds in {"modefile": modefile, "startup": startup, "wholefile": wholefile,
                      "runtime": runtime, "hack": hack, "sound": sound, "layout": layout,
                      "configpath": configpath}.items():
    folder = here / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
