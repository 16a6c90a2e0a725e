#!/usr/bin/python3
"""Merges the time-zone pieces written by make-data-tz.js into one outline per
zone, simplifies it and writes a GeoJSON FeatureCollection (properties: tzid),
sorted by zone name, for ogr2ogr to turn into a shapefile.

usage: make-data-tz.py <pieces.geojsonl> <tolerance in degrees> <out.geojson>
"""
import json
import sys
from collections import defaultdict

from shapely.geometry import MultiPolygon, Polygon, mapping, shape
from shapely.ops import unary_union

GRID = 1e-6           # the pieces' own precision (geobuf keeps six decimals)
SLIVER = 1e-7         # holes smaller than this (square degrees) are seams between pieces


def snap(coords):
    return [(round(x / GRID) * GRID, round(y / GRID) * GRID) for x, y in coords]


def snapped(geom):
    polys = geom.geoms if isinstance(geom, MultiPolygon) else [geom]
    out = []
    for p in polys:
        q = Polygon(snap(p.exterior.coords), [snap(r.coords) for r in p.interiors])
        if not q.is_valid:
            q = q.buffer(0)
        if not q.is_empty:
            out.append(q)
    return out


def without_seams(geom):
    polys = geom.geoms if isinstance(geom, MultiPolygon) else [geom]
    out = []
    for p in polys:
        holes = [r for r in p.interiors if Polygon(r).area > SLIVER]
        if p.area > SLIVER:
            out.append(Polygon(p.exterior, holes))
    return out


def rounded(coords):
    return [[round(x, 5), round(y, 5)] for x, y in coords]


def ocean_zones(features):
    """The nautical zones outside every land zone: 15-degree bands named like
    geo-tz's answers at sea (Etc/GMT-12 east of 172.5 E ... Etc/GMT+12 west of
    172.5 W)."""
    land = unary_union([shape(f["geometry"]).buffer(0) for f in features])
    out = []
    for n in range(-12, 13):
        west, east = max(-180.0, -n * 15 - 7.5), min(180.0, -n * 15 + 7.5)
        name = "Etc/GMT" if n == 0 else f"Etc/GMT{n:+d}"
        sea = Polygon([(west, -90), (east, -90), (east, 90), (west, 90)]).difference(land)
        polys = sea.geoms if hasattr(sea, "geoms") else [sea]
        coords = []
        for p in sorted(polys, key=lambda g: (-g.area, g.bounds)):
            if isinstance(p, Polygon) and not p.is_empty and p.area > SLIVER:
                coords.append([rounded(p.exterior.coords)] + [rounded(r.coords) for r in p.interiors])
        if coords:
            out.append({"type": "Feature", "properties": {"tzid": name},
                        "geometry": {"type": "MultiPolygon", "coordinates": coords}})
    return out


def main():
    src, tol, dst = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    pieces = defaultdict(list)
    with open(src, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            feat = json.loads(line)
            pieces[feat["properties"]["tzid"]].extend(snapped(shape(feat["geometry"])))

    features = []
    for tzid in sorted(pieces):
        merged = unary_union(pieces[tzid]).buffer(0)
        parts = without_seams(merged)
        if not parts:
            continue
        geom = MultiPolygon(parts).simplify(tol, preserve_topology=True)
        polys = geom.geoms if isinstance(geom, MultiPolygon) else [geom]
        coords = []
        for p in sorted(polys, key=lambda g: (-g.area, g.bounds)):
            if p.is_empty or p.area < tol * tol:
                continue
            coords.append([rounded(p.exterior.coords)] + [rounded(r.coords) for r in p.interiors])
        if coords:
            features.append({"type": "Feature", "properties": {"tzid": tzid},
                             "geometry": {"type": "MultiPolygon", "coordinates": coords}})

    features.extend(ocean_zones(features))

    with open(dst, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f, separators=(",", ":"))
    print(f"make-data-tz: {len(features)} zones (land and sea)", file=sys.stderr)


if __name__ == "__main__":
    main()
