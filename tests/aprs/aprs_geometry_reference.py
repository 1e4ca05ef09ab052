#!/usr/bin/env python3
"""Reference values for the APRS map geometry tests, by other routes than the
code takes: the great-circle midpoint as the normalised sum of the two unit
vectors, the distance by the spherical law of cosines, and the initial bearing
from the target's components in the local east/north plane. Run it and paste
the rows into aprs_heardby_marker_builder_test.cpp and aprs_tap_popup_test.cpp."""
import math

R = 6371.0


def unit(lat, lon):
    f, l = math.radians(lat), math.radians(lon)
    return (math.cos(f) * math.cos(l), math.cos(f) * math.sin(l), math.sin(f))


def midpoint(a, b):
    va, vb = unit(*a), unit(*b)
    x, y, z = (va[0] + vb[0], va[1] + vb[1], va[2] + vb[2])
    return math.degrees(math.atan2(z, math.hypot(x, y))), math.degrees(math.atan2(y, x))


def distance(a, b):
    va, vb = unit(*a), unit(*b)
    dot = max(-1.0, min(1.0, sum(p * q for p, q in zip(va, vb))))
    return R * math.acos(dot)


def bearing(a, b):
    f, l = math.radians(a[0]), math.radians(a[1])
    east = (-math.sin(l), math.cos(l), 0.0)
    north = (-math.sin(f) * math.cos(l), -math.sin(f) * math.sin(l), math.cos(f))
    vb = unit(*b)
    e = sum(p * q for p, q in zip(east, vb))
    n = sum(p * q for p, q in zip(north, vb))
    return math.degrees(math.atan2(e, n)) % 360.0


PAIRS = [
    ("Helsinki to New York", (60.17, 24.94), (40.71, -74.01)),
    ("Sydney to Santiago", (-33.87, 151.21), (-33.45, -70.67)),
    ("Due north", (10.0, 20.0), (30.0, 20.0)),
    ("Across the antimeridian", (0.0, 170.0), (0.0, -170.0)),
]

for name, a, b in PAIRS:
    m = midpoint(a, b)
    print('{"%s", {%.2f, %.2f}, {%.2f, %.2f}, {%.9f, %.9f}, %.6f, %.6f},'
          % (name, a[0], a[1], b[0], b[1], m[0], m[1], distance(a, b), bearing(a, b)))
