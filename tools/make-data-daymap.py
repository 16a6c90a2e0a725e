#!/usr/bin/env python3
"""Mends the black band along the Antarctic coast of the Blue Marble day map.

The Blue Marble mosaic has no data for a strip of the Southern Ocean next to
the Antarctic coast: it is stored as near-black pixels that show on the map as
a black band. Those pixels take the colour of the open water just north of
where the strip begins in their column, averaged over 301 columns so the
filled water is smooth, and the coast meets open water as in the rest of the
map. The ice shelves and everything north of 50 degrees S stay as they are.

Usage: make-data-daymap.py IN.ppm OUT.ppm
Binary PPM (P6) files as djpeg reads and cjpeg writes them. Deterministic.
"""
import sys

from ppm import read_ppm, write_ppm

# Only the far south is touched (latitudes south of 50 degrees S).
SOUTH_OF_LAT = -50.0
# Deep Southern Ocean, for a column with no open water near it.
DEFAULT_WATER = bytes((2, 12, 58))


def is_gap(r, g, b):
    """The mosaic's missing data: almost black, at most a trace of blue."""
    return r <= 8 and g <= 8 and b <= 34


def is_open_water(r, g, b):
    return b >= r + 25 and b >= g + 10 and r + g + b < 330


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    w, h, day = read_ppm(sys.argv[1])
    first_row = int((90.0 - SOUTH_OF_LAT) / 180.0 * h)

    def px(x, y):
        i = (y * w + x) * 3
        return day[i], day[i + 1], day[i + 2]

    # The gap, grown by a pixel so no dark fringe of the compressed edge stays.
    gap = bytearray(w * h)
    for y in range(first_row, h):
        for x in range(w):
            if is_gap(*px(x, y)):
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        gap[(y + dy) * w + (x + dx) % w] = 1

    # Each column's open water just north of where its gap begins.
    sums = []
    for x in range(w):
        top = next((y for y in range(first_row, h) if gap[y * w + x]), None)
        acc = [0, 0, 0, 0]
        if top is not None:
            for y in range(max(top - 30, 0), top - 3):
                c = px(x, y)
                if not gap[y * w + x] and is_open_water(*c):
                    acc = [acc[0] + c[0], acc[1] + c[1], acc[2] + c[2], acc[3] + 1]
        sums.append(acc)
    # Smoothed along the row over 301 columns (wrapping round the date line),
    # so the filled water has no streaks.
    RADIUS = 150
    prefix = [(0, 0, 0, 0)]
    for acc in sums + sums + sums:
        p = prefix[-1]
        prefix.append((p[0] + acc[0], p[1] + acc[1], p[2] + acc[2], p[3] + acc[3]))
    fill = []
    for x in range(w):
        lo, hi = x + w - RADIUS, x + w + RADIUS + 1
        n = prefix[hi][3] - prefix[lo][3]
        fill.append(bytes(int(round((prefix[hi][k] - prefix[lo][k]) / n)) for k in range(3)) if n else DEFAULT_WATER)

    mended = 0
    for y in range(first_row, h):
        for x in range(w):
            if gap[y * w + x] and sum(px(x, y)) <= 330:  # ice next to the gap stays
                i = (y * w + x) * 3
                day[i:i + 3] = fill[x]
                mended += 1
    write_ppm(sys.argv[2], w, h, day)
    print(f"make-data-daymap: {mended} pixels of the Antarctic gap filled", file=sys.stderr)


if __name__ == "__main__":
    main()
