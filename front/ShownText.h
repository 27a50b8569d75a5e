#pragma once

#include <cstddef>

// A word of the command line (an option, a value, a path) as a one-line error message shows
// it. Control characters are escaped (\n, \r, \t, others as \xNN), so that a newline inside an
// argument cannot split the line, and a text too long for the message is shortened in the
// middle, keeping its start and its end around "...", so that the reason after it always shows.
constexpr size_t ShownTextSize = 200;

struct ShownText {
    char text[ShownTextSize];
};

ShownText ShowText(const char* text);
