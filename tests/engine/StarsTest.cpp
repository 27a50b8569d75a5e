/*
 * Checks what LaunchStar writes into the shared StarTable: the slot it takes, the random draws it
 * uses, and the lifetime, colours and path it records at launch. The fixture clears the table,
 * sets an 800 by 600 surface and seeds the generator before each table test, so a first launch
 * lands in slot 0. Tests that depend on particular draws seed again just before launching.
 * TruncToScreen is tested by itself at the end.
 */
#include "show/Stars.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

#include "EngineState.h"

namespace {

using StarTableTest = EngineTest;

void LaunchPlain()
{
    LaunchStar(0, 0, 700, 4, 255, 255, 255, 1, 1, 1, 100, 100, 100);
}

TEST_F(StarTableTest, LaunchTakesTheFirstFreeSlot)
{
    LaunchPlain();
    LaunchPlain();
    EXPECT_EQ(StarTable[0].active, 1);
    EXPECT_EQ(StarTable[1].active, 1);
    EXPECT_EQ(StarTable[2].active, 0);
    LaunchPlain();
    // Slots 1 and 2 stay taken, so the next launch must fill this gap and not move on to slot 3.
    StarTable[0].active = 0;
    LaunchPlain();
    EXPECT_EQ(StarTable[0].active, 1);
    EXPECT_EQ(StarTable[3].active, 0);
    EXPECT_EQ(LiveStars(), 3);
}

TEST_F(StarTableTest, EveryLaunchDrawsFourNumbers)
{
    rng::srand(777);
    LaunchPlain();
    // The count uses up four values of its own, so it can be taken only once after each seeding.
    EXPECT_EQ(DrawsTakenSince(777), 4);
}

TEST_F(StarTableTest, FullTableDropsTheLaunchWithoutDrawing)
{
    for (Star& star : StarTable) {
        star.active = 1;
        // Serves as a mark: a launch that took over a slot would set its step back to 0.
        star.step = 5;
    }
    rng::srand(777);
    LaunchPlain();
    EXPECT_EQ(DrawsTakenSince(777), 0);
    for (const Star& star : StarTable) {
        ASSERT_EQ(star.step, 5);
    }
}

TEST_F(StarTableTest, ClearFreesEverySlot)
{
    for (int i = 0; i < 100; ++i) {
        LaunchPlain();
    }
    // Launches fill the table from the front, so the last slot is marked by hand to catch a clear
    // that stops early.
    StarTable[MaxStars - 1].active = 1;
    ClearStarTable();
    EXPECT_EQ(LiveStars(), 0);
}

TEST_F(StarTableTest, LifetimeFromTheFirstDraw)
{
    // The lifetimes equal 120 less the whole part of draw x 30 / 32768. Draw 1092 gives 0.9998 and
    // keeps 120, 1093 gives 1.0007 and loses one, and 32767 gives 29.999, hence 91.
    struct Case {
        int firstDraw, lifetime;
    } const cases[] = {{0, 120},    {1092, 120}, {1093, 119}, {16384, 105},
                       {31675, 92}, {31676, 91}, {32767, 91}};
    for (const Case& c : cases) {
        ClearStarTable();
        rng::srand(SeedForFirstDraw(c.firstDraw));
        LaunchPlain();
        EXPECT_EQ(StarTable[0].lifetime, c.lifetime) << "first draw " << c.firstDraw;
        EXPECT_EQ(StarTable[0].step, 0);
    }
}

TEST_F(StarTableTest, LaunchRecordsColoursAndDamping)
{
    // All nine colour and damping arguments differ, so two that were swapped on the way into the
    // star would show.
    LaunchStar(0, 0, 700, 4, 255, 100, 90, 0.99, 0.98, 0.97, 155, 154, 55);
    const Star& star = StarTable[0];
    EXPECT_EQ(star.trailRed, 155.0);
    EXPECT_EQ(star.trailGreen, 154.0);
    EXPECT_EQ(star.trailBlue, 55.0);
    EXPECT_EQ(star.headRed, 255);
    EXPECT_EQ(star.headGreen, 100);
    EXPECT_EQ(star.headBlue, 90);
    EXPECT_EQ(star.dampX, 0.99);
    EXPECT_EQ(star.dampY, 0.98);
    EXPECT_EQ(star.dampZ, 0.97);
}

// With no speed a star only falls. Time is summed 0.1 at a time, so at points 100 and 120 it
// is a little below 10 and 12 and the fall truncates to 49 and 71 rows.
TEST_F(StarTableTest, StillStarFallsStraightDown)
{
    LaunchStar(0, 0, 700, 0, 255, 255, 255, 1, 1, 1, 255, 255, 255);
    const Star& star = StarTable[0];
    // The fall is half the square of the time: 1.4 gives 0.98, still row 300, and 1.5 gives 1.125,
    // row 301.
    struct Point {
        int point, row;
    } const points[] = {{1, 300},  {14, 300},  {15, 301}, {19, 301},
                        {20, 302}, {100, 349}, {120, 371}};
    for (const Point& p : points) {
        // Points count from 1, so pathY[0] is already one time step after the launch.
        EXPECT_EQ(star.pathY[p.point - 1], p.row) << "point " << p.point;
    }
    for (int k = 0; k < PathLength; ++k) {
        ASSERT_EQ(star.pathX[k], 400) << "point " << k + 1;
    }
}

// The surface centre is half the size with the remainder dropped.
TEST_F(StarTableTest, PathIsPlacedAboutTheSurfaceCentre)
{
    g_screenWidth = 153;
    g_screenHeight = 113;
    LaunchStar(0, 0, 700, 0, 255, 255, 255, 1, 1, 1, 255, 255, 255);
    // 153 / 2 gives 76 and 113 / 2 gives 56. The first point has fallen just 0.005 of a row, which
    // truncation drops.
    EXPECT_EQ(StarTable[0].pathX[0], 76);
    EXPECT_EQ(StarTable[0].pathY[0], 56);
}

// The projection grows without bound near the viewer's plane; such points are parked far off
// the surface instead of overflowing an int.
TEST_F(StarTableTest, PointsNearTheViewerPlaneLandFarOff)
{
    // World y points up while rows count down, so the negative y gives a large positive row.
    LaunchStar(1e6, -1e6, 1e-6, 0, 255, 255, 255, 1, 1, 1, 255, 255, 255);
    const Star& star = StarTable[0];
    for (int k = 0; k < PathLength; ++k) {
        ASSERT_GT(star.pathX[k], 1 << 20);
        ASSERT_GT(star.pathY[k], 1 << 20);
        // The margin lets up to 1000 be added to such a coordinate without overflowing.
        ASSERT_LT(star.pathX[k], INT_MAX - 1000);
        ASSERT_LT(star.pathY[k], INT_MAX - 1000);
    }
}

TEST(TruncToScreen, DropsTheFractionAndParksTheUnreachable)
{
    // Converting a double outside the int range is undefined in C++, so such values must be caught
    // before the cast. Within range the fraction is dropped toward zero: -2.5 gives -2, not -3.
    struct Case {
        double value;
        int result;
    } const cases[] = {
        {0.99, 0},
        {-0.99, 0},
        {2.5, 2},
        {-2.5, -2},
        {123456789.7, 123456789},
        {1e12, 1000000000},
        {-1e12, -1000000000},
        {INFINITY, 1000000000},
        {-INFINITY, -1000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TruncToScreen(c.value), c.result) << c.value;
    }
    // Either sign will do for NaN, as long as the result is far off the surface and no larger than
    // the parking value.
    EXPECT_LE(std::abs(TruncToScreen(NAN)), 1000000000);
    EXPECT_GE(std::abs(TruncToScreen(NAN)), 1 << 20);
}

} // namespace
