#include "show/Stars.h"

#include "show/Geometry.h"
#include "show/Random.h"
#include "show/Surface.h"

Star StarTable[MaxStars];

namespace {
// Far beyond any surface (sizes are 16-bit), yet small enough that adding the surface centre or
// a disc radius stays well inside int.
constexpr double OffSurface = 1e9;
} // namespace

int TruncToScreen(double value)
{
    if (value > -OffSurface && value < OffSurface) {
        return static_cast<int>(value);
    }
    // Beyond reach, or not a number: park the point far off the surface on its side.
    return value > 0 ? static_cast<int>(OffSurface) : -static_cast<int>(OffSurface);
}

void BoxPathRuns(Star& star)
{
    for (int run = 0; run < PathRuns; ++run) {
        // Point k is at index k - 1.
        const int first = run == 0 ? 0 : run * PathRunLength - 1;
        const int last = run * PathRunLength + PathRunLength - 2;
        PathBox box{star.pathX[first], star.pathX[first], star.pathY[first], star.pathY[first]};
        for (int k = first + 1; k <= last; ++k) {
            box.left = star.pathX[k] < box.left ? star.pathX[k] : box.left;
            box.right = star.pathX[k] > box.right ? star.pathX[k] : box.right;
            box.top = star.pathY[k] < box.top ? star.pathY[k] : box.top;
            box.bottom = star.pathY[k] > box.bottom ? star.pathY[k] : box.bottom;
        }
        star.runBox[run] = box;
    }
}

namespace {

// Fills slot n (1 to MaxStars) with a new star, its whole path worked out now.
void InitStar(int slot, double x, double y, double z, double speed, int headRed, int headGreen,
              int headBlue, double dampX, double dampY, double dampZ, int trailRed, int trailGreen,
              int trailBlue)
{
    Star& star = StarTable[slot - 1];
    star.active = 1;
    star.step = 0;
    star.lifetime = PathLength - static_cast<int>(RandUnit() * 30);
    star.trailRed = trailRed;
    star.trailGreen = trailGreen;
    star.trailBlue = trailBlue;
    star.launchRed = trailRed;
    star.launchGreen = trailGreen;
    star.launchBlue = trailBlue;
    star.headRed = headRed;
    star.headGreen = headGreen;
    star.headBlue = headBlue;
    star.dampX = dampX;
    star.dampY = dampY;
    star.dampZ = dampZ;

    // Straight at the viewer, then turned sideways and up or down by two angles in [-90, 90).
    double vx = 0;
    double vy = 0;
    double vz = -((RandUnit() + 1.5) * speed);
    RotateAboutByAngle(0, 0, vx, vz, DegToRad((RandUnit() - 0.5) * 180), vx, vz);
    RotateAboutByAngle(0, 0, vy, vz, DegToRad((RandUnit() - 0.5) * 180), vy, vz);

    const int centreX = g_screenWidth / 2;
    const int centreY = g_screenHeight / 2;
    // Each point is the current (damped) velocity times the whole elapsed time, plus the fall;
    // time is accumulated by repeated addition, so it is only close to k / 10.
    double t = 0;
    double sx = 0;
    double sy = 0;
    for (int k = 0; k < PathLength; ++k) {
        t += TimeStep;
        const double px = x + vx * t;
        const double py = y + (vy - 0.5 * t) * t;
        const double pz = z + vz * t;
        // A refused projection keeps the previous point's screen position.
        ProjectPoint(px, py, pz, FocalLength, sx, sy);
        star.pathX[k] = centreX + TruncToScreen(sx);
        star.pathY[k] = centreY - TruncToScreen(sy);
        vx *= dampX;
        vy *= dampY;
        vz *= dampZ;
    }
    BoxPathRuns(star);
}

} // namespace

void ClearStarTable()
{
    for (Star& star : StarTable) {
        star.active = 0;
    }
}

void LaunchStar(double x, double y, double z, double speed, int headRed, int headGreen,
                int headBlue, double dampX, double dampY, double dampZ, int trailRed,
                int trailGreen, int trailBlue)
{
    LaunchStarFrom(1, x, y, z, speed, headRed, headGreen, headBlue, dampX, dampY, dampZ, trailRed,
                   trailGreen, trailBlue);
}

int LaunchStarFrom(int firstSlot, double x, double y, double z, double speed, int headRed,
                   int headGreen, int headBlue, double dampX, double dampY, double dampZ,
                   int trailRed, int trailGreen, int trailBlue)
{
    for (int slot = firstSlot; slot <= MaxStars; ++slot) {
        if (StarTable[slot - 1].active == 0) {
            InitStar(slot, x, y, z, speed, headRed, headGreen, headBlue, dampX, dampY, dampZ,
                     trailRed, trailGreen, trailBlue);
            return slot;
        }
    }
    return MaxStars + 1;
}
