#include <climits>
#include <gtest/gtest.h>
#include <vector>

#include "Pixels.h"
#include "image/DibImage.h"

namespace {

// Half-width of each row of a disc, from the centre row outward, and its pixel count.
struct DiscShape {
    int radius;
    std::vector<int> halfWidths;
    int pixels;
};

const DiscShape kShapes[] = {
    {1, {1, 0}, 5},           {2, {2, 2, 0}, 17},          {3, {3, 3, 3, 0}, 37},
    {4, {4, 4, 4, 3, 0}, 61}, {5, {5, 5, 5, 4, 3, 0}, 89}, {6, {6, 6, 6, 6, 5, 4, 0}, 133},
};

TEST(AddDisc, ShapeOfEveryTrailRadius)
{
    for (const DiscShape& shape : kShapes) {
        DibImage image;
        ASSERT_EQ(image.Create(21, 21, 24), 1);
        image.AddDisc(10, 10, shape.radius, 1, 2, 3);
        int lit = 0;
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) {
                const Rgb pixel = PixelAt(image, x, y);
                const int k = y > 10 ? y - 10 : 10 - y;
                const int dx = x > 10 ? x - 10 : 10 - x;
                const bool inside = k <= shape.radius && dx <= shape.halfWidths[k];
                // Each pixel is added exactly once: exactly the colour, never twice it.
                EXPECT_EQ(pixel, inside ? (Rgb{1, 2, 3}) : (Rgb{0, 0, 0}))
                    << "radius " << shape.radius << " at " << x << "," << y;
                lit += inside;
            }
        }
        EXPECT_EQ(lit, shape.pixels) << "radius " << shape.radius;
    }
}

TEST(AddDisc, RadiusZeroOrLessIsOnePixel)
{
    for (int radius : {0, -1, -100}) {
        DibImage image;
        ASSERT_EQ(image.Create(3, 3, 24), 1);
        image.AddDisc(1, 1, radius, 5, 6, 7);
        EXPECT_EQ(LitMap(image), "...\n.#.\n...\n") << radius;
        image.AddDisc(3, 1, radius, 5, 6, 7); // just outside: nothing
        image.AddDisc(1, -1, radius, 5, 6, 7);
        EXPECT_EQ(LitMap(image), "...\n.#.\n...\n") << radius;
    }
}

TEST(AddDisc, ClippedAtTheEdges)
{
    struct Case {
        const char* name;
        int cx, cy, radius;
        const char* map; // 5 x 7 image
    } const cases[] = {
        {"corner", 0, 0, 2,
         "###..\n"
         "###..\n"
         "#....\n"
         ".....\n.....\n.....\n.....\n"},
        {"above by its radius", 2, -2, 2,
         "..#..\n"
         ".....\n.....\n.....\n.....\n.....\n.....\n"},
        {"above by more", 2, -3, 2, ".....\n.....\n.....\n.....\n.....\n.....\n.....\n"},
        // The single-pixel rows lie at column -3 and are clipped away.
        {"left by its radius", -3, 3, 3,
         ".....\n"
         "#....\n#....\n#....\n#....\n#....\n"
         ".....\n"},
        {"left by more", -4, 3, 3, ".....\n.....\n.....\n.....\n.....\n.....\n.....\n"},
        {"below", 2, 7, 2,
         ".....\n.....\n.....\n.....\n.....\n"
         "..#..\n"
         "#####\n"},
        {"right", 6, 3, 1, ".....\n.....\n.....\n.....\n.....\n.....\n.....\n"},
        {"covers all", 2, 3, 9, "#####\n#####\n#####\n#####\n#####\n#####\n#####\n"},
    };
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_EQ(image.Create(5, 7, 24), 1);
        image.AddDisc(c.cx, c.cy, c.radius, 40, 40, 40);
        EXPECT_EQ(LitMap(image), c.map) << c.name;
        // Clipped or not, no pixel gets the colour twice.
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Rgb p = PixelAt(image, x, y);
                EXPECT_TRUE(p.red == 0 || p.red == 40) << c.name << " at " << x << "," << y;
            }
        }
    }
}

// The coverage table belongs to one call: a second disc over the same rows draws in full.
TEST(AddDisc, OverlappingDiscsAddUp)
{
    DibImage image;
    ASSERT_EQ(image.Create(9, 9, 24), 1);
    image.AddDisc(4, 4, 3, 100, 0, 0);
    image.AddDisc(5, 4, 3, 100, 0, 0);
    EXPECT_EQ(PixelAt(image, 4, 4).red, 200);
    EXPECT_EQ(PixelAt(image, 1, 4).red, 100);
    EXPECT_EQ(PixelAt(image, 8, 4).red, 100);
    image.AddDisc(4, 4, 3, 100, 0, 0);
    EXPECT_EQ(PixelAt(image, 4, 4).red, 255);
}

// Centres and radii at the int limits: the bounding test and the walk must not wrap, a disc
// far off the image draws nothing, and a huge disc over a small image covers it exactly once
// in time that goes with the image, not the radius.
TEST(AddDisc, CentresAndRadiiAtTheIntLimits)
{
    struct Case {
        int cx, cy, radius;
        int lit; // pixels of the 8x6 image that get the colour; -1: some, not all
    } const cases[] = {
        {INT_MAX, 3, 6, 0},
        {INT_MIN, 3, 6, 0},
        {4, INT_MAX, 1000, 0},
        {4, INT_MIN, INT_MAX, 0},
        {INT_MAX, INT_MAX, INT_MAX, 0},
        {3, 2, INT_MAX, 48},
        {3, 2, (1 << 30) + 7, 48},
        {INT_MIN + 1, 2, INT_MAX, 6}, // the rim reaches column 0 on the rows next to the centre
        {-1000000, 2, 1000006, -1},
        {3, 2, 1000, 48},
    };
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_EQ(image.Create(8, 6, 24), 1);
        image.AddDisc(c.cx, c.cy, c.radius, 1, 2, 3);
        int lit = 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const Rgb pixel = PixelAt(image, x, y);
                ASSERT_TRUE(pixel == (Rgb{1, 2, 3}) || pixel == (Rgb{0, 0, 0}))
                    << c.cx << ", " << c.cy << ", " << c.radius;
                lit += pixel == Rgb{1, 2, 3} ? 1 : 0;
            }
        }
        if (c.lit >= 0) {
            EXPECT_EQ(lit, c.lit) << c.cx << ", " << c.cy << ", " << c.radius;
        } else {
            EXPECT_GT(lit, 0) << c.cx << ", " << c.cy << ", " << c.radius;
            EXPECT_LT(lit, 48) << c.cx << ", " << c.cy << ", " << c.radius;
        }
    }
}

} // namespace
