#!/usr/bin/python3
"""Turns GeoNames' cities15000.txt (every place of 15,000 people or more, with
countryInfo.txt and admin1Codes.txt beside it) into "World_Cities.csv".

Columns (the program reads City, Latitude, Longitude, Country and Region):
    0 City, 1 ASCII Name, 2 Latitude, 3 Longitude, 4 Population,
    5 Country, 6 Country Code, 7 Time Zone, 8 Region
A field that holds a comma is put in double quotes; a double quote or a
backslash inside a field is escaped with a backslash. Rows are sorted by the
city's ASCII name, then country, region and GeoNames id, so the table reads
alphabetically.

usage: make-data-cities.py <cities15000.txt> <countryInfo.txt> <admin1Codes.txt>
                           <source label> <out World_Cities.csv>
"""
import sys

HEADER = "City,ASCII Name,Latitude,Longitude,Population,Country,Country Code,Time Zone,Region"


def field(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"')
    if "," in text or text[:1] in (" ", "\t"):
        return f'"{text}"'
    return text


def read_tab(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            yield line.rstrip("\n").split("\t")


def main():
    cities, countries_path, admin1_path, label, dst = sys.argv[1:6]
    countries = {r[0]: r[4] for r in read_tab(countries_path) if len(r) > 4}
    regions = {r[0]: r[1] for r in read_tab(admin1_path) if len(r) > 1}

    rows = []
    for r in read_tab(cities):
        if len(r) < 19:
            raise ValueError(f"short GeoNames row: {r[:3]}")
        gid, name, ascii_name = r[0], r[1], r[2]
        lat, lon, cc, admin1, pop, tz = r[4], r[5], r[8], r[10], r[14], r[17]
        float(lat), float(lon)  # refuse a row whose position is no number
        country = countries.get(cc, cc)
        region = regions.get(f"{cc}.{admin1}", "")
        rows.append(((ascii_name.lstrip("'`\" -").casefold(), country, region, int(gid)),
                     [name, ascii_name, lat, lon, pop, country, cc, tz, region]))
    rows.sort(key=lambda t: t[0])

    with open(dst, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER + "\n")
        f.write(f"# {label}\n")
        for _, values in rows:
            f.write(",".join(field(v) for v in values) + "\n")
    print(f"make-data-cities: {len(rows)} cities", file=sys.stderr)


if __name__ == "__main__":
    main()
