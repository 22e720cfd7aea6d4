#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ from the byte cases of the unit tests."""
import pathlib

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

display = {
    "local": b":0",
    "unix": b"unix:0",
    "screen": b"host:10.0",
    "ipv6": b"[::1]:0",
    "protocol": b"tcp/host:0",
    "path": b"/tmp/.X11-unix/X0",
    "long-host": b"h" * 120 + b":1",
    "wraps": b":99999999999",
    "no-number": b"unix:",
    "after-nul": b":0\x00:1",
    "garbage": b"\xff:\x01.[",
}

for target, seeds in {"modefile": modefile, "startup": startup, "wholefile": wholefile,
                      "display": display, "hack": hack}.items():
    folder = here / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
