#!/usr/bin/python3
"""Writes a JPL binary ephemeris file (the layout JPL's own readers take) from
Debian's casacore-data-jpl-de405 table.

    tools/make-data-jpleph.py <DE405 table folder> <output file>

The casacore table keeps the DE405 header constants as big-endian doubles in
table.dat (keywords MJD0, dMJD, then the 156 JPL constants from DENUM on) and
one row per 32-day record in table.f0i: a little-endian array of 1018 doubles
holding the record's 1016 Chebyshev coefficients (the record's two Julian-date
words are not kept) and two zeros. Row r is JPL record r + 3, and row 0 starts
at JD 2436912.5.

The output has the two header records (titles, constant names, SS, NCON, AU,
EMRAT, IPT body by body, DENUM, LPT; then the constant values) and every data
record with its two Julian-date words put back, all little-endian, 8144 bytes
per record. The script checks that each body's Chebyshev series join across
every record boundary before it writes anything.
"""
import os
import re
import struct
import sys

RECORD_DOUBLES = 1018
RECORD_BYTES = RECORD_DOUBLES * 8
ROW_STRIDE = 12 + RECORD_BYTES + 4      # shape header, the array, padding
FIRST_JD = 2436912.5
DAYS = 32.0
# DE405's pointer table: first coefficient (1-based), coefficients per
# component, sub-intervals; Mercury .. Pluto, Moon, Sun, nutations.
IPT = [(3, 14, 4), (171, 10, 2), (231, 13, 2), (309, 11, 1), (342, 8, 1), (366, 7, 1),
       (387, 6, 1), (405, 6, 1), (423, 6, 1), (441, 13, 8), (753, 11, 2), (819, 10, 4)]
LPT = (899, 10, 4)


def read_constants(folder):
    data = open(os.path.join(folder, "table.dat"), "rb").read()
    words = [w.decode() for w in re.findall(rb"[ -~]{2,}", data)]
    text = " ".join(words)
    names = []
    for n in text[text.index("MJD0 "):].split():
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]{0,5}", n):
            break
        names.append(n)
    start = data.find(b"0002.0000") + 9      # the values follow the last version text
    values = struct.unpack(">%dd" % len(names), data[start:start + 8 * len(names)])
    consts = list(zip(names, values))[2:]    # from DENUM on
    if len(consts) != 156 or consts[0][0] != "DENUM" or consts[0][1] != 405.0:
        sys.exit("make-data-jpleph: unexpected constants in table.dat")
    return consts


def read_rows(folder):
    data = open(os.path.join(folder, "table.f0i"), "rb").read()
    rows = []
    off = 16
    while off + 12 + RECORD_BYTES <= len(data):
        ndim, n = struct.unpack("<2i", data[off + 4:off + 12])
        if ndim != 1 or n != RECORD_DOUBLES:
            break
        rows.append(struct.unpack("<%dd" % RECORD_DOUBLES, data[off + 12:off + 12 + RECORD_BYTES]))
        off += ROW_STRIDE
    if len(rows) < 1000:
        sys.exit("make-data-jpleph: too few rows in table.f0i")
    return rows


def cheb(coef, t):
    """Value of a Chebyshev series at t in [-1, 1]."""
    b0 = b1 = 0.0
    for c in reversed(coef[1:]):
        b0, b1 = 2 * t * b0 - b1 + c, b0
    return t * b0 - b1 + coef[0]


def check_joins(rows):
    worst = 0.0
    for body, (first, ncf, nsub) in enumerate(IPT[:11]):
        for r in range(len(rows) - 1):
            a, b = rows[r], rows[r + 1]
            for comp in range(3):
                last = first - 3 + ((nsub - 1) * 3 + comp) * ncf
                head = first - 3 + comp * ncf
                end = cheb(a[last:last + ncf], 1.0)
                beg = cheb(b[head:head + ncf], -1.0)
                worst = max(worst, abs(end - beg))
    if worst > 1.0:  # kilometres
        sys.exit("make-data-jpleph: records do not join (%.3f km)" % worst)
    return worst


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    consts = read_constants(sys.argv[1])
    rows = read_rows(sys.argv[1])
    worst = check_joins(rows)
    au = dict(consts)["AU"]
    emrat = dict(consts)["EMRAT"]
    last_jd = FIRST_JD + DAYS * len(rows)

    head = bytearray(RECORD_BYTES)
    titles = ["JPL Planetary Ephemeris DE405/LE405",
              "Start Epoch: JED= %9.1f" % FIRST_JD,
              "Final Epoch: JED= %9.1f" % last_jd]
    for i, t in enumerate(titles):
        head[84 * i:84 * i + 84] = t.ljust(84).encode()
    for i, (name, _) in enumerate(consts):
        head[252 + 6 * i:258 + 6 * i] = name.ljust(6).encode()
    struct.pack_into("<3d", head, 2652, FIRST_JD, last_jd, DAYS)
    struct.pack_into("<i", head, 2676, len(consts))
    struct.pack_into("<2d", head, 2680, au, emrat)
    struct.pack_into("<36i", head, 2696, *[v for body in IPT for v in body])
    struct.pack_into("<i", head, 2840, 405)
    struct.pack_into("<3i", head, 2844, *LPT)
    values = bytearray(RECORD_BYTES)
    struct.pack_into("<%dd" % len(consts), values, 0, *[v for _, v in consts])

    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "wb") as out:
        out.write(head)
        out.write(values)
        for r, row in enumerate(rows):
            jd0 = FIRST_JD + DAYS * r
            out.write(struct.pack("<2d", jd0, jd0 + DAYS))
            out.write(struct.pack("<%dd" % (RECORD_DOUBLES - 2), *row[:RECORD_DOUBLES - 2]))
    os.replace(tmp, sys.argv[2])
    print("make-data-jpleph: %d records, JD %.1f to %.1f, joins within %.2e km"
          % (len(rows), FIRST_JD, last_jd, worst), file=sys.stderr)


if __name__ == "__main__":
    main()
