#pragma once
// The sub-points of the Sun and the Moon: where the body stands overhead,
// from the mean orbital elements of the astronomy routines.
#include <cstdint>

struct CSubPoint {
    double dLatRad = 0.0;   // -pi/2..pi/2
    double dLonRad = 0.0;   // east-positive, 0..2 pi
    double dHeightKm = 0.0; // of the position vector above the ellipsoid
};

// The sub-point of a geocentric equatorial position (km) at a Julian date
// (UT), on the WGS-72 ellipsoid.
CSubPoint EquatorialToSubPoint(double dJulianDay, double X, double Y, double Z);

// The sub-point of the Sun (1) or the Moon (2) at a UTC time.
CSubPoint GetBodySubPoint(int nBody, int64_t tUtc);
