"""Helpers shared by the satellite fixture scripts: element sets of the
standard verification set (tests/data/sgp4/SGP4-VER.TLE) and their OMM XML
form."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def checksum(line):
    s = 0
    for ch in line[:68]:
        if ch.isdigit():
            s += int(ch)
        elif ch == '-':
            s += 1
    return line[:68] + str(s % 10)


def exp_field(text):
    """' 12808-3' -> 0.12808e-3"""
    text = text.strip()
    sign = -1.0 if text.startswith('-') else 1.0
    text = text.lstrip('+-')
    mant, exp = text[:-2], text[-2:]
    return sign * float('0.' + mant) * 10.0 ** int(exp)


def read_sets(chosen):
    """The first element set of each chosen catalogue number, as two lines."""
    sets = {}
    line1 = None
    with open(os.path.join(ROOT, 'tests', 'data', 'sgp4', 'SGP4-VER.TLE')) as f:
        for line in f:
            if line.startswith('1 '):
                line1 = line.rstrip('\n')
            elif line.startswith('2 '):
                num = int(line[2:7])
                if num in chosen and num not in sets:
                    sets[num] = (line1[:69], line[:69])
    return sets


def omm_entry(num, name, object_id, epoch_text, l1, l2):
    """The lines of one "omm" element for a two-line set."""
    ndot = float(l1[33:43].replace(' ', ''))
    nddot = exp_field(l1[44:52])
    bstar = exp_field(l1[53:61])
    return [
        '<omm id="CCSDS_OMM_VERS" version="2.0">',
        '<header><CREATION_DATE>2024-01-01T00:00:00</CREATION_DATE><ORIGINATOR>fixture</ORIGINATOR></header>',
        '<body><segment><metadata>',
        '<OBJECT_NAME>%s</OBJECT_NAME><OBJECT_ID>%s</OBJECT_ID><CENTER_NAME>EARTH</CENTER_NAME>'
        '<REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC</TIME_SYSTEM><MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY>'
        % (name, object_id),
        '</metadata><data><meanElements>',
        '<EPOCH>%s</EPOCH><MEAN_MOTION>%s</MEAN_MOTION><ECCENTRICITY>%s</ECCENTRICITY>'
        '<INCLINATION>%s</INCLINATION><RA_OF_ASC_NODE>%s</RA_OF_ASC_NODE>'
        '<ARG_OF_PERICENTER>%s</ARG_OF_PERICENTER><MEAN_ANOMALY>%s</MEAN_ANOMALY>'
        % (epoch_text, l2[52:63].strip(), '.' + l2[26:33], l2[8:16].strip(), l2[17:25].strip(),
           l2[34:42].strip(), l2[43:51].strip()),
        '</meanElements><tleParameters>',
        '<EPHEMERIS_TYPE>0</EPHEMERIS_TYPE><CLASSIFICATION_TYPE>U</CLASSIFICATION_TYPE>'
        '<NORAD_CAT_ID>%d</NORAD_CAT_ID><ELEMENT_SET_NO>999</ELEMENT_SET_NO><REV_AT_EPOCH>%s</REV_AT_EPOCH>'
        '<BSTAR>%.5g</BSTAR><MEAN_MOTION_DOT>%.8g</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>%.5g</MEAN_MOTION_DDOT>'
        % (num, l2[63:68].strip() or '0', bstar, ndot, nddot),
        '</tleParameters></data></segment></body></omm>',
    ]
