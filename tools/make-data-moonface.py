#!/usr/bin/env python3
"""Makes the Moon panel's picture: the near side of the Moon, seen from the
Earth, from a cylindrical lunar map.

The map (longitude -180..180 from left to right with 0 in the middle, latitude
90..-90 from top to bottom) is projected orthographically onto a disc centred
on selenographic longitude 0, latitude 0, north up. The disc's radius is 0.4875
of the square image's side, as the Moon panel draws it; outside the disc the
picture is black. Each output pixel averages 3 x 3 bilinear samples, so the
limb is smooth.

Usage: make-data-moonface.py MAP.ppm SIZE OUT.ppm
MAP.ppm is a binary PPM (P6) as djpeg writes it. Deterministic.
"""
import math
import sys

from ppm import read_ppm, write_ppm

RADIUS = 0.4875
SUB = 3


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    w, h, src = read_ppm(sys.argv[1])
    size = int(sys.argv[2])
    if not 16 <= size <= 4096:
        sys.exit("SIZE must be 16..4096")

    def sample(lon, lat):
        # Bilinear, wrapping in longitude.
        fx = (lon + math.pi) / (2 * math.pi) * w - 0.5
        fy = (math.pi / 2 - lat) / math.pi * h - 0.5
        x0 = math.floor(fx)
        y0 = min(max(math.floor(fy), 0), h - 2)
        tx, ty = fx - x0, min(max(fy - y0, 0.0), 1.0)
        xa, xb = x0 % w, (x0 + 1) % w
        i00, i10 = (y0 * w + xa) * 3, (y0 * w + xb) * 3
        i01, i11 = ((y0 + 1) * w + xa) * 3, ((y0 + 1) * w + xb) * 3
        return [(src[i00 + c] + (src[i10 + c] - src[i00 + c]) * tx) * (1 - ty)
                + (src[i01 + c] + (src[i11 + c] - src[i01 + c]) * tx) * ty for c in range(3)]

    out = bytearray(size * size * 3)
    r = RADIUS * size
    c = size / 2.0
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0]
            for sj in range(SUB):
                for si in range(SUB):
                    u = (i + (si + 0.5) / SUB - c) / r
                    v = (c - (j + (sj + 0.5) / SUB)) / r
                    rr = u * u + v * v
                    if rr > 1.0:
                        continue
                    lat = math.asin(v)
                    lon = math.atan2(u, math.sqrt(max(1.0 - rr, 0.0)))
                    s = sample(lon, lat)
                    acc[0] += s[0]
                    acc[1] += s[1]
                    acc[2] += s[2]
            k = (j * size + i) * 3
            out[k:k + 3] = bytes(min(255, int(round(a / (SUB * SUB)))) for a in acc)
    write_ppm(sys.argv[3], size, size, out)


if __name__ == "__main__":
    main()
