"""What a screenshot shows, counted."""


def pixel_census(rgb):
    """(black, white, other) pixel counts of a screenshot."""
    planes = (rgb[0::3], rgb[1::3], rgb[2::3])

    def count(value):
        flag = bytes(1 if i == value else 0 for i in range(256))
        both = -1
        for plane in planes:
            both &= int.from_bytes(plane.translate(flag), "little")
        return both.bit_count()

    black, white = count(0), count(255)
    return black, white, len(planes[0]) - black - white


def white_discs(rgb, width):
    """How many separate white shapes a screenshot shows: discs, where they do not touch."""
    white = {i // 3 for i in range(0, len(rgb), 3) if rgb[i] == rgb[i + 1] == rgb[i + 2] == 255}
    shapes = 0
    while white:
        shapes += 1
        todo = [white.pop()]
        while todo:
            p = todo.pop()
            x = p % width
            for q in (p - width, p + width, p - 1 if x else -1, p + 1 if x + 1 < width else -1):
                if q in white:
                    white.remove(q)
                    todo.append(q)
    return shapes


def only_snow(census):
    """The census of a picture that is black with white discs, and nothing else; otherwise None."""
    return census if census and census[1] > 0 and census[2] == 0 else None


def changed(before, after):
    """How many bytes differ between two pictures of the same size."""
    difference = (int.from_bytes(before, "little") ^ int.from_bytes(after, "little")).to_bytes(len(before), "little")
    return len(difference) - difference.count(0)
