/*
 * Checks the strict reading of decimal numbers and of sizes written as width x height. Tables pair
 * each text with the expected verdict and values, concentrating on limits, on numbers too large
 * for their type and on stray characters. The reader of numbers is tried both on whole strings and
 * on a range inside a longer one.
 */
#include "front/Numbers.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

struct DecimalCase {
    const char* text;
    uint64_t maxValue;
    bool read;
    // Compared only when read is true; the 0 in refused rows is a filler.
    uint64_t value;
};

const DecimalCase DecimalCases[] = {
    {"0", 0, true, 0},
    {"7", 7, true, 7},
    {"8", 7, false, 0},
    {"010", 100, true, 10}, // decimal, not octal
    {"4294967295", 0xffffffffu, true, 0xffffffffu},
    {"4294967296", 0xffffffffu, false, 0},
    {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
    {"18446744073709551616", UINT64_MAX, false, 0},
    // 2^64 * 10 + 5 and longer: a wrapped product would come back under the limit.
    {"184467440737095516165", UINT64_MAX, false, 0},
    {"1000000000000000000000000000000000000000000000000000", UINT64_MAX, false, 0},
    {"", 10, false, 0},
    {"+5", 10, false, 0},
    {"-1", 10, false, 0},
    {" 5", 10, false, 0},
    {"5 ", 10, false, 0},
    {"0x5", 10, false, 0},
};

TEST(ReadDecimal, DigitsUpToTheLimitOnly)
{
    for (const DecimalCase& c : DecimalCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" up to " + std::to_string(c.maxValue));
        uint64_t value = 12345;
        ASSERT_EQ(ReadDecimal(c.text, c.maxValue, value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The end is exclusive: text + 1 to text + 3 holds "23", and reading on into the 4 would give 234,
// above the limit. An empty range is refused, not read as 0.
TEST(ReadDecimal, OnlyTheGivenRange)
{
    const char text[] = "12345";
    uint64_t value = 0;
    ASSERT_TRUE(ReadDecimal(text + 1, text + 3, 100, value));
    EXPECT_EQ(value, 23u);
    EXPECT_FALSE(ReadDecimal(text, text, 100, value));
}

struct SizeCase {
    const char* text;
    bool read;
    int width, height;
};

// Both sides must lie in 1 to 32767, and the separator is a lower-case x with nothing around it.
const SizeCase SizeCases[] = {
    {"1x1", true, 1, 1},
    {"1920x1080", true, 1920, 1080},
    {"32767x32767", true, 32767, 32767},
    {"32768x10", false, 0, 0},
    {"10x32768", false, 0, 0},
    {"0x10", false, 0, 0},
    {"10x0", false, 0, 0},
    {"10", false, 0, 0},
    {"x10", false, 0, 0},
    {"10x", false, 0, 0},
    {"10X10", false, 0, 0},
    {"10x10x10", false, 0, 0},
    {"-10x10", false, 0, 0},
    {"10 x10", false, 0, 0},
    {"4294967306x10", false, 0, 0}, // 2^32 + 10: no wrap to 10
};

TEST(ReadSize, SidesFromOneToTheSurfaceLimit)
{
    for (const SizeCase& c : SizeCases) {
        SCOPED_TRACE(c.text);
        // Neither start value can be a valid side, and they differ from each other. "10x32768" has
        // a good width but a bad height, so it fails here if the width is stored before the height
        // has been checked.
        int width = -7;
        int height = -9;
        ASSERT_EQ(ReadSize(c.text, width, height), c.read);
        // A refusal leaves both as they were.
        EXPECT_EQ(width, c.read ? c.width : -7);
        EXPECT_EQ(height, c.read ? c.height : -9);
    }
}

} // namespace
