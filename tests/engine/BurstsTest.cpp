#include "show/Bursts.h"

#include <cstring>
#include <gtest/gtest.h>

#include "EngineState.h"

namespace {

using BurstTest = EngineTest;

TEST_F(BurstTest, ColourSchemes)
{
    rng::srand(99);
    bool seen[8] = {};
    for (int i = 0; i < 3000; ++i) {
        int rgb[3];
        PickBurstColour(rgb[0], rgb[1], rgb[2]);
        int brightMask = 0;
        for (int c = 0; c < 3; ++c) {
            const bool dim = rgb[c] >= 14 && rgb[c] <= 33;
            const bool bright = rgb[c] >= 64 && rgb[c] <= 223;
            ASSERT_TRUE(dim || bright) << rgb[c];
            brightMask |= bright << c;
        }
        seen[brightMask] = true;
    }
    // Bit 0 red, 1 green, 2 blue: red, green, yellow, blue and magenta; never all bright, all
    // dim, or cyan.
    const bool expected[8] = {false, true, true, true, true, true, false, false};
    for (int mask = 0; mask < 8; ++mask) {
        EXPECT_EQ(seen[mask], expected[mask]) << "bright channels " << mask;
    }
    rng::srand(5);
    int r, g, b;
    PickBurstColour(r, g, b);
    EXPECT_EQ(DrawsTakenSince(5), 4);
}

TEST_F(BurstTest, StarsAndDrawsOfEveryPattern)
{
    struct Case {
        int pattern, stars, ownDraws; // draws besides the four of every star
    } const cases[] = {
        {0, 0, 0},     {1, 120, 11}, {2, 300, 15}, {3, 60, 7},   {4, 240, 22},
        {5, 240, 3},   {6, 48, 42},  {7, 120, 11}, {8, 240, 3},  {9, 320, 11},
        {10, 200, 11}, {11, 16, 11}, {15, 16, 11}, {19, 16, 11},
    };
    for (const Case& c : cases) {
        ClearStarTable();
        rng::srand(4242);
        LaunchBurstPattern(c.pattern);
        EXPECT_EQ(LiveStars(), c.stars) << "pattern " << c.pattern;
        EXPECT_EQ(DrawsTakenSince(4242), c.ownDraws + 4 * c.stars) << "pattern " << c.pattern;
    }
}

struct Colour {
    int red, green, blue;
};

// The draws a burst takes before its first star: the centre, then its picked colours.
struct BurstStart {
    double u[3];
    Colour picked[3];
};

BurstStart ReplayBurstStart(uint32_t seed, int colours)
{
    BurstStart start{};
    rng::srand(seed);
    for (double& u : start.u) {
        u = RandUnit();
    }
    for (int i = 0; i < colours; ++i) {
        PickBurstColour(start.picked[i].red, start.picked[i].green, start.picked[i].blue);
    }
    return start;
}

bool SameStar(const Star& a, const Star& b)
{
    return a.active == b.active && a.trailRed == b.trailRed && a.trailGreen == b.trailGreen &&
           a.trailBlue == b.trailBlue && a.dampX == b.dampX && a.dampY == b.dampY &&
           a.dampZ == b.dampZ && a.headRed == b.headRed && a.headGreen == b.headGreen &&
           a.headBlue == b.headBlue && a.step == b.step && a.lifetime == b.lifetime &&
           std::memcmp(a.pathX, b.pathX, sizeof a.pathX) == 0 &&
           std::memcmp(a.pathY, b.pathY, sizeof a.pathY) == 0;
}

// The first star of a pattern equals a star launched by hand from the burst's centre rule and
// the pattern's first launch line: this holds the centre rules and the line arguments.
TEST_F(BurstTest, FirstStarFollowsTheCentreRuleAndFirstLine)
{
    struct Case {
        int pattern, colours;
        double (*x)(const double*), (*y)(const double*), (*z)(const double*);
        double speed;
        Colour head;
        double damping;
        Colour (*trail)(const Colour*);
    };
    const auto standardX = [](const double* u) { return (u[0] - 0.5) * 800; };
    const auto standardY = [](const double* u) { return (u[1] - 0.5) * 600; };
    const auto standardZ = [](const double* u) { return u[2] * 500 + 200; };
    const auto a = [](const Colour* c) { return c[0]; };
    const Case cases[] = {
        {1, 2, standardX, standardY, standardZ, 4, {255, 255, 255}, 1.0, a},
        {3, 1, standardX, standardY, standardZ, 4, {255, 255, 255}, 0.99, a},
        {6, 1, standardX, standardY, standardZ, 1.5, {255, 100, 100}, 1.0, a},
        {7,
         2,
         standardX,
         standardY,
         [](const double* u) { return (u[2] + 1) * 500; },
         8,
         {255, 255, 255},
         1.0,
         a},
        {9,
         2,
         standardX,
         [](const double* u) { return u[1] - 0.5; },
         standardZ,
         16,
         {255, 255, 255},
         0.99,
         [](const Colour* c) {
             return Colour{c[0].red, c[0].green, c[1].blue};
         }},
        {5,
         0,
         standardX,
         standardY,
         standardZ,
         12,
         {255, 255, 255},
         0.99,
         [](const Colour*) {
             return Colour{155, 155, 55};
         }},
        {14, 2, standardX, standardY, standardZ, 2, {255, 255, 255}, 1.0, a},
    };
    for (const Case& c : cases) {
        ClearStarTable();
        rng::srand(31337);
        LaunchBurstPattern(c.pattern);
        const Star launched = StarTable[0];

        const BurstStart start = ReplayBurstStart(31337, c.colours);
        const Colour trail = c.trail(start.picked);
        ClearStarTable();
        LaunchStar(c.x(start.u), c.y(start.u), c.z(start.u), c.speed, c.head.red, c.head.green,
                   c.head.blue, c.damping, c.damping, c.damping, trail.red, trail.green,
                   trail.blue);
        EXPECT_TRUE(SameStar(launched, StarTable[0])) << "pattern " << c.pattern;
    }
}

TEST_F(BurstTest, LaunchLinesAlternateWithinEachIteration)
{
    struct Case {
        int pattern, lines;
        Colour heads[4];
        Colour trailOfLine2; // a fixed colour, or {-1} when picked
    } const cases[] = {
        {1, 2, {{255, 255, 255}, {255, 100, 100}}, {-1, 0, 0}},
        {2, 3, {{255, 255, 255}, {255, 100, 100}, {255, 100, 100}}, {-1, 0, 0}},
        {5, 2, {{255, 255, 255}, {255, 100, 100}}, {155, 155, 122}},
        {9, 4, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        ClearStarTable();
        LaunchBurstPattern(c.pattern);
        for (int i = 0; i < LiveStars(); ++i) {
            const Star& star = StarTable[i];
            const Colour& head = c.heads[i % c.lines];
            ASSERT_EQ(star.headRed, head.red) << "pattern " << c.pattern << " star " << i;
            ASSERT_EQ(star.headGreen, head.green) << "pattern " << c.pattern << " star " << i;
            ASSERT_EQ(star.headBlue, head.blue) << "pattern " << c.pattern << " star " << i;
            // Every iteration repeats the same arguments.
            const Star& first = StarTable[i % c.lines];
            ASSERT_EQ(star.trailRed, first.trailRed);
            ASSERT_EQ(star.trailBlue, first.trailBlue);
            ASSERT_EQ(star.dampX, first.dampX);
        }
        if (c.trailOfLine2.red >= 0) {
            EXPECT_EQ(StarTable[1].trailRed, c.trailOfLine2.red);
            EXPECT_EQ(StarTable[1].trailGreen, c.trailOfLine2.green);
            EXPECT_EQ(StarTable[1].trailBlue, c.trailOfLine2.blue);
        }
    }
    // Pattern 9 crosses its two colours: lines 1 and 3 take blue from B, lines 2 and 4 from A.
    ClearStarTable();
    rng::srand(8);
    LaunchBurstPattern(9);
    const BurstStart start = ReplayBurstStart(8, 2);
    const Colour expected[2] = {
        {start.picked[0].red, start.picked[0].green, start.picked[1].blue},
        {start.picked[1].red, start.picked[1].green, start.picked[0].blue},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StarTable[i].trailRed, expected[i % 2].red) << "line " << i + 1;
        EXPECT_EQ(StarTable[i].trailGreen, expected[i % 2].green) << "line " << i + 1;
        EXPECT_EQ(StarTable[i].trailBlue, expected[i % 2].blue) << "line " << i + 1;
    }
}

// A burst cut short by a full table keeps its first stars in launch order, so its lines keep
// near-equal shares; later launches of the pattern are dropped without drawing.
TEST_F(BurstTest, FullTableCutsTheBurstShort)
{
    for (int i = 0; i < MaxStars - 51; ++i) {
        StarTable[i].active = 1;
        StarTable[i].headGreen = -1;
    }
    rng::srand(6);
    LaunchBurstPattern(1);
    int white = 0;
    int red = 0;
    for (const Star& star : StarTable) {
        white += star.headGreen == 255;
        red += star.headGreen == 100;
    }
    EXPECT_EQ(white, 26);
    EXPECT_EQ(red, 25);
    EXPECT_EQ(LiveStars(), MaxStars);
    EXPECT_EQ(DrawsTakenSince(6), 11 + 4 * 51);
}

// Free slots scattered through a live table are taken in slot order, one star each, however
// the pattern's stars are spread over lines and bursts.
TEST_F(BurstTest, BurstFillsTheFreeSlotsInOrder)
{
    const int holes[] = {3, 4, 700, 701, 702, 1500, 2047, 2048};
    for (int pattern : {1, 4, 6}) {
        for (Star& star : StarTable) {
            star.active = 1;
            star.step = 50;
            star.headGreen = -1;
        }
        for (int slot : holes) {
            StarTable[slot - 1].active = 0;
        }
        LaunchBurstPattern(pattern);
        EXPECT_EQ(LiveStars(), MaxStars) << "pattern " << pattern;
        for (int i = 0; i < 8; ++i) {
            const Star& star = StarTable[holes[i] - 1];
            // Patterns 1 and 4 alternate a white and a red line; pattern 6 has red heads only.
            const int green = pattern == 6 || i % 2 == 1 ? 100 : 255;
            EXPECT_EQ(star.headGreen, green) << "pattern " << pattern << " slot " << holes[i];
            EXPECT_EQ(star.step, 0) << "pattern " << pattern << " slot " << holes[i];
        }
    }
}

} // namespace
