#pragma once

#include <cstdint>

struct OptionRow; // front/OptionTable.h

// The options of the show itself, which the front ends with a command line take alike: the
// seed, the ticks to run, the tick period, the pixel size, the counters, the usage and the
// version. Each program's table has its own rows for them (their help lines differ) under these
// ids, and numbers its own options from FirstProgramOption.

enum ShowOptionId {
    SeedOption,
    FramesOption,
    DelayOption,
    ScaleOption,
    FpsOption,
    HelpOption,
    VersionOption,
    FirstProgramOption,
};

// The pixel size where --scale does not fix it: the front end picks it from its screen.
constexpr int AutoScale = 0;

constexpr long MaxDelay = 10000000;
constexpr int MaxScale = 8;

// The tick period, which the option tables give a default, is 0 here: a parser starts from the
// table's.
struct ShowOptions {
    bool seedGiven = false;
    uint32_t seed = 0;
    int frames = -1; // ticks to run before the last frame is kept; -1 runs on for ever
    long delay = 0;  // tick period in microseconds
    // Each pixel of the show is drawn as a scale x scale block; AutoScale until it is decided.
    int scale = AutoScale;
    bool fps = false;
    bool help = false;
    bool version = false;
};

// Reads value as the number of the row's option, within the row's range, into options (the
// seed, frame count, delay or scale by the row's id). False for a value that is no number of
// that range; options is then as it was.
bool ReadShowNumber(const OptionRow& row, const char* value, ShowOptions& options);
