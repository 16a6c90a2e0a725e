// Unpacks the time-zone polygons of the npm package geo-tz into one GeoJSON
// feature per line (properties: tzid), for make-data-tz.py to merge.
//
// geo-tz keeps the timezone-boundary-builder polygons cut into the tiles of a
// quadtree: a leaf either names the zones that fill its whole tile, or points
// at geobuf-encoded features clipped to the tile inside the ".geo.dat" file.
// Every piece is written out; the merge back into one outline per zone is done
// by the Python helper.
//
// usage: node make-data-tz.js <node_modules folder> <index.json> <geo.dat> > pieces.geojsonl
'use strict';

const fs = require('fs');
const path = require('path');

const [modules, indexPath, datPath] = process.argv.slice(2);
if (!modules || !indexPath || !datPath) {
  process.stderr.write('usage: node make-data-tz.js <node_modules> <index.json> <geo.dat>\n');
  process.exit(2);
}
const geobuf = require(path.resolve(modules, 'geobuf'));
const Pbf = require(path.resolve(modules, 'pbf'));

const index = JSON.parse(fs.readFileSync(indexPath, 'utf8'));
const dat = fs.readFileSync(datPath);
const out = [];

// geo-tz's own tile bounds: the root stops just short of the poles and the
// antimeridian; the outer edges are moved out to the full globe here.
function edge(v, limit) {
  return Math.abs(v) >= limit - 0.001 ? Math.sign(v) * limit : v;
}

function box(q) {
  const l = edge(q.left, 180), r = edge(q.right, 180);
  const b = edge(q.bottom, 90), t = edge(q.top, 90);
  return { type: 'Polygon', coordinates: [[[l, b], [r, b], [r, t], [l, t], [l, b]]] };
}

function walk(node, q, first) {
  if (node === undefined || node === null) return;
  if (Array.isArray(node)) {
    for (const i of node) {
      out.push(JSON.stringify({ type: 'Feature', properties: { tzid: index.timezones[i] }, geometry: box(q) }));
    }
    return;
  }
  if (typeof node.pos === 'number' && node.len) {
    const fc = geobuf.decode(new Pbf(dat.subarray(node.pos, node.pos + node.len)));
    for (const f of fc.features) {
      out.push(JSON.stringify({ type: 'Feature', properties: { tzid: f.properties.tzid }, geometry: f.geometry }));
    }
    return;
  }
  const midLat = first ? 0 : (q.top + q.bottom) / 2;
  const midLon = first ? 0 : (q.left + q.right) / 2;
  const child = {
    a: { top: q.top, bottom: midLat, left: midLon, right: q.right },
    b: { top: q.top, bottom: midLat, left: q.left, right: midLon },
    c: { top: midLat, bottom: q.bottom, left: q.left, right: midLon },
    d: { top: midLat, bottom: q.bottom, left: midLon, right: q.right },
  };
  for (const k of ['a', 'b', 'c', 'd']) {
    walk(node[k], child[k], false);
  }
}

walk(index.lookup, { top: 89.9999, bottom: -89.9999, left: -179.9999, right: 179.9999 }, true);
process.stdout.write(out.join('\n') + '\n');
