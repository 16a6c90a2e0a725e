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
SEA_MIN = 0.01        # smaller pieces of sea (square degrees) are gaps inside the land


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


def polygon_coords(geom, tol, min_area):
    """Simplified rings of the polygons of geom larger than min_area, largest first."""
    geom = geom.simplify(tol, preserve_topology=True)
    polys = geom.geoms if hasattr(geom, "geoms") else [geom]
    coords = []
    for p in sorted(polys, key=lambda g: (-g.area, g.bounds)):
        if isinstance(p, Polygon) and not p.is_empty and p.area >= min_area:
            coords.append([rounded(p.exterior.coords)] + [rounded(r.coords) for r in p.interiors])
    return coords


def ocean_zones(land, tol):
    """The nautical zones outside every land zone: 15-degree bands named like
    geo-tz's answers at sea (Etc/GMT-12 east of 172.5 E ... Etc/GMT+12 west of
    172.5 W). Cut from the full-detail land outline, so the seams between
    neighbouring land zones leave no slivers; pieces under SEA_MIN square
    degrees (lakes and gaps inside the land) are dropped."""
    out = []
    for n in range(-12, 13):
        west, east = max(-180.0, -n * 15 - 7.5), min(180.0, -n * 15 + 7.5)
        name = "Etc/GMT" if n == 0 else f"Etc/GMT{n:+d}"
        sea = Polygon([(west, -90), (east, -90), (east, 90), (west, 90)]).difference(land)
        coords = polygon_coords(sea, tol, SEA_MIN)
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

    features, merged = [], []
    for tzid in sorted(pieces):
        parts = without_seams(unary_union(pieces[tzid]).buffer(0))
        if not parts:
            continue
        zone = MultiPolygon(parts)
        merged.append(zone)
        coords = polygon_coords(zone, tol, tol * tol)
        if coords:
            features.append({"type": "Feature", "properties": {"tzid": tzid},
                             "geometry": {"type": "MultiPolygon", "coordinates": coords}})

    features.extend(ocean_zones(unary_union(merged), tol))

    with open(dst, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f, separators=(",", ":"))
    print(f"make-data-tz: {len(features)} zones (land and sea)", file=sys.stderr)


if __name__ == "__main__":
    main()
