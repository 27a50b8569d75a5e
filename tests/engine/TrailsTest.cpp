#include "show/Trails.h"

#include <gtest/gtest.h>

#include "EngineState.h"
#include "Pixels.h"
#include "image/DibImage.h"

namespace {

// One hand-made star whose path points lie 10 pixels apart along row 30, so that no two of its
// discs (radius 3 at most) touch and every disc can be read back on its own.
class TrailTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(m_image.Create(1220, 60, 24), 1);
    }

    Star& MakeStar(int lifetime, int trail, Rgb head)
    {
        Star& star = StarTable[0];
        star.active = 1;
        star.step = 0;
        star.lifetime = lifetime;
        star.trailRed = star.trailGreen = star.trailBlue = trail;
        star.headRed = head.red;
        star.headGreen = head.green;
        star.headBlue = head.blue;
        for (int k = 0; k < PathLength; ++k) {
            star.pathX[k] = PointX(k + 1);
            star.pathY[k] = 30;
        }
        BoxPathRuns(star);
        return star;
    }

    static int PointX(int point) { return 10 * point; }

    // One tick's drawing on a cleared buffer.
    void Tick()
    {
        m_image.FillRect(0, 0, m_image.Width() - 1, m_image.Height() - 1, 0, 0, 0);
        StepAndDrawStars(&m_image);
    }

    Rgb At(int point, int dx = 0) const { return PixelAt(m_image, PointX(point) + dx, 30); }

    DibImage m_image;
};

TEST_F(TrailTest, FirstTwoFrames)
{
    const Star& star = MakeStar(120, 255, {255, 255, 255});
    Tick();
    EXPECT_EQ(At(1), (Rgb{255, 255, 255}));    // trail 255 plus head 254, saturated
    EXPECT_EQ(At(1, 1), (Rgb{254, 254, 254})); // the head's plus sign alone
    EXPECT_EQ(PixelAt(m_image, PointX(1), 29), (Rgb{254, 254, 254}));
    EXPECT_EQ(At(1, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(star.trailRed, 255 * 0.999);

    Tick();
    EXPECT_EQ(At(1), (Rgb{254, 254, 254})); // 254.490..., the second disc of the frame
    EXPECT_EQ(At(2, 1), (Rgb{253, 253, 253}));
    EXPECT_EQ(At(1, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(star.trailRed, 255 * 0.999 * 0.999 * 0.999);
    EXPECT_EQ(star.step, 2);
}

// The fade is applied after every disc, so the newest disc of the frame with step s carries
// the launch colour times 0.999^(s(s-1)/2): the trail vanishes long before the head.
TEST_F(TrailTest, NewestTrailDiscFades)
{
    MakeStar(120, 255, {0, 0, 0});
    struct Case {
        int step, colour;
    } const cases[] = {{1, 255}, {30, 165}, {60, 43}, {90, 4}, {98, 2},
                       {99, 1},  {105, 1},  {106, 0}, {119, 0}};
    int step = 0;
    for (const Case& c : cases) {
        while (step < c.step) {
            Tick();
            ++step;
        }
        EXPECT_EQ(At(c.step).red, c.colour) << "step " << c.step;
    }
}

TEST_F(TrailTest, TrailRadiusGrowsWithThePointNumber)
{
    MakeStar(120, 255, {0, 0, 0});
    for (int i = 0; i < 95; ++i) {
        Tick();
    }
    // Points 1-29 are single pixels, 30-59 radius 1, 60-89 radius 2, 90-119 radius 3.
    struct Case {
        int point, radius;
    } const cases[] = {{29, 0}, {30, 1}, {59, 1}, {60, 2}, {89, 2}, {90, 3}, {95, 3}};
    for (const Case& c : cases) {
        EXPECT_NE(At(c.point, c.radius), (Rgb{0, 0, 0})) << "point " << c.point;
        EXPECT_EQ(At(c.point, c.radius + 1), (Rgb{0, 0, 0})) << "point " << c.point;
    }
}

TEST_F(TrailTest, HeadDimsOneLevelPerStep)
{
    MakeStar(120, 0, {255, 100, 7});
    struct Case {
        int step;
        Rgb head;
    } const cases[] = {{1, {254, 99, 6}},
                       {7, {248, 93, 0}},
                       {99, {156, 1, 0}},
                       {100, {155, 0, 0}},
                       {119, {136, 0, 0}}};
    int step = 0;
    for (const Case& c : cases) {
        while (step < c.step) {
            Tick();
            ++step;
        }
        EXPECT_EQ(At(c.step, 1), c.head) << "step " << c.step;
    }
}

TEST_F(TrailTest, StarIsDrawnUntilItsLifetime)
{
    for (int lifetime : {91, 120}) {
        Star& star = MakeStar(lifetime, 255, {255, 255, 255});
        for (int frame = 1; frame < lifetime; ++frame) {
            Tick();
            ASSERT_EQ(star.active, 1) << "frame " << frame;
            ASSERT_NE(At(frame, 1), (Rgb{0, 0, 0})) << "frame " << frame;
        }
        Tick();
        EXPECT_EQ(star.active, 0);
        EXPECT_EQ(star.step, lifetime);
        EXPECT_EQ(LitMap(m_image).find('#'), std::string::npos) << "lifetime " << lifetime;
        Tick();
        EXPECT_EQ(star.step, lifetime); // a free slot is not stepped
    }
}

// Off the surface nothing shows, but the star steps, fades and dies on the same schedule.
TEST_F(TrailTest, StarOffTheSurfaceKeepsItsSchedule)
{
    Star& star = MakeStar(100, 255, {255, 255, 255});
    for (int k = 0; k < PathLength; ++k) {
        star.pathX[k] = -50;
    }
    BoxPathRuns(star);
    double expected = 255;
    for (int frame = 1; frame < 100; ++frame) {
        Tick();
        for (int disc = 0; disc < frame; ++disc) {
            expected *= 0.999;
        }
        ASSERT_EQ(star.trailRed, expected) << "frame " << frame;
    }
    EXPECT_EQ(LitMap(m_image).find('#'), std::string::npos);
    Tick();
    EXPECT_EQ(star.active, 0);
}

} // namespace
