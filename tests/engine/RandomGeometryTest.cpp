/*
 * Pins the random source and the geometry helpers to known values: fixed seeds must give fixed
 * draws, and angles, rotations and projections must match worked results. Many doubles are
 * compared exactly, so merely reordering the arithmetic can fail a test. The generator is shared
 * state, so the random tests seed it before drawing.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "show/Geometry.h"
#include "show/Random.h"

namespace {

TEST(RandomSource, KnownSequences)
{
    // Seed 0 steps to 2531011, whose bits from 16 up give 38. The largest seed acts as -1 modulo
    // 2^32 and steps to 2316998, which gives 35.
    struct Case {
        uint32_t seed;
        int draws[3];
    } const cases[] = {
        {1, {41, 18467, 6334}},
        {0, {38, 7719, 21238}},
        {0xFFFFFFFFu, {35, 29739, 3374}},
    };
    for (const Case& c : cases) {
        rng::srand(c.seed);
        for (int expected : c.draws) {
            EXPECT_EQ(rng::rand(), expected) << "seed " << c.seed;
        }
    }
    rng::srand(1);
    EXPECT_EQ(RandUnit(), 41 / 32768.0);
    EXPECT_EQ(RandUnit(), 18467 / 32768.0);
}

TEST(RandomSource, UnitRangeNeverReachesOne)
{
    rng::srand(12345);
    double lowest = 1;
    double highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const double u = RandUnit();
        lowest = u < lowest ? u : lowest;
        highest = u > highest ? u : highest;
    }
    // 200000 draws over 32768 possible values average about six each, enough for this seed to
    // reach both ends exactly.
    EXPECT_EQ(lowest, 0.0);
    EXPECT_EQ(highest, 32767 / 32768.0);
}

TEST(Geometry, DegreesToRadians)
{
    EXPECT_EQ(DegToRad(180), 3.141592653589793);
    EXPECT_EQ(DegToRad(-90), -3.141592653589793 / 2);
    EXPECT_EQ(DegToRad(0), 0.0);
    // The largest launch angle: (32767/32768 - 0.5) x 180 degrees, just under a quarter turn.
    EXPECT_LT(DegToRad((32767 / 32768.0 - 0.5) * 180), 3.141592653589793 / 2);
}

TEST(Geometry, Rotation)
{
    double x = 0;
    double y = 0;
    RotateAbout(0, 0, 1, 0, std::cos(3.141592653589793 / 2), std::sin(3.141592653589793 / 2), x, y);
    EXPECT_EQ(x, 6.123233995736766e-17);
    EXPECT_EQ(y, 1.0);

    // Cosine 1 and sine 0 mean no turn, so taking the centre off and adding it back must lose
    // nothing.
    RotateAbout(-7, 3.5, 2.25, -1, 1, 0, x, y);
    EXPECT_EQ(x, 2.25);
    EXPECT_EQ(y, -1.0);

    // A half turn about (1, 1) by angle; the outputs may alias the inputs.
    x = 3;
    y = 1;
    RotateAboutByAngle(1, 1, x, y, 3.141592653589793, x, y);
    EXPECT_NEAR(x, -1, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
}

TEST(Geometry, Projection)
{
    // Coordinates scale by 700 / z: 1400 halves them and -700 flips their signs. A z within 5e-9
    // of zero is refused, while 1e-8 still projects, to 700 / 1e-8 = 7e10.
    struct Case {
        double x, y, z;
        int result;
        double outX, outY; // 99 marks outputs left untouched
    } const cases[] = {
        {10, 20, 1400, 1, 5, 10}, {10, 20, -700, 1, -10, -20}, {10, 20, 700, 1, 10, 20},
        {10, 20, 0, 0, 99, 99},   {10, 20, 5e-9, 0, 99, 99},   {10, 20, -5e-9, 0, 99, 99},
        {10, 20, NAN, 0, 99, 99}, {1, 1, 1e-8, 1, 7e10, 7e10},
    };
    for (const Case& c : cases) {
        double outX = 99;
        double outY = 99;
        EXPECT_EQ(ProjectPoint(c.x, c.y, c.z, 700, outX, outY), c.result) << "z " << c.z;
        EXPECT_EQ(outX, c.outX) << "z " << c.z;
        EXPECT_EQ(outY, c.outY) << "z " << c.z;
    }
}

} // namespace
