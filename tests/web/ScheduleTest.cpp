/*
 * Checks how animation frame times turn into fixed 5 ms ticks. StartClock makes a clock, and each
 * PlanTicks call moves its tick count forward and says how many ticks to run for that frame. The
 * calls on one clock build on each other, so frames must be fed in order. A requested last tick is
 * tested separately, as a conversion from double to int64_t.
 */
#include "web/Schedule.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace web;

// One clock driven through a row of animation frames: each row gives the time of the frame
// and the plan expected then.
struct Step {
    double nowMs;
    // Ticks run without drawing; with compose, which is 0 or 1, they add up to the ticks run in
    // this frame.
    int advance;
    int compose;
    int64_t ticksAfter;
};

struct ScheduleCase {
    const char* name;
    double startMs;
    // -1 sets no end to the run, while 0 ends it before the first tick.
    int64_t lastTick;
    Step steps[6];
    // Rows used in steps; the rest are zero-filled and must not be played.
    int count;
};

// With last tick 5, the frame at 100 ms has 20 ticks due in total, but 3 have run, so 2 remain:
// one advanced, one composed.
const ScheduleCase ScheduleCases[] = {
    {"nothing due before the first period",
     1000,
     -1,
     {{1000, 0, 0, 0}, {1004.9, 0, 0, 0}, {1005, 0, 1, 1}},
     3},
    {"a 60 Hz frame runs three or four ticks, the last one drawn",
     0,
     -1,
     {{16.7, 2, 1, 3}, {33.3, 2, 1, 6}, {50, 3, 1, 10}, {66.7, 2, 1, 13}},
     4},
    {"ticks are counted from the start, not from the last frame",
     0,
     -1,
     {{7, 0, 1, 1}, {12, 0, 1, 2}, {14.9, 0, 0, 2}, {15, 0, 1, 3}},
     4},
    {"a stall runs at most 40 ticks and drops the rest",
     0,
     -1,
     {{5000, 39, 1, 40}, {5004.9, 0, 0, 40}, {5005, 0, 1, 41}},
     3},
    {"exactly 40 due is no stall", 0, -1, {{200, 39, 1, 40}, {205, 0, 1, 41}}, 2},
    {"the last tick asked for ends the run",
     0,
     5,
     {{16, 2, 1, 3}, {100, 1, 1, 5}, {200, 0, 0, 5}},
     3},
    {"a last tick of 0 runs nothing", 0, 0, {{100, 0, 0, 0}}, 1},
    {"a clock that goes backwards runs nothing",
     100,
     -1,
     {{50, 0, 0, 0}, {104, 0, 0, 0}, {110, 1, 1, 2}},
     3},
};

TEST(Schedule, TicksDueBeforeEachFrame)
{
    for (const ScheduleCase& c : ScheduleCases) {
        TickClock clock = StartClock(c.startMs, c.lastTick);
        for (int i = 0; i < c.count; ++i) {
            const Step& step = c.steps[i];
            const TickPlan plan = PlanTicks(clock, step.nowMs);
            EXPECT_EQ(plan.advance, step.advance) << c.name << ", frame at " << step.nowMs;
            EXPECT_EQ(plan.compose, step.compose) << c.name << ", frame at " << step.nowMs;
            EXPECT_EQ(clock.ticks, step.ticksAfter) << c.name << ", frame at " << step.nowMs;
        }
    }
}

TEST(Schedule, ResumingDoesNotCatchUp)
{
    TickClock clock = StartClock(0, -1);
    PlanTicks(clock, 50); // 10 ticks
    // Hidden from 50 ms to 60 s: on return the next tick is a period away, not 11,990 behind.
    ResumeClock(clock, 60000);
    TickPlan plan = PlanTicks(clock, 60000);
    EXPECT_EQ(plan.compose, 0);
    plan = PlanTicks(clock, 60005);
    EXPECT_EQ(plan.advance, 0);
    EXPECT_EQ(plan.compose, 1);
    EXPECT_EQ(clock.ticks, 11);
}

TEST(Schedule, ClockFarAwayOrNotANumber)
{
    TickClock clock = StartClock(0, -1);
    // 1e300 ms holds more periods than int64_t can, so the cap must apply before any conversion to
    // an integer.
    const TickPlan far = PlanTicks(clock, 1e300);
    EXPECT_EQ(far.advance, MaxTicksPerFrame - 1);
    EXPECT_EQ(far.compose, 1);
    TickClock broken = StartClock(0, -1);
    const TickPlan none = PlanTicks(broken, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(none.compose, 0);
    EXPECT_EQ(broken.ticks, 0);
}

} // namespace

// What a direct caller of the module's start may pass as its last tick.
TEST(Schedule, LastTickAsked)
{
    // -0.5 must give -1: plain truncation would give 0, which runs nothing instead of running
    // without end.
    const struct {
        double requested;
        int64_t lastTick;
    } cases[] = {
        {-1, -1},
        {-0.5, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
        {0, 0},
        {41.9, 41},
        {9007199254740991.0, 9007199254740991},       // the page's own cap
        {9223372036854774784.0, 9223372036854774784}, // the last double below 2^63
        {9223372036854775808.0, INT64_MAX},
        {1e19, INT64_MAX},
        {std::numeric_limits<double>::infinity(), INT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastTickOf(c.requested), c.lastTick) << c.requested;
    }
}
