// skyvale-bench-pinned: today's engine against the pinned one (cmake/PinnedEngine.cmake), both in
// this process, their ticks interleaved so that the two of a ratio see the machine in the same
// mood.
//
//   skyvale-bench-pinned [--repetitions N] [--ticks N]
//       for 640x480, 1920x1080 and 3840x2160, ComposeFrame and then AdvanceFrame: seed 7, 600
//       composed ticks of warm-up, then ticks 601 to 600 + N (1400 unless told) each timed on
//       its own, the order of the two engines swapped every tick. Prints one line per size and
//       tick kind: the median milliseconds of each engine and their ratio, the median over the
//       repetitions (3 unless told) with the lowest and highest beside it.
//   skyvale-bench-pinned --count compose|advance today|pinned WxH [--ticks N]
//       the same ticks through one engine alone, for callgrind (--instr-atstart=no): only the
//       ticks after the warm-up are instrumented.
//
// After every run both engines compose one more tick and their frames must be equal, byte for
// byte: a ratio between engines that draw different pictures would be worth nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <valgrind/callgrind.h>
#include <vector>

#include "bench/PinnedEngine.h"
#include "show/Display.h"

namespace {

constexpr uint32_t kSeed = 7;
constexpr int kWarmUpTicks = 600;

struct Engine {
    int (*start)(int, int, uint32_t);
    void (*compose)();
    void (*advance)();
    void (*stop)();
};

DisplayFrame TodaysFrame()
{
    return CurrentFrame();
}

DisplayFrame PinnedFrame()
{
    const pinned::DisplayFrame frame = pinned::CurrentFrame();
    return DisplayFrame{frame.bits,       frame.width,       frame.height,
                        frame.stride,     frame.litTiles,    frame.tileWidth,
                        frame.tileHeight, frame.tileColumns, frame.tileRows};
}

const Engine kToday{StartDisplay, ComposeFrame, AdvanceFrame, StopDisplay};
const Engine kPinned{pinned::StartDisplay, pinned::ComposeFrame, pinned::AdvanceFrame,
                     pinned::StopDisplay};

bool SameFrames()
{
    const DisplayFrame a = TodaysFrame();
    const DisplayFrame b = PinnedFrame();
    if (a.bits == nullptr || b.bits == nullptr || a.width != b.width || a.height != b.height ||
        a.stride != b.stride) {
        return false;
    }
    return std::memcmp(a.bits, b.bits,
                       static_cast<size_t>(a.stride) * static_cast<size_t>(a.height)) == 0;
}

struct Size {
    int width, height;
};

bool Start(const Engine& engine, Size size)
{
    if (engine.start(size.width, size.height, kSeed) == 0) {
        std::fprintf(stderr, "skyvale-bench-pinned: no frame buffer at %dx%d\n", size.width,
                     size.height);
        return false;
    }
    for (int i = 0; i < kWarmUpTicks; ++i) {
        engine.compose();
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TimeOne(void (*tick)())
{
    const auto start = std::chrono::steady_clock::now();
    tick();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

struct Medians {
    double today, pinned;
};

// One repetition: both engines started afresh, then the timed ticks interleaved.
bool RunInterleaved(Size size, bool compose, int ticks, Medians& medians)
{
    if (!Start(kToday, size) || !Start(kPinned, size)) {
        return false;
    }
    std::vector<double> today;
    std::vector<double> old;
    today.reserve(static_cast<size_t>(ticks));
    old.reserve(static_cast<size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        const Engine& first = i % 2 == 0 ? kToday : kPinned;
        const Engine& second = i % 2 == 0 ? kPinned : kToday;
        const double a = TimeOne(compose ? first.compose : first.advance);
        const double b = TimeOne(compose ? second.compose : second.advance);
        today.push_back(i % 2 == 0 ? a : b);
        old.push_back(i % 2 == 0 ? b : a);
    }
    kToday.compose();
    kPinned.compose();
    const bool same = SameFrames();
    kToday.stop();
    kPinned.stop();
    if (!same) {
        std::fprintf(stderr,
                     "skyvale-bench-pinned: the engines' frames differ at %dx%d after %s ticks\n",
                     size.width, size.height, compose ? "composed" : "advanced");
        return false;
    }
    medians = Medians{Median(today), Median(old)};
    return true;
}

bool ReadCount(const char* text, int& value)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 1000000) {
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: skyvale-bench-pinned [--repetitions N] [--ticks N]\n"
                         "       skyvale-bench-pinned --count compose|advance today|pinned WxH "
                         "[--ticks N]\n");
    return 2;
}

} // namespace

// Under callgrind (--instr-atstart=no) only these ticks are instrumented, and so counted: the
// warm-up runs at the emulator's quicker uninstrumented pace.
void CountedTicks(void (*tick)(), int ticks)
{
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < ticks; ++i) {
        tick();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
}

int main(int argc, char** argv)
{
    int repetitions = 3;
    int ticks = 1400;
    const char* count[3] = {nullptr, nullptr, nullptr};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repetitions" && i + 1 < argc) {
            if (!ReadCount(argv[++i], repetitions)) {
                return Usage();
            }
        } else if (arg == "--ticks" && i + 1 < argc) {
            if (!ReadCount(argv[++i], ticks)) {
                return Usage();
            }
        } else if (arg == "--count" && i + 3 < argc) {
            count[0] = argv[++i];
            count[1] = argv[++i];
            count[2] = argv[++i];
        } else {
            return Usage();
        }
    }

    if (count[0] != nullptr) {
        const std::string kind = count[0];
        const std::string engineName = count[1];
        Size size{};
        char tail = 0;
        if ((kind != "compose" && kind != "advance") ||
            (engineName != "today" && engineName != "pinned") ||
            std::sscanf(count[2], "%dx%d%c", &size.width, &size.height, &tail) != 2) {
            return Usage();
        }
        const Engine& engine = engineName == "today" ? kToday : kPinned;
        if (!Start(engine, size)) {
            return 1;
        }
        CountedTicks(kind == "compose" ? engine.compose : engine.advance, ticks);
        engine.stop();
        return 0;
    }

    constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    std::printf("%-10s %-8s %12s %12s %8s %8s %8s\n", "size", "tick", "today_ms", "pinned_ms",
                "ratio", "lowest", "highest");
    for (const Size size : kSizes) {
        for (const bool compose : {true, false}) {
            std::vector<double> ratios;
            std::vector<double> today;
            std::vector<double> old;
            for (int r = 0; r < repetitions; ++r) {
                Medians medians{};
                if (!RunInterleaved(size, compose, ticks, medians)) {
                    return 1;
                }
                today.push_back(medians.today);
                old.push_back(medians.pinned);
                ratios.push_back(medians.today / medians.pinned);
            }
            std::printf("%-10s %-8s %12.4f %12.4f %8.3f %8.3f %8.3f\n",
                        (std::to_string(size.width) + "x" + std::to_string(size.height)).c_str(),
                        compose ? "compose" : "advance", Median(today), Median(old), Median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
            std::fflush(stdout);
        }
    }
    return 0;
}
