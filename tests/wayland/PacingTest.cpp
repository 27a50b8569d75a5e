#include "wayland/Pacing.h"

#include <gtest/gtest.h>

namespace {

using wayland::Pacing;
using wayland::Second;

constexpr int64_t Tick = 5000000; // 5 ms

TEST(WaylandPacing, TicksKeepTheClockAndComposeOnlyForAReadySurface)
{
    // Each step: the clock, whether a surface waits, and what is to run.
    const struct {
        int64_t now;
        bool ready;
        int64_t ticks;
        bool compose;
    } steps[] = {
        {0, true, 1, true},              // the first tick at once
        {Tick - 1, true, 0, false},      // not yet due
        {Tick, false, 1, false},         // due, but no surface waits: advanced
        {4 * Tick + 10, true, 3, true},  // the ticks missed caught up, the last composed
        {4 * Tick + 20, true, 0, false}, // one tick at most per period
        {Second, true, 196, true},       // a stall of most of a second, caught up
        {3 * Second, true, 200, false},  // a longer one: goes of 200, the cut one not composed
        {3 * Second, true, 200, true},
    };
    Pacing pacing;
    pacing.period = Tick;
    wayland::StartPacing(pacing, 0);
    for (const auto& step : steps) {
        const wayland::TickPlan plan = wayland::PlanTicks(pacing, step.now, step.ready);
        EXPECT_EQ(plan.ticks, step.ticks) << "at " << step.now;
        EXPECT_EQ(plan.composeLast, step.compose) << "at " << step.now;
    }
}

TEST(WaylandPacing, TheLastTickOfARunIsComposedAndThenNothingRuns)
{
    Pacing pacing;
    pacing.period = Tick;
    pacing.frames = 3;
    wayland::StartPacing(pacing, 0);
    EXPECT_EQ(wayland::PlanTicks(pacing, 0, false).ticks, 1);
    const wayland::TickPlan last = wayland::PlanTicks(pacing, 10 * Tick, false);
    EXPECT_EQ(last.ticks, 2);
    EXPECT_TRUE(last.composeLast); // no surface waits, yet the run's last frame is composed
    EXPECT_EQ(wayland::NextTickTime(pacing), -1);
    EXPECT_EQ(wayland::PlanTicks(pacing, 20 * Tick, true).ticks, 0);

    Pacing none;
    none.frames = 0;
    wayland::StartPacing(none, 0);
    EXPECT_EQ(wayland::PlanTicks(none, Second, true).ticks, 0);
    EXPECT_EQ(wayland::NextTickTime(none), -1);
}

} // namespace
