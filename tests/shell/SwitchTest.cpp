#include <windows.h>

#include <gtest/gtest.h>

#include "shell/Saver.h"

namespace {

struct SwitchCase {
    const char* commandLine;
    SaverMode mode;
    long number;
};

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
    {"/p\t77", Preview, 77},
    {"/p-5", Preview, -5}, // the sign is read
    {"/p+6", Preview, 6},
    {"/pX", Preview, 0},
    {"/p12ab", Preview, 12}, // digits up to the first other character
    {"/a 1234", ChangePassword, 1234},
    {"-s /p 8", Preview, 8}, // the number follows the switch that was chosen
};

TEST(FindSaverSwitch, ReadsTheTableInOrderAndTheNumberAfterTheSwitch)
{
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.commandLine);
        SaverMode mode = ChangePassword;
        long number = -999;
        ASSERT_EQ(FindSaverSwitch(c.commandLine, mode, number), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(number, c.number);
    }
}

TEST(FindSaverSwitch, ReportsTextWithoutAnySwitch)
{
    for (const char* commandLine : {"/x", "s", "c /", "- s", "/ p", "\\s", "/d /e"}) {
        SCOPED_TRACE(commandLine);
        SaverMode mode = ChangePassword;
        long number = -999;
        EXPECT_EQ(FindSaverSwitch(commandLine, mode, number), 1);
        EXPECT_EQ(mode, ChangePassword);
    }
}

HWND HandleOf(long value)
{
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(value));
}

TEST(ParseSaverArgs, EmptyLineConfiguresWithNoWindow)
{
    HWND parent = HandleOf(1);
    SaverMode mode = FullScreen;
    EXPECT_EQ(ParseSaverArgs("", parent, mode), 0);
    EXPECT_EQ(mode, Configure);
    EXPECT_EQ(parent, nullptr);
}

TEST(ParseSaverArgs, LineWithoutSwitchStopsAndLeavesTheModeAlone)
{
    HWND parent = HandleOf(1);
    SaverMode mode = Preview;
    EXPECT_EQ(ParseSaverArgs("/x", parent, mode), 1);
    EXPECT_EQ(mode, Preview);
    EXPECT_EQ(parent, nullptr);
}

TEST(ParseSaverArgs, NumberNamesTheWindowAndZeroMeansTheForegroundWindow)
{
    struct Case {
        const char* commandLine;
        SaverMode mode;
        HWND parent;
    };
    const HWND foreground = GetForegroundWindow();
    const Case cases[] = {
        {"/p 1234", Preview, HandleOf(1234)}, {"/a 1234", ChangePassword, HandleOf(1234)},
        {"/p-5", Preview, HandleOf(-5)},      {"/c:1234", Configure, foreground},
        {"/s", FullScreen, foreground},       {"/p", Preview, foreground},
        {"/pX", Preview, foreground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        HWND parent = nullptr;
        SaverMode mode = Configure;
        EXPECT_EQ(ParseSaverArgs(c.commandLine, parent, mode), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(parent, c.parent);
    }
}

struct MouseCase {
    const char* name;
    POINT saved;
    int x, y;
    uint16_t countBefore;
    int closes;
    uint16_t countAfter;
};

LPARAM PointerAt(int x, int y)
{
    return MAKELPARAM(x, y);
}

const MouseCase kMouseCases[] = {
    {"first six moves are ignored", {100, 100}, 500, 500, 0, 0, 1},
    {"sixth move still ignored", {100, 100}, 500, 500, 5, 0, 6},
    {"seventh move far on both axes", {100, 100}, 500, 500, 6, 1, 7},
    {"4 pixels on both axes closes", {100, 100}, 104, 96, 6, 1, 7},
    {"3 pixels on x does not", {100, 100}, 103, 200, 6, 0, 7},
    {"3 pixels on y does not", {100, 100}, 200, 97, 6, 0, 7},
    {"horizontal move only", {100, 100}, 1000, 101, 40, 0, 41},
    {"vertical move only", {100, 100}, 99, 700, 40, 0, 41},
    {"no move at all", {100, 100}, 100, 100, 40, 0, 41},
    {"distance read on its low 16 bits", {70000, 70000}, 4464, 4464, 6, 0, 7},
    {"distance 32768 reads as negative", {40000, 40000}, 7232, 7232, 6, 0, 7},
    {"count wraps to zero and ignores again", {100, 100}, 500, 500, 65535, 0, 0},
};

TEST(MouseMoveCloses, ClosesOnlyAfterSixMovesAndBeyondThreePixelsOnBothAxes)
{
    for (const MouseCase& c : kMouseCases) {
        SCOPED_TRACE(c.name);
        uint16_t count = c.countBefore;
        EXPECT_EQ(MouseMoveCloses(c.saved, PointerAt(c.x, c.y), count), c.closes);
        EXPECT_EQ(count, c.countAfter);
    }
}

TEST(MouseMoveCloses, ComparesWithTheSavedPositionNotThePreviousMove)
{
    const POINT saved = {100, 100};
    uint16_t count = 0;
    int closes = 0;
    // Small steps, each within 3 pixels of the one before, drift far from the saved spot.
    for (int step = 1; step <= 10; ++step) {
        closes = MouseMoveCloses(saved, PointerAt(100 + 2 * step, 100 + 2 * step), count);
    }
    EXPECT_EQ(closes, 1);
}

} // namespace
