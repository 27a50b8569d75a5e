#pragma once

#include <cmath>

double DegToRad(double degrees);

// Turns (px, py) about (cx, cy) counter-clockwise (y up). The inputs are taken by value, so the
// outputs may name the variables that supplied px and py.
void RotateAbout(double cx, double cy, double px, double py, double cosA, double sinA, double& outX,
                 double& outY);
void RotateAboutByAngle(double cx, double cy, double px, double py, double angle, double& outX,
                        double& outY);

constexpr double ProjectionThreshold = 1e-8;

// Perspective projection through the origin. Returns 0 and leaves the outputs untouched when
// z is within 1e-8 of the viewer's plane or not a number; a negative z projects mirrored.
// Inline, since every launched star projects its whole path at once.
inline int ProjectPoint(double x, double y, double z, double focal, double& outX, double& outY)
{
    if (std::isnan(z) || std::fabs(z) < ProjectionThreshold) {
        return 0;
    }
    const double k = focal / z;
    outX = k * x;
    outY = k * y;
    return 1;
}
