#include "show/Bursts.h"

#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"

namespace {

// Trail colours a launch line can take each channel from: the burst's picked colours A, B and
// C, or one of the two fixed golden colours.
enum ColourSlot { A, B, C, Gold, PaleGold, ColourSlots };
const int FixedColours[2][3] = {{155, 155, 55}, {155, 155, 122}};

enum CentreRule {
    StandardCentre, // x, y across the surface, z in [200, 700)
    FarCentre,      // z in [500, 1000)
    LevelCentre,    // y in [-0.5, 0.5), at the height of the view's centre
};

struct LaunchLine {
    double speed;
    int head[3];
    double damping;      // the same for all three axes
    ColourSlot trail[3]; // where red, green and blue of the trail come from
};

struct BurstPattern {
    int bursts;
    CentreRule centre;
    int coloursPicked; // A, then B, then C
    int iterations;
    int lineCount;
    LaunchLine lines[4];
};

// Heads are white (255, 255, 255) or red (255, 100, 100).
// Index 0 is the default pattern, used by pattern numbers 11 to 19; 1 to 10 are the specials.
const BurstPattern Patterns[11] = {
    {1,
     StandardCentre,
     2,
     8,
     2,
     {{2, {255, 255, 255}, 1.0, {A, A, A}}, {1.5, {255, 100, 100}, 1.0, {B, B, B}}}},
    {1,
     StandardCentre,
     2,
     60,
     2,
     {{4, {255, 255, 255}, 1.0, {A, A, A}}, {3, {255, 100, 100}, 1.0, {B, B, B}}}},
    {1,
     StandardCentre,
     3,
     100,
     3,
     {{7, {255, 255, 255}, 1.0, {A, A, A}},
      {5, {255, 100, 100}, 1.0, {B, B, B}},
      {3, {255, 100, 100}, 1.0, {C, C, C}}}},
    {1, StandardCentre, 1, 60, 1, {{4, {255, 255, 255}, 0.99, {A, A, A}}}},
    {2,
     StandardCentre,
     2,
     60,
     2,
     {{4, {255, 255, 255}, 1.0, {A, A, A}}, {3, {255, 100, 100}, 1.0, {B, B, B}}}},
    {1,
     StandardCentre,
     0,
     120,
     2,
     {{12, {255, 255, 255}, 0.99, {Gold, Gold, Gold}},
      {8, {255, 100, 100}, 0.99, {PaleGold, PaleGold, PaleGold}}}},
    {6, StandardCentre, 1, 8, 1, {{1.5, {255, 100, 100}, 1.0, {A, A, A}}}},
    {1,
     FarCentre,
     2,
     60,
     2,
     {{8, {255, 255, 255}, 1.0, {A, A, A}}, {6, {255, 100, 100}, 1.0, {B, B, B}}}},
    {1, StandardCentre, 0, 240, 1, {{12, {255, 255, 255}, 0.99, {Gold, Gold, Gold}}}},
    {1,
     LevelCentre,
     2,
     80,
     4,
     {{16, {255, 255, 255}, 0.99, {A, A, B}},
      {12, {255, 255, 255}, 0.99, {B, B, A}},
      {8, {255, 255, 255}, 0.99, {A, A, B}},
      {4, {255, 255, 255}, 0.99, {B, B, A}}}},
    {1,
     StandardCentre,
     2,
     100,
     2,
     {{4, {255, 255, 255}, 1.0, {A, A, A}}, {3, {255, 100, 100}, 1.0, {B, B, B}}}},
};

int DimLevel()
{
    return 14 + static_cast<int>(RandUnit() * 20);
}

int BrightLevel()
{
    return 64 + static_cast<int>(RandUnit() * 160);
}

} // namespace

void PickBurstColour(int& red, int& green, int& blue)
{
    // Which channels are bright, per scheme: red, green, blue, magenta, yellow.
    static const bool Bright[5][3] = {
        {true, false, false}, {false, true, false}, {false, false, true},
        {true, false, true},  {true, true, false},
    };
    const int scheme = static_cast<int>(RandUnit() * 5);
    red = Bright[scheme][0] ? BrightLevel() : DimLevel();
    green = Bright[scheme][1] ? BrightLevel() : DimLevel();
    blue = Bright[scheme][2] ? BrightLevel() : DimLevel();
}

void LaunchBurstPattern(int pattern)
{
    if (pattern == 0) {
        return;
    }
    const BurstPattern& p = Patterns[pattern >= 1 && pattern <= 10 ? pattern : 0];
    const int width = g_screenWidth;
    const int height = g_screenHeight;
    // No slot is freed while a pattern launches, so each star's search for a free slot can go
    // on from where the previous star's ended instead of from slot 1: the same slots, found
    // without rescanning a nearly full table for every star.
    int nextSlot = 1;
    for (int burst = 0; burst < p.bursts; ++burst) {
        // Always drawn in the order x, y, z.
        const double x = (RandUnit() - 0.5) * width;
        const double y = p.centre == LevelCentre ? RandUnit() - 0.5 : (RandUnit() - 0.5) * height;
        const double z = p.centre == FarCentre ? (RandUnit() + 1) * 500 : RandUnit() * 500 + 200;

        int colours[ColourSlots][3] = {};
        for (int c = 0; c < p.coloursPicked; ++c) {
            PickBurstColour(colours[c][0], colours[c][1], colours[c][2]);
        }
        for (int channel = 0; channel < 3; ++channel) {
            colours[Gold][channel] = FixedColours[0][channel];
            colours[PaleGold][channel] = FixedColours[1][channel];
        }

        for (int iteration = 0; iteration < p.iterations; ++iteration) {
            for (int l = 0; l < p.lineCount; ++l) {
                const LaunchLine& line = p.lines[l];
                nextSlot = 1 + LaunchStarFrom(nextSlot, x, y, z, line.speed, line.head[0],
                                              line.head[1], line.head[2], line.damping,
                                              line.damping, line.damping, colours[line.trail[0]][0],
                                              colours[line.trail[1]][1], colours[line.trail[2]][2]);
            }
        }
    }
}
