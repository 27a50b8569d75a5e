/*
 * Turns command-line text into bounded integers. A size goes through the same digit loop as a
 * plain number, one side at a time, and reaches the caller's variables once both sides have
 * passed.
 */
#include "front/Numbers.h"

#include <cstring>

#include "front/SurfaceLimit.h"

bool ReadDecimal(const char* text, const char* end, uint64_t maxValue, uint64_t& value)
{
    if (text == end) {
        return false;
    }
    value = 0;
    for (const char* c = text; c != end; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        // With maxValue 32767 and value 3276, digit 7 passes because (32767 - 7) / 10 is 3276;
        // digit 8 gives 3275 and is refused.
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Checked before every digit is taken in, so that no run of digits can wrap around,
        // whatever maxValue is.
        if (digit > maxValue || value > (maxValue - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool ReadDecimal(const char* text, uint64_t maxValue, uint64_t& value)
{
    return ReadDecimal(text, text + std::strlen(text), maxValue, value);
}

bool ReadSize(const char* text, int& width, int& height)
{
    const char* cross = std::strchr(text, 'x');
    uint64_t w = 0;
    uint64_t h = 0;
    // A second 'x' lands in the height's text and fails there as a non-digit.
    if (cross == nullptr || !ReadDecimal(text, cross, MaxSurfaceSide, w) ||
        !ReadDecimal(cross + 1, MaxSurfaceSide, h) || w == 0 || h == 0) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
