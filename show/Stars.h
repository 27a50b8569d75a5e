#pragma once

// The whole state of the display: a fixed table of stars whose paths are computed at launch.

constexpr int MaxStars = 2048;
constexpr int PathLength = 120;
constexpr double FocalLength = 700.0;
constexpr double TimeStep = 0.1;

// Trail point k is drawn with radius k / 30, so the points of a path fall in runs of one
// radius: run r holds points 30 r to 30 r + 29 (run 0 from point 1). Each run keeps the box of
// its points' screen positions, worked out at launch, so that a run wholly off the surface
// costs the trail only its fades.
constexpr int PathRunLength = 30;
constexpr int PathRuns = PathLength / PathRunLength;

struct PathBox {
    int left, right, top, bottom; // the extreme columns and rows of the run's points
};

struct Star {
    int active;                             // 1 live, 0 free
    double trailRed, trailGreen, trailBlue; // faded in place as the trail is drawn
    // The trail colour the star was launched with. While the trail colours are the ones the
    // fade gives from it, the next are read from a table (show/Trails.cpp); any other values
    // are faded factor by factor, so a record written by hand is stepped exactly as well.
    int launchRed, launchGreen, launchBlue;
    double dampX, dampY, dampZ;
    int headRed, headGreen, headBlue;
    int pathX[PathLength]; // screen column of path point k at index k - 1
    int pathY[PathLength]; // screen row, counted from the top
    int step;              // steps taken since launch
    int lifetime;          // the step at which the star dies, 91 to 120
    PathBox runBox[PathRuns];
};

// Slot n (1 to MaxStars) is StarTable[n - 1]; a slot is free exactly when its active is 0.
extern Star StarTable[MaxStars];

void ClearStarTable();

// Starts a star in the first free slot, or drops it (drawing no random number) when all are live.
void LaunchStar(double x, double y, double z, double speed, int headRed, int headGreen,
                int headBlue, double dampX, double dampY, double dampZ, int trailRed,
                int trailGreen, int trailBlue);
// LaunchStar for a caller that knows slots 1 to firstSlot - 1 are live: the search for a free
// slot starts at firstSlot. Returns the slot taken, or MaxStars + 1 when none was free.
int LaunchStarFrom(int firstSlot, double x, double y, double z, double speed, int headRed,
                   int headGreen, int headBlue, double dampX, double dampY, double dampZ,
                   int trailRed, int trailGreen, int trailBlue);

// Works out the run boxes of a star's path; a launch does it, and so must anything else that
// writes a path.
void BoxPathRuns(Star& star);

// Screen integer for a projected coordinate: the fraction dropped, values beyond reach of any
// surface held far off it so that no later sum can overflow.
int TruncToScreen(double value);
