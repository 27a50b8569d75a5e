// The suite's entry point: Google Benchmark's own flags, plus --quick for a short run with a
// tenth of the ticks per frame benchmark (for a look while working, not for the report).

#include <benchmark/benchmark.h>
#include <cstring>

#include "bench/Workloads.h"

int g_tickDivisor = 1;

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            g_tickDivisor = 10;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    RegisterGoalBenchmarks(5);
    RegisterFrameBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
