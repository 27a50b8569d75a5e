#pragma once

#include <cstdint>

// The numbers of the front ends' command lines, read one way everywhere: plain decimal digits,
// no sign, no blanks, no base prefix, so that "010", "+5" or " 5" mean nothing unexpected.

// Reads the digits in [text, end) as a number of at most maxValue. False for an empty text,
// any other character, or a value above maxValue (value is then not to be used).
bool ReadDecimal(const char* text, const char* end, uint64_t maxValue, uint64_t& value);

// The same for a whole NUL-terminated text.
bool ReadDecimal(const char* text, uint64_t maxValue, uint64_t& value);

// Reads a surface size "WxH", each side 1 to MaxSurfaceSide. On failure width and height are
// left as they were.
bool ReadSize(const char* text, int& width, int& height);
