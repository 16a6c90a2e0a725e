#!/usr/bin/python3
"""Turns the call-sign prefix file cty.dat (AD1C's country files, as shipped in
Debian's hamradio-files) into the program's country database "country.xml".

cty.dat holds one entity per record:
    Name: CQ zone: ITU zone: continent: latitude: longitude (west positive):
        UTC offset: primary prefix:
        prefix,prefix,=full call,...;
A primary prefix beginning with "*" marks an entity that counts only for the
WAE award, not a DXCC entity; those are written as not active.

Each entity becomes one <Country> with the values as element texts; the
current prefix list is one <CountryPrefix> with an empty <EndDate>. The prefix
list keeps the prefixes (not the full calls marked "=") without their zone,
position and continent overrides, comma-separated.

usage: make-data-country.py <cty.dat> <source label> <out country.xml>
"""
import re
import sys
from xml.sax.saxutils import escape

OVERRIDES = re.compile(r"\(\d+\)|\[\d+\]|<[^>]*>|\{[^}]*\}|~[^~]*~")


def entities(text):
    """Yields (header fields, prefix text) per cty.dat record."""
    header, prefixes = None, []
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line[0].isspace():
            if header is not None:
                raise ValueError(f"record without ';' before: {line!r}")
            header = [f.strip() for f in line.split(":")]
            if len(header) < 9:
                raise ValueError(f"short header: {line!r}")
            prefixes = []
            continue
        if header is None:
            raise ValueError(f"prefix line outside a record: {line!r}")
        prefixes.append(line.strip())
        if line.rstrip().endswith(";"):
            yield header, "".join(prefixes).rstrip(";")
            header = None
    if header is not None:
        raise ValueError("last record has no ';'")


def number(text):
    # cty.dat writes plain decimals; normalise "-0.00" and keep two decimals.
    v = float(text)
    s = f"{v:.2f}"
    return "0.00" if s == "-0.00" else s


def main():
    src, label, dst = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(src, encoding="latin-1") as f:
        text = f.read()

    out = ['<?xml version="1.0" encoding="utf-8"?>',
           f"<!-- Call-sign prefixes of the DXCC and WAE entities, from {escape(label)}. -->",
           "<CountryList>"]
    count = active = 0
    for header, prefix_text in entities(text):
        name, cq, itu, cont, lat, lon_west, utc, primary = header[:8]
        wae_only = primary.startswith("*")
        prefix = primary.lstrip("*")
        plist = []
        for p in prefix_text.split(","):
            p = OVERRIDES.sub("", p.strip())
            if p and not p.startswith("=") and p not in plist:
                plist.append(p)
        count += 1
        active += 0 if wae_only else 1
        out += ["  <Country>",
                f"    <Active>{'false' if wae_only else 'true'}</Active>",
                f"    <CountryName>{escape(name)}</CountryName>",
                f"    <ArrlPrefix>{escape(prefix)}</ArrlPrefix>",
                f"    <Continent>{escape(cont)}</Continent>",
                f"    <CQZone>{int(cq)}</CQZone>",
                f"    <ITUZone>{int(itu)}</ITUZone>",
                f"    <Latitude>{number(lat)}</Latitude>",
                f"    <Longitude>{number(str(-float(lon_west)))}</Longitude>",
                f"    <UtcOffset>{number(str(-float(utc)))}</UtcOffset>",
                "    <CountryPrefixList>",
                "      <CountryPrefix>",
                f"        <PrefixList>{escape(','.join(plist))}</PrefixList>",
                "        <StartDate></StartDate>",
                "        <EndDate></EndDate>",
                "      </CountryPrefix>",
                "    </CountryPrefixList>",
                "  </Country>"]
    out.append("</CountryList>")
    with open(dst, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print(f"make-data-country: {count} entities, {active} active", file=sys.stderr)


if __name__ == "__main__":
    main()
