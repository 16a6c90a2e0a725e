#!/usr/bin/env python3
"""Converts the CQ and ITU zone outlines (GeoJSON) into the KML form the map
window reads: data/cq.xml and data/itu.xml.

Usage: tools/make-data-zones.py SOURCE_FOLDER OUTPUT_FOLDER
SOURCE_FOLDER holds cqzones.geojson and ituzones.geojson (HB9HIL's
hamradio-zones-geojson, MIT). The output is deterministic: running the script
again gives byte-identical files.

Each zone ring becomes a Placemark with a LineString in the first folder (named
after its zone, which the program ignores), each zone's label position a
Placemark with a Point in the second folder, named with the set's prefix
("WAZ" or "ITU"), a blank and the zone number.
"""
import json
import os
import sys
from xml.sax.saxutils import escape


def number(v):
    if isinstance(v, int) or (isinstance(v, float) and v.is_integer()):
        return str(int(v))
    return repr(round(v, 5))


def rings(geometry):
    if geometry["type"] == "Polygon":
        return geometry["coordinates"]
    if geometry["type"] == "MultiPolygon":
        return [ring for poly in geometry["coordinates"] for ring in poly]
    raise ValueError("unexpected geometry " + geometry["type"])


def convert(src, dst, key, prefix, title):
    with open(src, encoding="utf-8") as f:
        data = json.load(f)
    features = sorted(data["features"], key=lambda ft: ft["properties"][key + "_number"])
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<kml xmlns="http://www.opengis.net/kml/2.2">',
           '<Document>',
           '<name>%s</name>' % escape(title),
           '<!-- Converted by tools/make-data-zones.py from hamradio-zones-geojson (HB9HIL), MIT licence. -->',
           '<Folder>',
           '<name>%s</name>' % escape(title),
           '<Folder>',
           '<name>Boundaries</name>']
    for ft in features:
        zone = ft["properties"][key + "_number"]
        for ring in rings(ft["geometry"]):
            coords = " ".join("%s,%s,0" % (number(p[0]), number(p[1])) for p in ring)
            out.append("<Placemark><name>%s %d</name><LineString><coordinates>%s</coordinates></LineString></Placemark>"
                       % (prefix, zone, coords))
    out += ['</Folder>', '<Folder>', '<name>Labels</name>']
    for ft in features:
        zone = ft["properties"][key + "_number"]
        lat, lon = ft["properties"][key + "_name_loc"]
        out.append("<Placemark><name>%s %d</name><Point><coordinates>%s,%s,0</coordinates></Point></Placemark>"
                   % (prefix, zone, number(lon), number(lat)))
    out += ['</Folder>', '</Folder>', '</Document>', '</kml>', '']
    with open(dst + ".tmp", "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    os.replace(dst + ".tmp", dst)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    convert(os.path.join(src, "cqzones.geojson"), os.path.join(dst, "cq.xml"), "cq_zone", "WAZ", "CQ zones")
    convert(os.path.join(src, "ituzones.geojson"), os.path.join(dst, "itu.xml"), "itu_zone", "ITU", "ITU zones")


if __name__ == "__main__":
    main()
