// Whole frames, one tick per iteration, timed one by one so that the rare frames that launch a
// big burst show in the 99th percentile and the maximum, not only in the mean.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bench/Workloads.h"
#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"
#include "tests/oracle/Baseline.h"

namespace {

struct Size {
    int width, height;
};

constexpr Size kMainSizes[] = {{152, 112}, {1920, 1080}, {3840, 2160}};
// Extra sizes for the growth with surface area; only the fast path runs them.
constexpr Size kAreaSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {2560, 1440}};
constexpr int kStarCounts[] = {0, 128, 256, 512, 1024, 1536, 2048};

constexpr int kTicks = 5000;
constexpr int kShortTicks = 1000;
constexpr int kWarmUpTicks = 600;
constexpr uint32_t kSeed = 9;

std::string SizeName(Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Runs the loop with the per-tick times kept, and reports their mean, 99th percentile and
// maximum. before() runs untimed ahead of every tick.
template <typename Before, typename Tick>
void TimeTicks(benchmark::State& state, Before before, Tick tick)
{
    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        before();
        const auto start = std::chrono::steady_clock::now();
        tick();
        const auto stop = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    benchmark::DoNotOptimize(std::as_const(g_frameBuffer).Pixels());
    benchmark::ClobberMemory();
    if (seconds.empty()) {
        return;
    }
    double sum = 0;
    for (double s : seconds) {
        sum += s;
    }
    std::sort(seconds.begin(), seconds.end());
    const size_t p99 = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(seconds.size())));
    state.counters["mean_ms"] = 1e3 * sum / static_cast<double>(seconds.size());
    state.counters["p99_ms"] = 1e3 * seconds[p99 - 1];
    state.counters["max_ms"] = 1e3 * seconds.back();
}

void NoPreparation() {}

// The goals' measure: seed 7, ticks 601 to 2000 of the real display, each timed on its own, and
// the median of those. Every repetition starts the display afresh, and scripts/bench runs the
// repetitions of both paths interleaved, so that each ratio is of medians taken side by side.
constexpr uint32_t kGoalSeed = 7;
constexpr int kGoalTicks = 1400;

void GoalSteady(benchmark::State& state, Size size, FrameFunction frame)
{
    // The warm-up draws through the fast path for both: drawing never changes the star table.
    PrepareSteady(size.width, size.height, kGoalSeed, kWarmUpTicks);
    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto stop = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    benchmark::ClobberMemory();
    if (seconds.empty()) {
        return;
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = 1e3 * seconds[seconds.size() / 2];
}

void Steady(benchmark::State& state, Size size, FrameFunction frame)
{
    PrepareSteady(size.width, size.height, kSeed, kWarmUpTicks);
    TimeTicks(state, NoPreparation, frame);
}

void FullTable(benchmark::State& state, Size size, FrameFunction frame)
{
    PrepareLiveStars(size.width, size.height, MaxStars);
    SaveStarTable();
    TimeTicks(state, RestoreStarTable, frame);
}

void EmptyTable(benchmark::State& state, Size size, FrameFunction clearAndStep)
{
    PrepareLiveStars(size.width, size.height, 0);
    TimeTicks(state, NoPreparation, clearAndStep);
}

// Drawing cost against the number of live stars, without launches.
void LiveStars(benchmark::State& state, int liveStars, FrameFunction clearAndStep)
{
    PrepareLiveStars(1920, 1080, liveStars);
    SaveStarTable();
    TimeTicks(state, RestoreStarTable, clearAndStep);
}

// The dearest tick there can be: a table one big burst short of full, and that burst launched.
void BiggestLaunch(benchmark::State& state, Size size, bool fast)
{
    PrepareLiveStars(size.width, size.height, MaxStars - 320);
    SaveStarTable();
    TimeTicks(state, RestoreStarTable, [fast] {
        if (fast) {
            g_frameBuffer.FillRect(0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
            LaunchBurstPattern(9);
            StepAndDrawStars(&g_frameBuffer);
        } else {
            baseline::FillRect(g_frameBuffer, 0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
            LaunchBurstPattern(9);
            baseline::StepAndDrawStars(&g_frameBuffer);
        }
    });
}

template <typename Function> void Register(const std::string& name, int ticks, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->Iterations(ticks / g_tickDivisor)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

void RegisterGoalBenchmarks(int repetitions)
{
    constexpr Size kGoalSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    for (Size size : kGoalSizes) {
        for (const char* name : {"fast", "baseline"}) {
            const FrameFunction frame = name[0] == 'f' ? FastFrame : BaselineFrame;
            benchmark::RegisterBenchmark(
                (std::string("Goal/") + name + "/steady/" + SizeName(size)).c_str(),
                [size, frame](benchmark::State& state) { GoalSteady(state, size, frame); })
                ->Iterations(kGoalTicks / g_tickDivisor)
                ->Repetitions(repetitions)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void RegisterFrameBenchmarks()
{
    struct Implementation {
        const char* name;
        FrameFunction frame;
        FrameFunction clearAndStep;
        bool fast;
    };
    const Implementation implementations[] = {
        {"fast", FastFrame, FastClearAndStep, true},
        {"baseline", BaselineFrame, BaselineClearAndStep, false}};
    // Each fast benchmark runs right before its baseline twin, so that the two of a ratio see
    // the machine in the same mood. Runs of 5,000 ticks where the goals need them: the steady
    // display at the two smaller sizes and the fast path's full table at 1920x1080; 4K frames
    // are slow enough that 2,000 keep the whole suite within a few minutes.
    for (Size size : kMainSizes) {
        for (const Implementation& impl : implementations) {
            const FrameFunction frame = impl.frame;
            Register(std::string("Frame/") + impl.name + "/steady/" + SizeName(size),
                     size.width == 3840 ? 2000 : kTicks,
                     [size, frame](benchmark::State& state) { Steady(state, size, frame); });
        }
        for (const Implementation& impl : implementations) {
            const FrameFunction frame = impl.frame;
            Register(std::string("Frame/") + impl.name + "/full/" + SizeName(size),
                     impl.fast && size.width == 1920 ? kTicks : kShortTicks,
                     [size, frame](benchmark::State& state) { FullTable(state, size, frame); });
        }
        for (const Implementation& impl : implementations) {
            const FrameFunction clearAndStep = impl.clearAndStep;
            Register(std::string("Frame/") + impl.name + "/empty/" + SizeName(size), kShortTicks,
                     [size, clearAndStep](benchmark::State& state) {
                         EmptyTable(state, size, clearAndStep);
                     });
        }
    }
    for (const Implementation& impl : implementations) {
        const bool fast = impl.fast;
        Register(std::string("Frame/") + impl.name + "/biggest-launch/1920x1080", kShortTicks,
                 [fast](benchmark::State& state) {
                     BiggestLaunch(state, {1920, 1080}, fast);
                 });
    }
    for (int stars : kStarCounts) {
        for (const Implementation& impl : implementations) {
            const FrameFunction clearAndStep = impl.clearAndStep;
            Register(std::string("Stars/") + impl.name + "/" + std::to_string(stars), 300,
                     [stars, clearAndStep](benchmark::State& state) {
                         LiveStars(state, stars, clearAndStep);
                     });
        }
    }
    for (Size size : kAreaSizes) {
        Register("Area/fast/steady/" + SizeName(size), kShortTicks,
                 [size](benchmark::State& state) { Steady(state, size, FastFrame); });
        Register("Area/fast/empty/" + SizeName(size), kShortTicks,
                 [size](benchmark::State& state) { EmptyTable(state, size, FastClearAndStep); });
    }
}
