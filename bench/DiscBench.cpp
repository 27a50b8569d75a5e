// AddDisc per radius, inside the surface and straddling its edges, fast path and baseline, on
// a surface small enough to stay in cache: the cost of the disc itself, not of memory.

#include <benchmark/benchmark.h>
#include <string>
#include <utility>

#include "image/DibImage.h"
#include "tests/oracle/Baseline.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDiscs = 1024;

struct Centre {
    int x, y;
};

Centre g_inside[kDiscs];
Centre g_onEdge[kDiscs];

// Fixed, spread-out centres: wholly inside for the unclipped case, and on one of the four edges
// (so part of every disc is cut away) for the clipped case.
void PlaceCentres()
{
    unsigned state = 12345;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < kDiscs; ++i) {
        g_inside[i] = {8 + next(kWidth - 16), 8 + next(kHeight - 16)};
        switch (i % 4) {
        case 0:
            g_onEdge[i] = {next(2), next(kHeight)};
            break;
        case 1:
            g_onEdge[i] = {kWidth - 1 - next(2), next(kHeight)};
            break;
        case 2:
            g_onEdge[i] = {next(kWidth), next(2)};
            break;
        default:
            g_onEdge[i] = {next(kWidth), kHeight - 1 - next(2)};
            break;
        }
    }
}

void Discs(benchmark::State& state, bool fast, bool clipped)
{
    static DibImage image;
    if (image.Width() != kWidth) {
        image.Create(kWidth, kHeight, 24);
        PlaceCentres();
    }
    image.FillRect(0, 0, kWidth - 1, kHeight - 1, 0, 0, 0);
    const int radius = static_cast<int>(state.range(0));
    const Centre* centres = clipped ? g_onEdge : g_inside;
    for (auto _ : state) {
        for (int i = 0; i < kDiscs; ++i) {
            if (fast) {
                image.AddDisc(centres[i].x, centres[i].y, radius, 1, 2, 3);
            } else {
                baseline::AddDisc(image, centres[i].x, centres[i].y, radius, 1, 2, 3);
            }
        }
        benchmark::DoNotOptimize(std::as_const(image).Pixels());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_disc"] = benchmark::Counter(
        kDiscs * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int RegisterDiscBenchmarks()
{
    for (bool fast : {true, false}) {
        for (bool clipped : {false, true}) {
            const std::string name = std::string("AddDisc/") + (fast ? "fast" : "baseline") +
                                     (clipped ? "/clipped" : "/inside");
            benchmark::RegisterBenchmark(
                name.c_str(),
                [fast, clipped](benchmark::State& state) { Discs(state, fast, clipped); })
                ->DenseRange(0, 6)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}

const int g_discBenchmarks = RegisterDiscBenchmarks();

} // namespace
