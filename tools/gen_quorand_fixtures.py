#!/usr/bin/python3
"""Writes tests/data/astro/quorand_moon.csv: reference values for the Moon
from outside authorities, in the rows that tests/astro/FixtureTable.h reads
(source, tolerance, kind, numbers).

    tools/gen_quorand_fixtures.py <JPL binary DE405 file>

The JPL file is the one tools/make-data-jpleph.py writes (tools/make-data.sh
keeps it in build/make-data with --keep). Needs Debian's python3-ephem and
pluto-jpl-eph.

Kinds:
  moon_geo   JD (TDB), x, y, z: the geocentric Moon (AU, ICRF) read from the
             same JPL file by pluto-jpl-eph's testeph; tolerance in metres.
  moon_topo  UTC seconds since 1970, latitude, longitude (degrees), height
             (metres), right ascension (hours), declination (degrees),
             distance (km): the apparent topocentric place by python3-ephem
             (pressure 0). Tolerance: arc seconds for the angles; the
             distance tolerance in km is the last number of the row. The
             distance joins ephem's apparent geocentric place and distance
             (within 0.2 km of DE405) with the observer's WGS-84 position:
             ephem's own topocentric distance is first-order only.

ephem computes TT from its own Delta T model (about 108 s by 2050), while the
library takes TT as UTC plus the leap seconds plus 32.184 s and UT1 as UTC.
So ephem is given the UT at which its TT equals ours, and a longitude turned
by the Earth's rotation over the difference, so that both see the same
instant and the same observer in space.
"""
import calendar
import math
import os
import random
import subprocess
import sys
import tempfile

import ephem

TESTEPH = "/usr/lib/pluto/jpl-eph/testeph"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "astro", "quorand_moon.csv")
TT_MINUS_UTC = 37 + 32.184        # leap seconds in force since 2017
AU_KM = 149597870.691             # DE405


def geocentric_rows(jpl, rng):
    # Instants across the window, a record boundary and both window edges.
    jds = [2459580.5, 2459568.5 + 32.0, 2469807.5, 2462502.5, 2462502.5 + 0.123456]
    jds += [round(rng.uniform(2459580.5, 2469807.5), 6) for _ in range(20)]
    folder = tempfile.mkdtemp()
    testpo = os.path.join(folder, "testpo.405")
    with open(testpo, "w") as f:
        f.write("Moon relative to the Earth\nEOT\n")
        for jd in jds:
            for comp in (1, 2, 3):
                f.write("405  2000.01.01 %.6f 10  3  %d  0.0\n" % (jd, comp))
    out = subprocess.run([TESTEPH, jpl, "-f1", "-a", "-t" + testpo], capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 8 and parts[2] == "10" and parts[3] == "3":
            values[int(parts[0])] = parts[6]     # by line of the test file
    rows = []
    for i, jd in enumerate(jds):
        xyz = [values.get(3 * i + c) for c in (1, 2, 3)]
        if None in xyz:
            sys.exit("gen_quorand_fixtures: testeph gave no value for JD %.6f" % jd)
        rows.append("pluto-jpl-eph testeph,1.0,moon_geo,%.6f,%s,%s,%s" % (jd, xyz[0], xyz[1], xyz[2]))
    return rows


def ephem_ut_for(t_utc):
    """The UT (as an ephem date) at which ephem's TT equals UTC + TT_MINUS_UTC."""
    tt = ephem.Date(ephem.Date("1970/1/1") + t_utc / 86400.0 + TT_MINUS_UTC / 86400.0)
    ut = ephem.Date(tt - 69.0 / 86400.0)
    for _ in range(5):
        ut = ephem.Date(tt - ephem.delta_t(ut) / 86400.0)
    return ut


def topocentric_rows(rng):
    rows = []
    start = calendar.timegm((2022, 1, 2, 0, 0, 0))
    end = calendar.timegm((2049, 12, 30, 0, 0, 0))
    for i in range(40):
        t = rng.randrange(start, end)
        lat = rng.uniform(-70.0, 70.0) if i % 5 else (70.0 if i % 2 else -70.0)
        lon = rng.uniform(-180.0, 180.0)
        h = rng.uniform(0.0, 3000.0)
        ut = ephem_ut_for(t)
        t_ut = (float(ut) - float(ephem.Date("1970/1/1"))) * 86400.0
        turn = 360.98564736629 * (t - t_ut) / 86400.0
        o = ephem.Observer()
        o.lat = math.radians(lat)
        o.lon = math.radians(((lon + turn + 180.0) % 360.0) - 180.0)
        o.elevation = h
        o.pressure = 0
        o.date = ut
        m = ephem.Moon(o)
        ra, dec = float(m.ra), float(m.dec)
        # ephem's topocentric distance is a first-order one (off by up to 40
        # km), so the distance is composed from ephem's apparent geocentric
        # place and distance and the observer's WGS-84 place at the local
        # apparent sidereal time.
        geo = ephem.Moon(o.date)
        r = float(geo.earth_distance) * AU_KM
        gra, gdec = float(geo.g_ra), float(geo.g_dec)
        lst = float(o.sidereal_time())
        phi = math.radians(lat)
        f = 1.0 / 298.257223563
        c = 1.0 / math.sqrt(math.cos(phi) ** 2 + (1 - f) ** 2 * math.sin(phi) ** 2)
        s = (1 - f) ** 2 * c
        rxy = (6378.137 * c + h / 1000.0) * math.cos(phi)
        rz = (6378.137 * s + h / 1000.0) * math.sin(phi)
        obs = (rxy * math.cos(lst), rxy * math.sin(lst), rz)
        moon = (r * math.cos(gdec) * math.cos(gra), r * math.cos(gdec) * math.sin(gra), r * math.sin(gdec))
        dist = math.sqrt(sum((p - q) ** 2 for p, q in zip(moon, obs)))
        rows.append("python3-ephem %s,3.0,moon_topo,%d,%.6f,%.6f,%.1f,%.9f,%.8f,%.3f,5.0"
                    % (ephem.__version__, t, lat, lon, h, ra * 12.0 / math.pi, math.degrees(dec), dist))
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = random.Random(17)
    rows = geocentric_rows(sys.argv[1], rng) + topocentric_rows(rng)
    with open(OUT, "w") as f:
        f.write("# Generated by tools/gen_quorand_fixtures.py; do not edit by hand.\n")
        f.write("source,tolerance,kind,values...\n")
        f.write("\n".join(rows) + "\n")
    print("gen_quorand_fixtures: %d rows" % len(rows), file=sys.stderr)


if __name__ == "__main__":
    main()
