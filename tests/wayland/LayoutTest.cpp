/*
 * Checks the arithmetic that turns a set of outputs into one shared frame, using plain tables and
 * no compositor. Each table row goes through BlockOfOutput or PlaceOutputs, and the results are
 * compared with numbers written out by hand. The accepted arrangements check the frame size and
 * each output's buffer, block and area; the refused ones check that the caller's width and height
 * keep their old values.
 */
#include "wayland/Layout.h"

#include <gtest/gtest.h>

namespace {

using wayland::OutputPlace;
using wayland::SurfacePart;

TEST(WaylandLayout, BlockFollowsTheOutputsScaleUnlessGiven)
{
    // A pixelScale of 0 means none was given, so the output's scale decides, and a scale of 0
    // still yields a block of 1. Any other pixelScale wins even when smaller: {2, 1} gives 1.
    const struct {
        int scale;
        int pixelScale;
        int block;
    } cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {0, 0, 1}, {1, 3, 3}, {2, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(wayland::BlockOfOutput(c.scale, c.pixelScale), c.block)
            << c.scale << " " << c.pixelScale;
    }
}

struct Expected {
    int bufferWidth, bufferHeight, block;
    PixelArea frame;
};

void ExpectParts(const SurfacePart* parts, const Expected* expected, int count)
{
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(parts[i].bufferWidth, expected[i].bufferWidth) << i;
        EXPECT_EQ(parts[i].bufferHeight, expected[i].bufferHeight) << i;
        EXPECT_EQ(parts[i].block, expected[i].block) << i;
        EXPECT_EQ(parts[i].frame.x, expected[i].frame.x) << i;
        EXPECT_EQ(parts[i].frame.y, expected[i].frame.y) << i;
        EXPECT_EQ(parts[i].frame.width, expected[i].frame.width) << i;
        EXPECT_EQ(parts[i].frame.height, expected[i].frame.height) << i;
    }
}

TEST(WaylandLayout, OneFrameAroundOutputsOfEveryPlaceAndScale)
{
    // Where the scale does not divide, the expected areas agree with left edges rounded down and
    // right edges rounded up in the outputs' own coordinates. At scale 3 the second output runs
    // from 640 / 3, down to 213, to 1040 / 3, up to 347, hence 134 wide; the first ends at 214, so
    // the two share column 213. At scale 2, -301 rounds down to -151, which puts the output at 0
    // on column 151.
    const struct {
        const char* name;
        OutputPlace outputs[2];
        int pixelScale;
        int frameWidth, frameHeight;
        Expected parts[2];
    } cases[] = {
        {"side by side, different sizes",
         {{0, 0, 640, 360, 1}, {640, 0, 400, 300, 1}},
         0,
         1040,
         360,
         {{640, 360, 1, {0, 0, 640, 360}}, {400, 300, 1, {640, 0, 400, 300}}}},
        {"the second at scale 2",
         {{0, 0, 640, 360, 1}, {640, 0, 200, 150, 2}},
         0,
         840,
         360,
         {{640, 360, 1, {0, 0, 640, 360}}, {400, 300, 2, {640, 0, 200, 150}}}},
        {"left of and above the origin",
         {{-300, -100, 300, 200, 1}, {0, 0, 100, 100, 1}},
         0,
         400,
         200,
         {{300, 200, 1, {0, 0, 300, 200}}, {100, 100, 1, {300, 100, 100, 100}}}},
        {"--scale 2 left of the origin, on a corner it does not divide",
         {{-301, 0, 301, 100, 1}, {0, 0, 100, 100, 1}},
         2,
         201,
         50,
         {{301, 100, 2, {0, 0, 151, 50}}, {100, 100, 2, {151, 0, 50, 50}}}},
        {"--scale 3 on sizes it does not divide",
         {{0, 0, 640, 360, 1}, {640, 0, 400, 301, 1}},
         3,
         347,
         120,
         {{640, 360, 3, {0, 0, 214, 120}}, {400, 301, 3, {213, 0, 134, 101}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePart parts[2];
        int width = 0;
        int height = 0;
        ASSERT_TRUE(wayland::PlaceOutputs(c.outputs, 2, c.pixelScale, parts, width, height));
        EXPECT_EQ(width, c.frameWidth);
        EXPECT_EQ(height, c.frameHeight);
        ExpectParts(parts, c.parts, 2);
    }
}

TEST(WaylandLayout, RefusesWhatCannotBeDrawn)
{
    // The last two rows pass different limits: 32200 + 640 makes a frame of 32840, while 20000 at
    // scale 2 needs a buffer of 40000 although its frame is only 20640 wide.
    const struct {
        const char* name;
        OutputPlace outputs[2];
    } cases[] = {
        {"no size yet", {{0, 0, 640, 360, 1}, {640, 0, 0, 300, 1}}},
        {"a frame wider than 32767", {{0, 0, 640, 360, 1}, {32200, 0, 640, 300, 1}}},
        {"a buffer wider than 32767", {{0, 0, 640, 360, 1}, {640, 0, 20000, 300, 2}}},
    };
    for (const auto& c : cases) {
        SurfacePart parts[2];
        // Arbitrary non-zero values, so that a refusal that cleared or partly set them would show.
        int width = 7;
        int height = 9;
        EXPECT_FALSE(wayland::PlaceOutputs(c.outputs, 2, 0, parts, width, height)) << c.name;
        EXPECT_EQ(width, 7) << c.name;
        EXPECT_EQ(height, 9) << c.name;
    }
    SurfacePart none[1];
    int width = 0;
    int height = 0;
    EXPECT_FALSE(wayland::PlaceOutputs(nullptr, 0, 0, none, width, height));
}

} // namespace
