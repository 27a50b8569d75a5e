// skyvale-count-frames: the steady display at 1920x1080 (seed 9, 600 ticks), then ten more
// ticks through the chosen path inside CountedTicks, for instruction counts that a noisy
// machine cannot blur:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='CountedTicks*'
//            build/native/skyvale-count-frames [--baseline]
//
// (scripts/bench --callgrind runs it both ways and sums the counts by part.)

#include <cstdio>
#include <cstring>

#include "show/Display.h"
#include "tests/oracle/Baseline.h"

constexpr int kWarmUpTicks = 600;
constexpr int kCountedTicks = 10;

// Kept out of line so that callgrind can switch its counting on and off around it.
__attribute__((noinline)) void CountedTicks(bool baselinePath)
{
    for (int i = 0; i < kCountedTicks; ++i) {
        if (baselinePath) {
            baseline::ComposeFrame();
        } else {
            ComposeFrame();
        }
    }
}

int main(int argc, char** argv)
{
    bool baselinePath = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baseline") == 0) {
            baselinePath = true;
        } else {
            std::fprintf(stderr, "usage: skyvale-count-frames [--baseline]\n");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    StartDisplay(1920, 1080, 9);
    for (int i = 0; i < kWarmUpTicks; ++i) {
        ComposeFrame();
    }
    CountedTicks(baselinePath);
    return 0;
}
