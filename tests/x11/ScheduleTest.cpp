#include "x11/Schedule.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using namespace x11;

constexpr int64_t Ms = 1000000;
constexpr int64_t Tick = 5 * Ms; // the default tick period: 200 ticks a second

struct Step {
    int64_t now;
    bool frameWaiting;
    int64_t ticks;    // expected
    bool composeLast; // expected
};

struct StepCase {
    const char* name;
    int64_t period;
    int64_t frames;
    std::vector<Step> steps;
};

// The loop's calls one by one, with what each must answer.
const StepCase StepCases[] = {
    {"a tick is due at the start and then once per period",
     Tick,
     -1,
     {{0, false, 1, true},
      {1 * Ms, false, 0, false},
      {5 * Ms, true, 1, false},
      {9 * Ms, true, 0, false},
      {10 * Ms, true, 1, false}}},
    {"one frame per refresh slot, the first tick of a new slot composed",
     Tick,
     -1,
     {{0, false, 1, true},
      {5 * Ms, false, 1, false},  // same slot as tick 0
      {15 * Ms, false, 2, false}, // still the first slot (16.67 ms)
      {20 * Ms, false, 1, true},  // the second slot
      {25 * Ms, false, 1, false},
      {35 * Ms, false, 2, true}}}, // the third slot starts at 33.3 ms
    {"a frame still waiting to be sent is not replaced, even in a new slot",
     Tick,
     -1,
     {{0, false, 1, true},
      {20 * Ms, true, 4, false},
      {40 * Ms, true, 4, false},
      {45 * Ms, false, 1, true}}},
    {"a late call runs every tick missed, the last one composed",
     Tick,
     -1,
     {{0, false, 1, true}, {100 * Ms, false, 20, true}, {104 * Ms, false, 0, false}}},
    {"a stall is caught up in goes of at most 200 ticks, only the last composed",
     Tick,
     -1,
     {{0, false, 1, true},
      {2500 * Ms, false, 200, false},
      {2500 * Ms, false, 200, false},
      {2500 * Ms, false, 100, true},
      {2500 * Ms, false, 0, false},
      {2505 * Ms, true, 1, false}}},
    {"--delay 0: one tick per call, back to back, still one frame per slot",
     0,
     -1,
     {{0, false, 1, true},
      {0, false, 1, false},
      {1, false, 1, false},
      {16 * Ms, false, 1, false},
      {17 * Ms, false, 1, true},
      {17 * Ms, false, 1, false}}},
    {"the last tick of --frames is composed although a frame waits, then nothing is due",
     Tick,
     3,
     {{0, false, 1, true},
      {5 * Ms, true, 1, false},
      {10 * Ms, true, 1, true},
      {15 * Ms, false, 0, false},
      {60 * Ms, false, 0, false}}},
    {"a stall past the end of --frames runs only the ticks left, the last composed",
     Tick,
     250,
     {{0, false, 1, true},
      {10000 * Ms, false, 200, false},
      {10000 * Ms, false, 49, true},
      {10001 * Ms, false, 0, false}}},
    // 200 ticks left after a stall: a go of exactly the most at once is not cut short, so the
    // run's last frame is composed.
    {"a stall that leaves exactly 200 ticks of --frames, the last composed",
     Tick,
     400,
     {{2000 * Ms, false, 200, false}, {2000 * Ms, false, 200, true}, {2001 * Ms, false, 0, false}}},
    {"--frames 0: no tick at all", Tick, 0, {{0, false, 0, false}, {50 * Ms, false, 0, false}}},
};

TEST(Schedule, StepByStep)
{
    for (const StepCase& c : StepCases) {
        Schedule schedule;
        schedule.period = c.period;
        schedule.frames = c.frames;
        StartSchedule(schedule, 0);
        int64_t total = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const TickPlan plan = PlanTicks(schedule, step.now, step.frameWaiting);
            EXPECT_EQ(plan.ticks, step.ticks) << c.name << ", call " << i;
            EXPECT_EQ(plan.composeLast, step.composeLast) << c.name << ", call " << i;
            total += plan.ticks;
        }
        EXPECT_EQ(schedule.ticksRun, total) << c.name;
        if (c.frames >= 0) {
            EXPECT_LE(schedule.ticksRun, c.frames) << c.name;
        }
    }
}

// The loop as it runs: it wakes at the next tick's time, or sooner when events come (every
// wake interval here), and a composed frame is sent at once. Over a clock run the ticks keep
// the period exactly, and every refresh slot gets at most one frame and, when ticks fall in it,
// exactly one.
TEST(Schedule, PacingOverASecondOfClock)
{
    struct Case {
        const char* name;
        int64_t period;
        int64_t wakeEvery; // 0: only at the next tick's time
        int64_t ticks;     // over one second of clock, both ends included
        int64_t frames;
    } const cases[] = {
        {"200 ticks/s waking for ticks only", Tick, 0, 201, 61},
        {"200 ticks/s with events every 0.3 ms", Tick, 300000, 201, 61},
        {"a slow tick of 40 ms: a frame per tick", 40 * Ms, 0, 26, 26},
        {"back to back, waking every 0.1 ms", 0, 100000, 10001, 61},
    };
    for (const Case& c : cases) {
        Schedule schedule;
        schedule.period = c.period;
        StartSchedule(schedule, 0);
        std::map<int64_t, int> framesPerSlot;
        int64_t frames = 0;
        for (int64_t now = 0; now <= Second;) {
            const TickPlan plan = PlanTicks(schedule, now, false);
            if (plan.composeLast) {
                ++frames;
                ++framesPerSlot[now / RefreshSlot];
            }
            int64_t next = NextTickTime(schedule);
            if (c.wakeEvery > 0 && (next <= now || now + c.wakeEvery < next)) {
                next = now + c.wakeEvery;
            }
            now = next > now ? next : now + 1;
        }
        EXPECT_EQ(schedule.ticksRun, c.ticks) << c.name;
        EXPECT_EQ(frames, c.frames) << c.name;
        for (const auto& slot : framesPerSlot) {
            EXPECT_EQ(slot.second, 1) << c.name << ": slot " << slot.first;
        }
    }
}

// A show without --frames runs for ever: past 2^31 ticks (124 days at 200 ticks/s) and 2^32 the
// count goes on, and so do the clock's slots.
TEST(Schedule, TickCountPastThirtyTwoBits)
{
    for (int64_t ticksSoFar : {int64_t{INT32_MAX} - 1, int64_t{UINT32_MAX} - 1}) {
        Schedule schedule;
        schedule.period = Tick;
        StartSchedule(schedule, 0);
        schedule.ticksRun = ticksSoFar;
        schedule.nextTick = ticksSoFar * Tick;
        const int64_t now = schedule.nextTick + 3 * Tick;
        const TickPlan plan = PlanTicks(schedule, now, false);
        EXPECT_EQ(plan.ticks, 4) << ticksSoFar;
        EXPECT_TRUE(plan.composeLast) << ticksSoFar;
        EXPECT_EQ(schedule.ticksRun, ticksSoFar + 4);
        EXPECT_EQ(NextTickTime(schedule), (ticksSoFar + 4) * Tick);
        EXPECT_GT(schedule.nextCompose, now);
        EXPECT_LE(schedule.nextCompose, now + RefreshSlot);
    }
}

} // namespace
