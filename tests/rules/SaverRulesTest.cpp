/*
 * Checks the saver's decision functions against tables of inputs and expected results: the switch
 * in a command line, the mouse-move rule, the password setting, the surface size and the pixel
 * scale. The tables run in loops under SCOPED_TRACE, so a failure names its row. Results that come
 * back through reference arguments start from known values, which shows whether the function
 * stored anything. Rows share no state; only the drifting-mouse test carries a count from one call
 * to the next.
 */
#include "shell/SaverRules.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

// A command line that holds a switch, with the mode and number FindSaverSwitch must store for it.
// The return value is 0 for all these rows, so it has no column.
struct SwitchCase {
    const char* commandLine;
    SaverMode mode;
    int32_t number;
};

// Rows with two switches fix the precedence: Configure and Preview win over FullScreen, and
// FullScreen wins over ChangePassword. In the last row 99999999999 - 23 * 4294967296 leaves
// 1215752191.
const SwitchCase kSwitchCases[] = {
    {"/s /c", Configure, 0}, // table order decides, not the order in the text
    {"/p /s", Preview, 0},
    {"/a /s", FullScreen, 0},
    {"-c", Configure, 0},
    {"-C", Configure, 0},
    {"/C", Configure, 0},
    {"-P 5", Preview, 5},
    {"/P 5", Preview, 5},
    {"-s", FullScreen, 0},
    {"-S", FullScreen, 0},
    {"/S", FullScreen, 0},
    {"-a 3", ChangePassword, 3},
    {"-A", ChangePassword, 0},
    {"/A 9", ChangePassword, 9},
    {"x/py", Preview, 0},      // found inside longer text
    {"/c:1234", Configure, 0}, // the colon ends the number before it starts
    {"/p 1234", Preview, 1234},
    {"/p   77", Preview, 77}, // blanks before the number are skipped
    {"/p\t\n\v\f\r77", Preview, 77},
    {"/p\xA0"
     "77",
     Preview, 0},          // a byte above 127 is no blank
    {"/p-5", Preview, -5}, // the sign is read
    {"/p+6", Preview, 6},
    {"/p+-6", Preview, 0},
    {"/p- 6", Preview, 0},
    {"/pX", Preview, 0},
    {"/p12ab", Preview, 12}, // digits up to the first other character
    {"/p 000000000000000000000012", Preview, 12},
    {"/a 1234", ChangePassword, 1234},
    {"-s /p 8", Preview, 8}, // the number follows the switch that was chosen
    // Beyond 32 bits the value wraps, as the 32-bit system's atol gives it.
    {"/p 2147483647", Preview, INT32_MAX},
    {"/p 2147483648", Preview, INT32_MIN},
    {"/p -2147483648", Preview, INT32_MIN},
    {"/p -2147483649", Preview, INT32_MAX},
    {"/p 4294967297", Preview, 1},
    {"/p 99999999999", Preview, 1215752191},
};

TEST(FindSaverSwitch, ReadsTheTableInOrderAndTheNumberAfterTheSwitch)
{
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.commandLine);
        SaverMode mode = ChangePassword;
        // No row expects -999, so a number that was never stored fails the comparison below.
        int32_t number = -999;
        // An unfound switch ends the test here, since mode and number would then say nothing.
        ASSERT_EQ(FindSaverSwitch(c.commandLine, mode, number), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(number, c.number);
    }
}

TEST(FindSaverSwitch, ReportsTextWithoutAnySwitch)
{
    // The letter must directly follow a '-' or '/': "c /" has them in the wrong order, and "- s"
    // and "/ p" have a blank between.
    for (const char* commandLine : {"", "/x", "s", "c /", "- s", "/ p", "\\s", "/d /e", "/"}) {
        SCOPED_TRACE(commandLine);
        SaverMode mode = ChangePassword;
        int32_t number = -999;
        // On 1 both output arguments must keep what the caller put in them.
        EXPECT_EQ(FindSaverSwitch(commandLine, mode, number), 1);
        EXPECT_EQ(mode, ChangePassword);
        EXPECT_EQ(number, -999);
    }
}

// The saved position is signed 32-bit while the move's x and y are unsigned 16-bit, so the rows
// can put the two far apart or the saved one off the screen.
struct MouseCase {
    const char* name;
    int32_t savedX, savedY;
    uint16_t x, y;
    uint16_t countBefore;
    int closes;
    uint16_t countAfter;
};

// The count goes up by one in all rows, closing or not, and 65535 goes to 0. Distances worked out:
// 70000 - 4464 is 65536, low 16 bits 0; 40000 - 7232 is 32768, which as a signed 16-bit value is
// -32768 and so not beyond 3.
const MouseCase kMouseCases[] = {
    {"first six moves are ignored", 100, 100, 500, 500, 0, 0, 1},
    {"sixth move still ignored", 100, 100, 500, 500, 5, 0, 6},
    {"seventh move far on both axes", 100, 100, 500, 500, 6, 1, 7},
    {"4 pixels on both axes closes", 100, 100, 104, 96, 6, 1, 7},
    {"3 pixels on x does not", 100, 100, 103, 200, 6, 0, 7},
    {"3 pixels on y does not", 100, 100, 200, 97, 6, 0, 7},
    {"horizontal move only", 100, 100, 1000, 101, 40, 0, 41},
    {"vertical move only", 100, 100, 99, 700, 40, 0, 41},
    {"no move at all", 100, 100, 100, 100, 40, 0, 41},
    {"saved left of and above the screen", -10, -20, 0, 0, 6, 1, 7},
    {"distance read on its low 16 bits", 70000, 70000, 4464, 4464, 6, 0, 7},
    {"distance 32768 reads as negative", 40000, 40000, 7232, 7232, 6, 0, 7},
    {"count wraps to zero and ignores again", 100, 100, 500, 500, 65535, 0, 0},
    // Near the limits of the saved position the distance is still exact: |INT32_MIN - 5| is
    // 2^31 + 5, whose low 16 bits are 5.
    {"saved at the lowest int, 5 away", INT32_MIN, INT32_MIN, 5, 5, 6, 1, 7},
    {"saved at the lowest int, 2^31 away", INT32_MIN, INT32_MIN, 0, 0, 6, 0, 7},
    {"saved at the highest int", INT32_MAX, INT32_MAX, 60000, 60000, 6, 1, 7},
    {"saved at the highest int, low bits 3", INT32_MAX - 65532, 100, 0, 0, 6, 0, 7},
};

TEST(MouseMoveCloses, ClosesOnlyAfterSixMovesAndBeyondThreePixelsOnBothAxes)
{
    for (const MouseCase& c : kMouseCases) {
        SCOPED_TRACE(c.name);
        // The function counts the move through this reference, so it needs a copy of the constant
        // row.
        uint16_t count = c.countBefore;
        EXPECT_EQ(MouseMoveCloses(c.savedX, c.savedY, c.x, c.y, count), c.closes);
        EXPECT_EQ(count, c.countAfter);
    }
}

TEST(MouseMoveCloses, ComparesWithTheSavedPositionNotThePreviousMove)
{
    uint16_t count = 0;
    int closes = 0;
    // Small steps, each within 3 pixels of the one before, drift far from the saved spot.
    for (int step = 1; step <= 10; ++step) {
        // Step 7, the first past the ignored six, is at 114 and already 14 pixels away; step 10 is
        // at 120. Measured from the previous move the distance would stay 2 and nothing would
        // close.
        const uint16_t at = static_cast<uint16_t>(100 + 2 * step);
        closes = MouseMoveCloses(100, 100, at, at, count);
    }
    EXPECT_EQ(closes, 1);
}

struct PasswordSettingCase {
    const char* name;
    int isText;
    const char* data;
    // Given apart from the data because rows hold NULs inside the text, or leave out the closing
    // one.
    uint32_t size;
    int inUse;
};

const PasswordSettingCase kPasswordSettingCases[] = {
    {"text 0", 1, "0", 2, 0},
    {"empty text", 1, "", 1, 0},
    {"text of no bytes", 1, "", 0, 0},
    {"text 1", 1, "1", 2, 1},
    {"text 2", 1, "2", 2, 1},
    {"zeros only", 1, "000", 4, 0},
    {"blanks and a sign before 0", 1, " \t-0", 5, 0},
    {"blanks before 1", 1, "  1", 4, 1},
    {"sign before 3", 1, "+3", 3, 1},
    {"leading zeros before 10", 1, "0010", 5, 1},
    {"digits end at the first other character", 1, "0x1", 4, 0},
    {"no digits", 1, "on", 3, 0},
    {"text without its NUL", 1, "1", 1, 1},
    {"the number ends at the NUL", 1,
     "0\0"
     "1",
     4, 0},
    {"past 32 bits is still a number", 1, "4294967296", 11, 1},
    {"1 and blanks past any reading buffer", 1, "1                                       ", 41, 1},
    {"a list's first string 0", 1,
     "0\0"
     "1\0",
     5, 0},
    // Other types are read as numbers of their own length: the text "0" as a number is 48.
    {"number 0", 0, "\0\0\0\0", 4, 0},
    {"number 1", 0, "\1\0\0\0", 4, 1},
    {"high byte only", 0, "\0\0\0\1", 4, 1},
    {"the bytes of \"0\" as a number", 0, "0", 2, 1},
    {"one byte", 0, "\1", 1, 1},
    {"no bytes", 0, "", 0, 0},
    {"64-bit 1", 0, "\1\0\0\0\0\0\0\0", 8, 1},
    {"64-bit, its high byte only", 0, "\0\0\0\0\0\0\0\1", 8, 1},
    {"64-bit 0", 0, "\0\0\0\0\0\0\0\0", 8, 0},
    {"5 bytes, the first 1", 0, "\1\0\0\0\0", 5, 1},
    {"5 bytes, the last 1", 0, "\0\0\0\0\1", 5, 1},
};

TEST(PasswordSettingInUse, ReadsTextByItsNumberAndOtherValuesByTheirBytes)
{
    for (const PasswordSettingCase& c : kPasswordSettingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            PasswordSettingInUse(c.isText, reinterpret_cast<const unsigned char*>(c.data), c.size),
            c.inUse);
    }
}

TEST(SurfaceDimension, KeepsRealSizesAndCutsLargerOnesTo32767)
{
    // The input is 64-bit because INT32_MAX - INT32_MIN is 4294967295, which no 32-bit int holds.
    struct Case {
        int64_t pixels;
        int16_t dimension;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {1080, 1080},
        {32767, 32767},
        {32768, 32767}, // wrapped, this would be -32768
        {33000, 32767},
        {65535, 32767},       // wrapped, -1
        {65536 + 640, 32767}, // wrapped, a small 640
        {INT32_MAX, 32767},
        {int64_t{INT32_MAX} - INT32_MIN, 32767}, // the widest rectangle a window can report
        {-1, 0},
        {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(SurfaceDimension(c.pixels), c.dimension);
    }
}

TEST(PixelScale, IsTheWholeNumberNearestToTheScreensScaleAndAtLeastOne)
{
    // Pairs of dots per inch and scale, 96 being scale 1. 143 / 96 is below 1.5 and gives 1, 144 /
    // 96 is exactly 1.5 and gives 2. INT32_MAX is 96 * 22369621 + 31, so it rounds down; adding 48
    // to it in an int would overflow.
    const int cases[][2] = {
        {96, 1},  {0, 1},   {-96, 1}, {72, 1},  {119, 1}, {120, 1}, // 125 %
        {143, 1}, {144, 2},                                         // 150 %: a tie rounds up
        {168, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}, {384, 4}, {INT32_MAX, 22369621},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(PixelScale(c[0]), c[1]);
    }
}

} // namespace
