#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front/ShowOptions.h"

// The command line of skyvale-wayland, read into plain values before the compositor is
// reached. Every option is declared once, in the table of Options.cpp, which both the parser
// and the usage text read.

namespace wayland {

// AutoScale leaves the pixel size to each output's scale.
using ::AutoScale;

// The client takes the show's options and no others.
using Options = ShowOptions;

// Fills options from argv[1..argc-1]. On bad input it writes one line (no newline) into error
// and returns false; options must then not be used. A --help (or -h) anywhere wins over every
// other word, and then a --version.
bool ParseOptions(int argc, const char* const* argv, Options& options, char* error,
                  size_t errorSize);

// Writes the usage text, built from the option table, ending with a newline. False when it
// could not be written.
bool PrintUsage(std::FILE* out);

} // namespace wayland
