#include "web/Convert.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A frame of 70 x 20 pixels in tiles of 64 x 16: two tile columns (the second 6 wide) and two
// tile rows (the second 4 high), with the padding a 24-bit row has (212 bytes to a row).
constexpr int Width = 70;
constexpr int Height = 20;
constexpr int Stride = 212;
constexpr int TileWidth = 64;
constexpr int TileHeight = 16;
constexpr int Columns = 2;
constexpr int Rows = 2;

// Every pixel its own colour: red from x, green from y, blue from both.
unsigned char Red(int x, int)
{
    return static_cast<unsigned char>(x + 1);
}
unsigned char Green(int, int y)
{
    return static_cast<unsigned char>(100 + y);
}
unsigned char Blue(int x, int y)
{
    return static_cast<unsigned char>(3 * x + 7 * y);
}

std::vector<unsigned char> MakeFrame()
{
    std::vector<unsigned char> frame(Stride * Height, 0xEE); // padding that must not show
    for (int y = 0; y < Height; ++y) {
        unsigned char* row = frame.data() + (Height - 1 - y) * Stride; // bottom-up
        for (int x = 0; x < Width; ++x) {
            row[3 * x] = Blue(x, y);
            row[3 * x + 1] = Green(x, y);
            row[3 * x + 2] = Red(x, y);
        }
    }
    return frame;
}

struct Picture {
    Picture() { StartShownFrame(picture.shown, Columns, Rows); }
    ~Picture() { StopShownFrame(picture.shown); }
    std::vector<unsigned char> pixels = std::vector<unsigned char>(Width * Height * 4);
    RgbaPicture picture{pixels.data(), Width, Height, {}, TileWidth, TileHeight, Columns, Rows};
};

int TileOf(int x, int y)
{
    return (y / TileHeight) * Columns + x / TileWidth;
}

// Each pixel of the picture is the frame's colour where expectLit says so, opaque black else.
void ExpectPicture(const Picture& p, const unsigned char (&expectLit)[Columns * Rows],
                   const char* name)
{
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const unsigned char* q = p.pixels.data() + (y * Width + x) * 4;
            const bool lit = expectLit[TileOf(x, y)] != 0;
            const unsigned char black = 0;
            const unsigned char want[4] = {lit ? Red(x, y) : black, lit ? Green(x, y) : black,
                                           lit ? Blue(x, y) : black, 255};
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(q[i], want[i]) << name << ": pixel " << x << "," << y << " byte " << i;
            }
        }
    }
}

TEST(Convert, LitTilesOnly)
{
    const std::vector<unsigned char> frame = MakeFrame();
    struct Step {
        const char* name;
        bool allLit;
        unsigned char lit[Columns * Rows];
        unsigned char shownAfter[Columns * Rows];
        int changedRows;
        int changed[Rows * 2];
    };
    // One picture through the rows in order: the columns each conversion is said to change
    // before it runs, and what it must leave and report.
    const Step steps[] = {
        {"no map: every tile", true, {}, {1, 1, 1, 1}, 2, {0, 70, 0, 70}},
        {"the cut-short corner tile alone", false, {0, 0, 0, 1}, {0, 0, 0, 1}, 2, {0, 70, 0, 70}},
        {"nothing lit, the corner goes dark", false, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, {0, 0, 64, 70}},
        {"nothing lit, nothing to touch", false, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {"top left, then the right one below",
         false,
         {1, 0, 0, 1},
         {1, 0, 0, 1},
         2,
         {0, 64, 64, 70}},
    };
    Picture p;
    ClearPicture(p.picture);
    for (const Step& step : steps) {
        const unsigned char* lit = step.allLit ? nullptr : step.lit;
        int changed[Rows * 2];
        std::fill(changed, changed + Rows * 2, -1);
        ChangedColumns(lit, p.picture, changed);
        for (int i = 0; i < Rows * 2; ++i) {
            EXPECT_EQ(changed[i], step.changed[i]) << step.name << ": changed column " << i;
        }
        EXPECT_EQ(ConvertLitTiles(frame.data(), Stride, lit, p.picture), step.changedRows)
            << step.name;
        for (int i = 0; i < Columns * Rows; ++i) {
            EXPECT_EQ(TileLit(ShownTiles(p.picture.shown), i), step.shownAfter[i] != 0)
                << step.name << ": tile " << i;
        }
        ExpectPicture(p, step.shownAfter, step.name);
    }
}

} // namespace
