#include "x11/PixelSize.h"

#include <gtest/gtest.h>

namespace {

struct DpiCase {
    const char* text;
    bool read;
    int dpi;
};

const DpiCase DpiCases[] = {
    {"96", true, 96},
    {"192", true, 192},
    {"144.0", true, 144},
    {"143.5", true, 144},
    {"143.49", true, 143},
    {"0.5", true, 1},
    {"100000", true, 100000},
    {"0", false, 0},
    {"0.4", false, 0},
    {"100001", false, 0},
    {"99999.5", true, 100000},
    {"", false, 0},
    {"96.x", false, 0},
    {"-96", false, 0},
    {"18446744073709551712", false, 0},
    {"0000000000000000000000000192", true, 192},
    {"192.00000000000000000000000000009", true, 192},
    // As the desktop reads it: blanks around the number (xrdb keeps a trailing one), a sign, a
    // point at either end, an exponent.
    {"192 ", true, 192},
    {" 96", true, 96},
    {"\t192\t ", true, 192},
    {"+192", true, 192},
    {"1.92e2", true, 192},
    {"1.92E+2", true, 192},
    {"19250e-2", true, 193},
    {"0.000144e6", true, 144},
    {"9e1", true, 90},
    {".5", true, 1},
    {"96.", true, 96},
    {"1e5", true, 100000},
    {"1e6", false, 0},
    {"1e400", false, 0},
    {"1e-400", false, 0},
    {"-0", false, 0},
    {" ", false, 0},
    {".", false, 0},
    {"e2", false, 0},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"+-192", false, 0},
    {"- 96", false, 0},
    {"96 x", false, 0},
    {"9 6", false, 0},
    {"1.2.3", false, 0},
    {"0x60", false, 0},
    {"inf", false, 0},
    {"96\n", false, 0},
};

TEST(PixelSize, DpiResourceIsANumberRounded)
{
    for (const DpiCase& c : DpiCases) {
        SCOPED_TRACE(c.text);
        int dpi = -1;
        EXPECT_EQ(ReadDpiResource(c.text, dpi), c.read);
        if (c.read) {
            EXPECT_EQ(dpi, c.dpi);
        }
    }
}

struct SizeCase {
    const char* xftDpi; // null: not set
    int pixels;         // the monitor's width
    int millimetres;
    int size;
};

const SizeCase SizeCases[] = {
    {"192", 1920, 508, 2},                     // Xft.dpi wins over the monitor's 96 DPI
    {"96", 3840, 508, 1},                      // ... and over its 192
    {"144", 0, 0, 2},                          // 150 %: a tie rounds up, as on Windows
    {"143", 0, 0, 1},        {"120", 0, 0, 1}, // 125 %
    {"240", 0, 0, 3},                          // 250 %
    {"1000", 0, 0, 8},                         // at most the largest --scale
    {"junk", 3840, 508, 2},                    // a bad value counts as none
    {"192 ", 1920, 508, 2},                    // as xrdb -nocpp stores it
    {nullptr, 2880, 508, 2},                   // 144 DPI from the monitor's size
    {nullptr, 2879, 508, 2},                   // 143.95 rounds to 144 DPI, and then to 2
    {nullptr, 2869, 508, 1},                   // 143.45 rounds to 143 DPI, and then to 1
    {nullptr, 1920, 508, 1},                   // 96 DPI
    {nullptr, 1920, 0, 1},                     // a monitor that does not say its size
    {nullptr, 0, 508, 1},    {nullptr, 32767, 1, 8},
};

TEST(PixelSize, FromXftDpiElseTheMonitorsSize)
{
    for (const SizeCase& c : SizeCases) {
        SCOPED_TRACE(std::string(c.xftDpi ? c.xftDpi : "no Xft.dpi") + ", " +
                     std::to_string(c.pixels) + " px in " + std::to_string(c.millimetres) + " mm");
        EXPECT_EQ(AutoPixelSize(c.xftDpi, c.pixels, c.millimetres), c.size);
    }
}

TEST(PixelSize, MonitorDpiRoundsToTheNearest)
{
    EXPECT_EQ(MonitorDpi(1920, 508), 96);
    EXPECT_EQ(MonitorDpi(2880, 508), 144);
    EXPECT_EQ(MonitorDpi(2879, 508), 144); // 143.95
    EXPECT_EQ(MonitorDpi(2877, 508), 144); // 143.85
    EXPECT_EQ(MonitorDpi(2869, 508), 143); // 143.45
    EXPECT_EQ(MonitorDpi(-1, 508), 0);
    EXPECT_EQ(MonitorDpi(32767, 1), 100000); // beyond any screen: held at the largest DPI
}

} // namespace
