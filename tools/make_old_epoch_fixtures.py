#!/usr/bin/python3
"""Writes tests/data/satellites/old_epoch_omm.xml and old_epoch_states.csv:
two deep-space element sets of the standard verification set whose epochs lie
in the last century (catalogue 23333, 1994, and 11801, 1980) as an OMM data
set, with their TEME states from Debian's python3-sgp4 (WGS-72) at a few
times after epoch. The program must take the EPOCH's four-digit year: read
as 2094 or 2080 the same elements land thousands of kilometres away.

    sudo apt-get install python3-sgp4
    /usr/bin/python3 tools/make_old_epoch_fixtures.py

The epoch day is rounded to six decimals (the precision the program hands to
the propagator) before both the OMM text and python3-sgp4 see it. The
fixtures are committed; the tests need no Python.
"""
import datetime as dt
import math
import os

from sgp4.api import Satrec, WGS72

from omm_fixture import ROOT, checksum, omm_entry, read_sets

OUT = os.path.join(ROOT, 'tests', 'data', 'satellites')
CHOSEN = {23333: 'OLD EPOCH 1994', 11801: 'OLD EPOCH 1980'}
MINUTES = (0.0, 360.0, 720.0, 1440.0)
UNIX0 = dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)


def main():
    sets = read_sets(CHOSEN)
    omm = ['<?xml version="1.0" encoding="UTF-8"?>', '<ndm xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">']
    states = ['# norad,unix_time,x_km,y_km,z_km,vx_km_s,vy_km_s,vz_km_s  (python3-sgp4, WGS-72, TEME; '
              'tolerance 1 m, 1e-6 km/s)']
    for num in sorted(sets):
        l1, l2 = sets[num]
        l1 = l1.ljust(69)
        yy = int(l1[18:20])
        year = 1900 + yy if yy >= 57 else 2000 + yy
        day = round(float(l1[20:32]), 6)
        l1 = checksum(l1[:20] + ('%012.8f' % day) + l1[32:])
        l2 = checksum(l2)
        epoch = dt.datetime(year, 1, 1, tzinfo=dt.timezone.utc) + dt.timedelta(days=day - 1.0)
        omm += omm_entry(num, CHOSEN[num], l1[9:17].strip() or 'UNKNOWN', epoch.strftime('%Y-%m-%dT%H:%M:%S.%f'),
                         l1, l2)
        sat = Satrec.twoline2rv(l1, l2, WGS72)
        t0 = (epoch - UNIX0).total_seconds()
        for minutes in MINUTES:
            t = int(math.floor(t0 + minutes * 60.0))
            jd = 2440587.5 + t / 86400.0
            whole = math.floor(jd - 0.5) + 0.5
            e, r, v = sat.sgp4(whole, jd - whole)
            if e != 0:
                continue
            states.append('%d,%d,%.6f,%.6f,%.6f,%.9f,%.9f,%.9f' % ((num, t) + tuple(r) + tuple(v)))
    omm.append('</ndm>')
    with open(os.path.join(OUT, 'old_epoch_omm.xml'), 'w') as f:
        f.write('\n'.join(omm) + '\n')
    with open(os.path.join(OUT, 'old_epoch_states.csv'), 'w') as f:
        f.write('\n'.join(states) + '\n')


if __name__ == '__main__':
    main()
