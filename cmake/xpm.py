"""The XPM images of a C header, read for the build's icon writers."""
import re


def images(header):
    """Each XPM array of the header as (width, height, rows of (r, g, b, a))."""
    for body in re.findall(r"\[\]\s*=\s*\{(.*?)\};", header, re.S):
        lines = re.findall(r'"([^"]*)"', body)
        width, height, colours, per = map(int, lines[0].split())
        palette = {}
        for line in lines[1:1 + colours]:
            key, value = line[:per], line[per:].split()[-1]
            palette[key] = (0, 0, 0, 0) if value == "None" else (
                int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
        rows = [[palette[row[x * per:(x + 1) * per]] for x in range(width)]
                for row in lines[1 + colours:1 + colours + height]]
        yield width, height, rows
