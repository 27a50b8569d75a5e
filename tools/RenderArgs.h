#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front/SurfaceLimit.h"

// The command line of skyvale-render, read into plain values before anything is rendered.
// Every option is declared once, in the table of RenderArgs.cpp, which both the parser and the
// usage text read.

enum OutputFormat { PpmFile, PngFile, Y4mFile };

struct RenderArgs {
    uint32_t seed = 1;
    int width = 800;
    int height = 600;
    int frames = 300;
    int fps = 60;
    const char* outPath = nullptr;
    OutputFormat format = PpmFile;
    bool help = false;
};

constexpr int MaxFps = 1000;

// Fills args from argv[1..argc-1]. On bad input it writes one line (no newline) into error and
// returns false; args is then partly filled and must not be used. A --help anywhere wins over
// every other word, so it needs no --out and never fails.
bool ParseRenderArgs(int argc, char** argv, RenderArgs& args, char* error, size_t errorSize);

// Writes the usage text, built from the option table, ending with a newline. False when it
// could not be written.
bool PrintRenderUsage(std::FILE* out);
