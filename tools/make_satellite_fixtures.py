#!/usr/bin/python3
"""Writes the satellite fixtures of tests/data/satellites from outside
authorities: Debian's python3-sgp4 (TEME states), python3-skyfield (look
angles, geodetic sub-satellite points and rise times by a brute-force scan,
on top of python3-sgp4) and python3-ephem (look angles of the near-Earth sets
from its own, independent propagator; its sub-satellite latitude is
geocentric, so only the longitude and height are used).

    sudo apt-get install python3-sgp4 python3-skyfield python3-ephem
    /usr/bin/python3 tools/make_satellite_fixtures.py

The element sets are taken from the standard verification set
(tests/data/sgp4/SGP4-VER.TLE) with their epoch day rounded to six decimals,
the precision the program hands to the propagator, and written both as an OMM
XML data set (the program's input) and as two-line sets (the authorities'
input). The fixtures are committed; the tests need no Python.
"""
import datetime as dt
import math
import os
import sys

import ephem
import numpy as np
from sgp4.api import Satrec, WGS72
from skyfield.api import EarthSatellite, load, wgs84

from omm_fixture import checksum, omm_entry, read_sets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'tests', 'data', 'satellites')
CHOSEN = {  # catalogue number: name
    6251: 'DELTA 1 DEB',
    28057: 'CBERS 2',
    8195: 'MOLNIYA 2-14',
    28129: 'NAVSTAR 53',
    28626: 'XM-3',
}
OBSERVERS = [  # latitude, longitude (degrees), height (metres)
    (51.5, -0.1, 20.0),
    (-33.9, 151.2, 50.0),
    (0.0, 0.0, 0.0),
    (69.6, 18.9, 300.0),
    (40.0, -100.0, 1500.0),
]
UNIX0 = dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)


def epoch_datetime(year, day):
    return dt.datetime(year, 1, 1, tzinfo=dt.timezone.utc) + dt.timedelta(days=day - 1.0)


def main():
    os.makedirs(OUT, exist_ok=True)
    sets = read_sets(CHOSEN)
    omm = ['<?xml version="1.0" encoding="UTF-8"?>', '<ndm xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">']
    tle_out = []
    states = ['# norad,unix_time,x_km,y_km,z_km,vx_km_s,vy_km_s,vz_km_s  (python3-sgp4, WGS-72, TEME)']
    ts = load.timescale(builtin=True)
    header = 'norad,unix_time,obs_lat_deg,obs_lon_deg,obs_alt_m,az_deg,el_deg,range_km,range_rate_km_s,' \
             'sublat_deg,sublon_deg,alt_km'
    looks = ['# %s  (python3-skyfield, geodetic WGS-84, no refraction)' % header]
    ephem_looks = ['# %s  (python3-ephem %s, near-Earth sets, no refraction; sublat is geocentric)'
                   % (header, ephem.__version__)]
    passes = ['# norad,unix_time,obs_lat_deg,obs_lon_deg,obs_alt_m,aos_unix  '
              '(python3-skyfield: first whole second with elevation > 0 by a 1 s scan; 0: in view; '
              '-1: none within 432000 s)']
    for num in sorted(sets):
        l1, l2 = sets[num]
        yy = int(l1[18:20])
        year = 2000 + yy
        day = round(float(l1[20:32]), 6)
        l1 = checksum(l1[:20] + ('%012.8f' % day) + l1[32:])
        l2 = checksum(l2)
        tle_out += [CHOSEN[num], l1, l2]
        epoch = epoch_datetime(year, day)
        iso = epoch.strftime('%Y-%m-%dT%H:%M:%S.%f')
        omm += omm_entry(num, CHOSEN[num], l1[9:17].strip(), iso, l1, l2)

        sat = Satrec.twoline2rv(l1, l2, WGS72)
        body = ephem.readtle(CHOSEN[num], l1, l2)
        sky = EarthSatellite(l1, l2, CHOSEN[num], ts)
        t0 = int((epoch - UNIX0).total_seconds())
        for dt_s in (0, 3 * 3600 + 17, 36000 + 1, 86400 + 4321):
            t = t0 + dt_s
            when = UNIX0 + dt.timedelta(seconds=t)
            jd = 2440587.5 + t / 86400.0
            e, r, v = sat.sgp4(math.floor(jd - 0.5) + 0.5, jd - (math.floor(jd - 0.5) + 0.5))
            if e != 0:
                continue
            states.append('%d,%d,%.6f,%.6f,%.6f,%.9f,%.9f,%.9f' % ((num, t) + tuple(r) + tuple(v)))
            when_sf = ts.from_datetime(when)
            geoc = sky.at(when_sf)
            sub = wgs84.geographic_position_of(geoc)
            for lat, lon, alt in OBSERVERS:
                site = wgs84.latlon(lat, lon, elevation_m=alt)
                topo = (sky - site).at(when_sf)
                el, az, dist = topo.altaz()
                rates = topo.frame_latlon_and_rates(site)
                looks.append('%d,%d,%.4f,%.4f,%.1f,%.5f,%.5f,%.4f,%.6f,%.5f,%.5f,%.4f' % (
                    num, t, lat, lon, alt, az.degrees, el.degrees, dist.km, rates[5].km_per_s,
                    sub.latitude.degrees, sub.longitude.degrees, sub.elevation.km))
                if sat.no_kozai * 1440.0 / (2 * math.pi) < 6.4:  # deep space: ephem's older model differs
                    continue
                obs = ephem.Observer()
                obs.lat, obs.lon, obs.elevation = math.radians(lat), math.radians(lon), alt
                obs.pressure = 0
                obs.date = ephem.Date(when.replace(tzinfo=None))
                body.compute(obs)
                ephem_looks.append('%d,%d,%.4f,%.4f,%.1f,%.5f,%.5f,%.4f,%.6f,%.5f,%.5f,%.4f' % (
                    num, t, lat, lon, alt, math.degrees(body.az), math.degrees(body.alt), body.range / 1000.0,
                    body.range_velocity / 1000.0, math.degrees(body.sublat), math.degrees(body.sublong),
                    body.elevation / 1000.0))

        # Rise times by a brute-force scan: every 20 s over five days, then
        # second by second before the first sample above the horizon.
        for k, (lat, lon, alt) in enumerate(OBSERVERS):
            site = wgs84.latlon(lat, lon, elevation_m=alt)

            def elevations(times):
                tt = ts.from_datetimes([UNIX0 + dt.timedelta(seconds=int(x)) for x in times])
                return (sky - site).at(tt).altaz()[0].degrees

            t = t0 + 7200 + 3600 * k
            if elevations([t])[0] >= 0:
                # Start after this pass has set; one that stays in view answers 0.
                later = np.arange(t, t + 86400, 60)
                down = np.nonzero(elevations(later) < 0)[0]
                if len(down) == 0:
                    passes.append('%d,%d,%.4f,%.4f,%.1f,%d' % (num, t, lat, lon, alt, 0))
                    continue
                t = int(later[down[0]])
            coarse = np.arange(t, t + 432000 + 1, 20)
            up = np.nonzero(elevations(coarse) > 0)[0]
            aos = -1
            if len(up):
                fine = np.arange(max(t, int(coarse[up[0]]) - 20), int(coarse[up[0]]) + 1)
                aos = int(fine[np.nonzero(elevations(fine) > 0)[0][0]])
            passes.append('%d,%d,%.4f,%.4f,%.1f,%d' % (num, t, lat, lon, alt, aos))
        print('done', num, file=sys.stderr)

    omm.append('</ndm>')
    with open(os.path.join(OUT, 'fixture_omm.xml'), 'w') as f:
        f.write('\n'.join(omm) + '\n')
    with open(os.path.join(OUT, 'fixture_tle.txt'), 'w') as f:
        f.write('\n'.join(tle_out) + '\n')
    for name, rows in (('teme_states.csv', states), ('look_angles.csv', looks),
                       ('ephem_look_angles.csv', ephem_looks), ('passes.csv', passes)):
        with open(os.path.join(OUT, name), 'w') as f:
            f.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
