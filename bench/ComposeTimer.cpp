// The native side of the browser benchmark: the mean time of one ComposeFrame over a fixed run
// of ticks, which the page times the same way in the same run.
//
//   skyvale-compose-timer WIDTH HEIGHT SEED WARM-UP-TICKS TIMED-TICKS REPETITIONS
//
// Prints one line per repetition: milliseconds per composed tick.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "show/Display.h"

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: skyvale-compose-timer WIDTH HEIGHT SEED WARM-UP TIMED REPS\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const int warmUp = std::atoi(argv[4]);
    const int timed = std::atoi(argv[5]);
    const int repetitions = std::atoi(argv[6]);
    if (timed < 1 || repetitions < 1) {
        std::fprintf(stderr, "skyvale-compose-timer: TIMED and REPS must be at least 1\n");
        return 2;
    }
    for (int r = 0; r < repetitions; ++r) {
        if (StartDisplay(width, height, seed) == 0) {
            std::fprintf(stderr, "skyvale-compose-timer: no frame buffer at %dx%d\n", width,
                         height);
            return 1;
        }
        for (int i = 0; i < warmUp; ++i) {
            ComposeFrame();
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < timed; ++i) {
            ComposeFrame();
        }
        const auto stop = std::chrono::steady_clock::now();
        std::printf("%.6f\n",
                    std::chrono::duration<double, std::milli>(stop - start).count() / timed);
        StopDisplay();
    }
    return 0;
}
