# Produces the reference table of geo_look_angle_test.cpp (run once, by hand):
#   /usr/bin/python3 look_angle_reference.py   (Debian python3-skyfield 1.45)
# WGS 84 ellipsoid, no refraction: target minus observer as ground points, then altaz().
from skyfield.api import load, wgs84
ts = load.timescale(builtin=True)
t = ts.utc(2024, 3, 1, 12, 0, 0)
GEO = 35786.062999999995
cases = [
    # name, obs lat, obs lon, target alt km, target lat, target lon
    ("overhead", 45.0, 10.0, 500.0, 45.0, 10.0),
    ("near overhead", 45.0, 10.0, 500.0, 45.5, 10.3),
    ("just below the horizon", 0.0, 0.0, 420.0, 0.0, 20.5),
    ("just above the horizon", 48.0, 11.0, 420.0, 68.2, 11.0),
    ("antipodal", 30.0, 40.0, 800.0, -30.0, -140.0),
    ("north pole observer", 90.0, 0.0, 600.0, 80.0, 45.0),
    ("south pole observer", -90.0, 0.0, 500.0, -85.0, -120.0),
    ("over the north pole", 70.0, 20.0, 800.0, 89.5, -160.0),
    ("date line south", -40.0, 179.5, 700.0, -35.0, -178.0),
    ("date line north", 52.0, -179.0, 500.0, 55.0, 178.0),
    ("geo QO-100 from London", 51.5, 0.0, GEO, 0.0, 25.78),
    ("geo QO-100 from Cape Town", -33.9, 18.4, GEO, 0.0, 25.78),
    ("geo QO-100 from Canberra", -35.3, 149.1, GEO, 0.0, 25.78),
    ("geo sub-satellite point", 0.0, 0.0, GEO, 0.0, 0.0),
]
for name, olat, olon, alt, tlat, tlon in cases:
    obs = wgs84.latlon(olat, olon)
    tgt = wgs84.latlon(tlat, tlon, elevation_m=alt * 1000.0)
    el, az, d = (tgt - obs).at(t).altaz()
    print(f'    {{"{name}", {olat!r}, {olon!r}, {alt!r}, {tlat!r}, {tlon!r}, {az.degrees:.10f}, {el.degrees:.10f}, {d.km:.7f}}},')
