// The suite's entry point: Google Benchmark's own flags, plus --quick for a short run with a
// tenth of the ticks per frame benchmark (for a look while working, not for the report) and
// --goal-repetitions N for the number of repetitions of each goal benchmark (5 unless told).

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/Workloads.h"

int g_tickDivisor = 1;

int main(int argc, char** argv)
{
    int kept = 1;
    int goalRepetitions = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            g_tickDivisor = 10;
        } else if (std::strcmp(argv[i], "--goal-repetitions") == 0 && i + 1 < argc) {
            goalRepetitions = std::atoi(argv[++i]);
            if (goalRepetitions < 1) {
                std::fprintf(stderr,
                             "skyvale-bench: --goal-repetitions needs a count of 1 or more\n");
                return 2;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    RegisterGoalBenchmarks(goalRepetitions);
    RegisterFrameBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
