/*
 * Checks how ParseSaverArgs turns a command line into a return code, a SaverMode and a parent
 * window. Results are 0 for an accepted line and 1 for one without a known switch.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/Saver.h"

namespace {

HWND HandleOf(long value)
{
    // INT_PTR keeps the sign where handles are wider than long, so -5 becomes 0xFFFFFFFFFFFFFFFB
    // in a 64-bit build.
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
    // "/p-5" yields -5, sign included, while "/pX" has no digits, counts as zero and so expects
    // the foreground window.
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

} // namespace
