#pragma once

#include <cstddef>

// A word of the command line (an option, a value, a path), or any other text from outside, as a
// one-line error message shows it. Control characters are escaped (\n, \r, \t, others as \xNN), so
// that a newline inside an argument cannot split the line; so are the C1 controls (a byte 0x80 to
// 0x9F of no UTF-8 sequence, or U+0080 to U+009F), every bidirectional control and invisible
// format character (U+00AD, U+061C, U+200B to U+200F, U+2028 to U+202E, U+2060 to U+2064, U+2066
// to U+206F, U+FEFF and the like: one table in ShownText.cpp), each byte as \xNN, so that nothing
// in the word can act on the terminal or reorder, hide or split the rest of the line. Text from
// the environment ($DISPLAY, a path) goes through it too. A text too long for the message is
// shortened in the middle, keeping its start and its end around "...", so that the reason after it
// always shows; the cuts fall between whole escapes and UTF-8 sequences.
constexpr size_t ShownTextSize = 200;

struct ShownText {
    char text[ShownTextSize];
};

ShownText ShowText(const char* text);
