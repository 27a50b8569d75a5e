#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front/SurfaceLimit.h"

// The command line of skyvale-render, read into plain values before anything is rendered.
// Every option is declared once, in the table of RenderArgs.cpp, which both the parser and the
// usage text read.

enum OutputFormat { PpmFile, PngFile, Y4mFile };

// The values that the option table gives a default are 0 here: ParseRenderArgs starts from the
// table's.
struct RenderArgs {
    uint32_t seed = 0;
    int width = 0;
    int height = 0;
    int frames = 0;
    int fps = 0;
    const char* outPath = nullptr; // "-" for standard output
    OutputFormat format = PpmFile;
    bool help = false;
    bool version = false;
};

constexpr int MaxFps = 1000;

// The display's ticks in one second of the show: a video of N ticks at F frames a second has
// N * F / TicksPerSecond frames, so that it lasts as long as the show it records.
constexpr int TicksPerSecond = 200;

// The path that names standard output.
bool IsStandardOutput(const char* path);

// Frames of a video of this many ticks at fps frames a second: as many as fit, whole.
int64_t VideoFrames(int ticks, int fps);

// The tick whose picture is frame number frame (from 1) of a video at fps frames a second: the
// first tick at or after the frame's moment of the show. A rate above TicksPerSecond shows
// some ticks in more than one frame.
int64_t TickOfFrame(int64_t frame, int fps);

// Fills args from argv[1..argc-1], starting from the table's defaults. On bad input it writes one
// line (no newline) into error and returns false; args is then partly filled and must not be used.
// A --help or --version anywhere wins over every other word, so it needs no --out and never fails.
bool ParseRenderArgs(int argc, char** argv, RenderArgs& args, char* error, size_t errorSize);

// Writes the usage text, built from the option table, ending with a newline. False when it
// could not be written.
bool PrintRenderUsage(std::FILE* out);

// Writes "skyvale-render VERSION" and a newline. False when it could not be written.
bool PrintRenderVersion(std::FILE* out);
