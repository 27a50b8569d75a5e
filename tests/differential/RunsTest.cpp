// Whole runs of the display: the trail renderer and the frame, fast path against baseline,
// tick by tick, on the same star table.

#include <climits>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Display.h"
#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"
#include "tests/differential/Images.h"
#include "tests/oracle/Baseline.h"

namespace {

Star g_before[MaxStars];
Star g_fastResult[MaxStars];

// Steps and draws the current table with both renderers, each into its own cleared image, and
// leaves the table as the baseline left it. Returns false (with a message) on any difference.
testing::AssertionResult StepBoth(DibImage& fast, DibImage& base)
{
    fast.FillRect(0, 0, fast.Width() - 1, fast.Height() - 1, 0, 0, 0);
    baseline::FillRect(base, 0, 0, base.Width() - 1, base.Height() - 1, 0, 0, 0);
    std::memcpy(g_before, StarTable, sizeof StarTable);
    StepAndDrawStars(&fast);
    std::memcpy(g_fastResult, StarTable, sizeof StarTable);
    std::memcpy(StarTable, g_before, sizeof StarTable);
    baseline::StepAndDrawStars(&base);
    if (std::memcmp(g_fastResult, StarTable, sizeof StarTable) != 0) {
        return testing::AssertionFailure() << "the star tables differ";
    }
    const long at = FirstDifference(fast, base);
    if (at >= 0) {
        return testing::AssertionFailure() << "the pictures differ at byte " << at;
    }
    return testing::AssertionSuccess();
}

TEST(DifferentialRuns, FullTableAtEveryStep)
{
    StartDisplay(640, 480, 77);
    for (int pattern = 1; StarTable[MaxStars - 1].active == 0; pattern = pattern % 10 + 1) {
        LaunchBurstPattern(pattern);
    }
    // Every step of the life at once, the trail colours faded as far as they would be.
    for (int slot = 1; slot <= MaxStars; ++slot) {
        Star& star = StarTable[slot - 1];
        star.step = slot % 119;
        star.lifetime = PathLength;
        for (int i = 0; i < star.step * (star.step - 1) / 2; ++i) {
            star.trailRed *= TrailFade;
            star.trailGreen *= TrailFade;
            star.trailBlue *= TrailFade;
        }
    }
    DibImage base;
    ASSERT_EQ(base.Create(640, 480, 24), 1);
    for (int tick = 1; tick <= 120; ++tick) {
        ASSERT_TRUE(StepBoth(g_frameBuffer, base)) << "tick " << tick;
    }
}

// Records no launch makes: colours below 0 and above 255, trails that fade from negative
// values, heads that start dark, paths that run along and across the edges. On the small
// surfaces a disc just fits (7x7 for radius 3, 3x3 for the head's radius 1) or cannot lie
// wholly inside at all.
TEST(DifferentialRuns, OddStarRecords)
{
    struct Surface {
        int width, height;
    };
    const Surface kSurfaces[] = {{48, 32}, {7, 7}, {6, 9}, {3, 3}, {2, 5}, {1, 1}};
    for (const Surface surface : kSurfaces) {
        const int w = surface.width;
        const int h = surface.height;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        StartDisplay(w, h, 1);
        std::mt19937 random(4711);
        auto between = [&random](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(random);
        };
        for (Star& star : StarTable) {
            star.active = between(0, 3) == 0 ? 0 : 1;
            star.lifetime = between(1, PathLength);
            star.step = between(0, star.lifetime - 1);
            star.trailRed = between(-300, 600) / 3.0;
            star.trailGreen = between(-3, 3) / 2.0;
            star.trailBlue = between(0, 255);
            star.headRed = between(-300, 600);
            star.headGreen = between(0, 5);
            star.headBlue = between(100, 255);
            // Half the records in byte colours, which the trail loop draws inline.
            if (between(0, 1) == 0) {
                star.trailRed = between(0, 2550) / 10.0;
                star.trailGreen = between(0, 255);
                star.headRed = between(0, 255 + star.step);
            }
            for (int k = 0; k < PathLength; ++k) {
                star.pathX[k] = between(-8, w + 8);
                star.pathY[k] = between(-8, h + 8);
            }
            BoxPathRuns(star);
        }
        DibImage base;
        ASSERT_EQ(base.Create(w, h, 24), 1);
        for (int tick = 1; tick <= PathLength; ++tick) {
            ASSERT_TRUE(StepBoth(g_frameBuffer, base)) << "tick " << tick;
        }
    }
}

// c faded n times, one factor at a time.
double Faded(double c, int n)
{
    for (int i = 0; i < n; ++i) {
        c *= TrailFade;
    }
    return c;
}

// The step without drawing against the oracle's fade, factor by factor, on a table of real
// stars and of records whose colours only look like a launched trail's: the checkpoint of the
// step before under a launch colour out of range, a -0.0 where the checkpoint is +0.0, the
// checkpoint of another step, a step before the first or past the longest life.
TEST(DifferentialRuns, StepWithoutDrawingFadesAsTheOracle)
{
    StartDisplay(640, 480, 31);
    for (int pattern = 1; StarTable[MaxStars - 1].active == 0; pattern = pattern % 10 + 1) {
        LaunchBurstPattern(pattern);
    }
    struct OddRecord {
        const char* what;
        int launch, step, lifetime;
        double colour;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OddRecord kOdd[] = {
        {"launch colour below range", -1, 10, 120, Faded(-1, 45)},
        {"launch colour above range", 256, 10, 120, Faded(256, 45)},
        {"launch colour far out", INT_MIN, 3, 120, 0.0},
        {"-0.0 against a checkpoint of +0.0", 0, 40, 120, -0.0},
        {"a checkpoint two steps back", 200, 20, 120, Faded(200, 19 * 20 / 2)},
        {"a step before the first", 5, -1, 120, Faded(4, 120 * 121 / 2)},
        {"lives on past the longest path", 77, 0, 200, 77.0},
        {"not a number", 9, 5, 120, nan},
        {"above the launch colour", 100, 0, 120, 100.5},
    };
    for (int slot = 0; slot < MaxStars; ++slot) {
        Star& star = StarTable[slot];
        star.step = slot % 60;
        // Real trails, faded as far as their step has taken them.
        const int discsDrawn = star.step * (star.step + 1) / 2;
        star.trailRed = Faded(star.launchRed, discsDrawn);
        star.trailGreen = Faded(star.launchGreen, discsDrawn);
        star.trailBlue = Faded(star.launchBlue, discsDrawn);
        if (slot % 7 != 0) {
            continue;
        }
        const OddRecord& odd = kOdd[(slot / 7) % (sizeof kOdd / sizeof kOdd[0])];
        star.step = odd.step;
        star.lifetime = odd.lifetime;
        star.launchRed = star.launchGreen = odd.launch;
        star.trailRed = star.trailGreen = odd.colour;
    }
    static Star fast[MaxStars];
    for (int tick = 1; tick <= 210; ++tick) {
        std::memcpy(g_before, StarTable, sizeof StarTable);
        StepStars();
        std::memcpy(fast, StarTable, sizeof StarTable);
        std::memcpy(StarTable, g_before, sizeof StarTable);
        baseline::StepStars();
        for (int slot = 0; slot < MaxStars; ++slot) {
            ASSERT_EQ(std::memcmp(&fast[slot], &StarTable[slot], sizeof(Star)), 0)
                << "tick " << tick << ", slot " << slot + 1 << ": "
                << (slot % 7 == 0 ? kOdd[(slot / 7) % (sizeof kOdd / sizeof kOdd[0])].what
                                  : " (launched)");
        }
    }
}

uint64_t Digest(const DibImage& image)
{
    uint64_t hash = 1469598103934665603u;
    const size_t bytes = static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height());
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, image.Pixels() + i, 8);
        hash = (hash ^ word) * 1099511628211u;
    }
    for (; i < bytes; ++i) {
        hash = (hash ^ image.Pixels()[i]) * 1099511628211u;
    }
    return hash;
}

struct RunCase {
    uint32_t seed;
    int width, height, ticks;
};

// The preview pane, a small window, a surface whose rows are padded and a wide one.
const RunCase kRuns[] = {
    {2024, 152, 112, 600}, {42, 320, 240, 400}, {5, 797, 601, 250}, {9, 640, 360, 300}};

// Whole frames, clear and launches included: a baseline pass from the seed records a digest of
// every picture, then the fast pass from the same seed must meet each one, and both must leave
// the same star table behind.
TEST(DifferentialRuns, FramesMatchOverARun)
{
    std::vector<uint64_t> expected;
    for (const RunCase& run : kRuns) {
        SCOPED_TRACE(testing::Message()
                     << "seed " << run.seed << ", " << run.width << "x" << run.height);
        expected.clear();
        StartDisplay(run.width, run.height, run.seed);
        for (int tick = 0; tick < run.ticks; ++tick) {
            baseline::ComposeFrame();
            expected.push_back(Digest(g_frameBuffer));
        }
        std::memcpy(g_before, StarTable, sizeof StarTable);
        StartDisplay(run.width, run.height, run.seed);
        for (int tick = 0; tick < run.ticks; ++tick) {
            ComposeFrame();
            ASSERT_EQ(Digest(g_frameBuffer), expected[static_cast<size_t>(tick)])
                << "tick " << tick + 1;
        }
        EXPECT_EQ(std::memcmp(g_before, StarTable, sizeof StarTable), 0);
    }
}

// A front end may compose only some ticks and advance the others without drawing. Whatever the
// mix, every composed frame must be the very frame of that tick when every tick is composed,
// and the star table must end the same.
struct InterleaveCase {
    const char* name;
    uint32_t seed;
    int width, height, ticks;
    bool fullTable; // start from a table filled to the last slot
    int composedPercent;
};

const InterleaveCase kInterleaves[] = {
    {"preview pane, one tick in three shown", 2024, 152, 112, 1500, false, 33},
    {"padded rows, mostly shown", 5, 797, 601, 400, false, 80},
    {"long run, rarely shown", 4000000000u, 256, 192, 3000, false, 5},
    {"full table from the start", 77, 640, 480, 240, true, 50},
    {"one pixel", 9, 1, 1, 600, false, 50},
};

void StartRun(const InterleaveCase& run, const Star* fullTable)
{
    StartDisplay(run.width, run.height, run.seed);
    if (run.fullTable) {
        std::memcpy(StarTable, fullTable, sizeof StarTable);
    }
}

TEST(DifferentialRuns, AdvancingWithoutDrawingKeepsEveryComposedFrame)
{
    static Star full[MaxStars];
    StartDisplay(640, 480, 77);
    for (int pattern = 1; StarTable[MaxStars - 1].active == 0; pattern = pattern % 10 + 1) {
        LaunchBurstPattern(pattern);
    }
    std::memcpy(full, StarTable, sizeof StarTable);

    std::vector<uint64_t> expected;
    for (const InterleaveCase& run : kInterleaves) {
        SCOPED_TRACE(run.name);
        expected.clear();
        StartRun(run, full);
        for (int tick = 0; tick < run.ticks; ++tick) {
            ComposeFrame();
            expected.push_back(Digest(g_frameBuffer));
        }
        std::memcpy(g_before, StarTable, sizeof StarTable);

        std::mt19937 choice(run.seed ^ 0x5eed);
        std::uniform_int_distribution<int> percent(0, 99);
        StartRun(run, full);
        int composed = 0;
        for (int tick = 0; tick < run.ticks; ++tick) {
            if (percent(choice) >= run.composedPercent) {
                AdvanceFrame();
                continue;
            }
            ComposeFrame();
            ++composed;
            ASSERT_EQ(Digest(g_frameBuffer), expected[static_cast<size_t>(tick)])
                << "tick " << tick + 1;
        }
        EXPECT_GT(composed, 0);
        EXPECT_EQ(std::memcmp(g_before, StarTable, sizeof StarTable), 0);
    }
    StopDisplay();
}

} // namespace
