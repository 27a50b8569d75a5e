#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The command line of skyvale-wayland, read into plain values before the compositor is
// reached. Every option is declared once, in the table of Options.cpp, which both the parser
// and the usage text read.

namespace wayland {

// The pixel size where --scale does not fix it: each output's own scale picks it.
constexpr int AutoScale = 0;

// The tick period, which the option table gives a default, is 0 here: ParseOptions starts from
// the table's.
struct Options {
    bool seedGiven = false;
    uint32_t seed = 0;
    int frames = -1; // ticks to run before the last frame is kept; -1 runs on for ever
    long delay = 0;  // tick period in microseconds
    // Each pixel of the show is drawn as a scale x scale block of an output's pixels;
    // AutoScale leaves it to each output's scale.
    int scale = AutoScale;
    bool fps = false;
    bool help = false;
    bool version = false;
};

constexpr long MaxDelay = 10000000;
constexpr int MaxScale = 8;

// Fills options from argv[1..argc-1]. On bad input it writes one line (no newline) into error
// and returns false; options must then not be used. A --help (or -h) anywhere wins over every
// other word, and then a --version.
bool ParseOptions(int argc, const char* const* argv, Options& options, char* error,
                  size_t errorSize);

// Writes the usage text, built from the option table, ending with a newline. False when it
// could not be written.
bool PrintUsage(std::FILE* out);

} // namespace wayland
