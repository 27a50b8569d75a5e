#include "show/Geometry.h"

#include "show/Trig.h"

namespace {
constexpr double Pi = 3.141592653589793;
constexpr double OneOver180 = 0.005555555555555556;
} // namespace

double DegToRad(double degrees)
{
    // Multiplying by the stored reciprocal, in this order, makes 180 degrees exactly Pi.
    return (Pi * degrees) * OneOver180;
}

void RotateAbout(double cx, double cy, double px, double py, double cosA, double sinA, double& outX,
                 double& outY)
{
    const double dx = px - cx;
    const double dy = py - cy;
    outX = cx + (dx * cosA - dy * sinA);
    outY = cy + (dy * cosA + dx * sinA);
}

void RotateAboutByAngle(double cx, double cy, double px, double py, double angle, double& outX,
                        double& outY)
{
    // Our own sine and cosine: the platforms' differ in the last bit, and the paths must not.
    double sinA;
    double cosA;
    SineCosine(angle, sinA, cosA);
    RotateAbout(cx, cy, px, py, cosA, sinA, outX, outY);
}
