// The launch of each burst pattern into an empty table: every star's whole path at once.

#include <benchmark/benchmark.h>
#include <chrono>

#include "show/Bursts.h"
#include "show/Display.h"
#include "show/Stars.h"
#include "show/Surface.h"

namespace {

void Launch(benchmark::State& state)
{
    StartDisplay(1920, 1080, 9);
    const int pattern = static_cast<int>(state.range(0));
    int stars = 0;
    for (auto _ : state) {
        ClearStarTable();
        const auto start = std::chrono::steady_clock::now();
        LaunchBurstPattern(pattern);
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    for (const Star& star : StarTable) {
        stars += star.active;
    }
    state.counters["stars"] = stars;
    state.counters["us_per_star"] = benchmark::Counter(
        stars * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Patterns 1 to 10 and 11, which stands for the default pattern of 11 to 19.
BENCHMARK(Launch)->DenseRange(1, 11)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
