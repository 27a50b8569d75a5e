#include <gtest/gtest.h>
#include <string>

#include "EngineState.h"
#include "Pixels.h"
#include "image/DibImage.h"
#include "show/Display.h"

namespace {

class FrameTest : public EngineTest {
protected:
    void StartOn(int width, int height, uint32_t seed) { StartDisplay(width, height, seed); }
    void TearDown() override { StopDisplay(); }
};

// A seed whose first two draws are `launch` and `pattern`, found by choosing the generator
// state after the first draw and stepping it back: 0 when there is none.
uint32_t SeedFor(int launch, int pattern)
{
    const uint32_t multiplier = 214013u;
    uint32_t inverse = multiplier; // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - multiplier * inverse;
    }
    for (uint32_t high = 0; high < 2; ++high) {
        for (uint32_t low = 0; low < 0x10000; ++low) {
            const uint32_t first = high << 31 | static_cast<uint32_t>(launch) << 16 | low;
            const uint32_t second = first * multiplier + 2531011u;
            if (static_cast<int>((second >> 16) & 0x7FFF) == pattern) {
                return (first - 2531011u) * inverse;
            }
        }
    }
    return 0;
}

TEST_F(FrameTest, StartMakesAnEmptyBlackDisplay)
{
    StarTable[7].active = 1;
    StartOn(40, 30, 1);
    EXPECT_EQ(g_frameBuffer.Width(), 40);
    EXPECT_EQ(g_frameBuffer.Height(), 30);
    EXPECT_EQ(g_frameBuffer.BitCount(), 24);
    EXPECT_EQ(LiveStars(), 0);
    EXPECT_EQ(rng::rand(), 41); // seeded with 1
}

TEST_F(FrameTest, LaunchDecisionAndPatternDraw)
{
    struct Case {
        const char* name;
        int launch, pattern;
        int stars, draws;
    } const cases[] = {
        {"just below one in ten", 3276, 20000, 16, 2 + 11 + 4 * 16}, // pattern 12
        {"one in ten is not below it", 3277, 20000, 0, 1},
        {"pattern 0 launches nothing", 0, 1638, 0, 2},
        {"pattern 1", 100, 1639, 120, 2 + 11 + 4 * 120},
        {"last pattern", 3276, 32767, 16, 2 + 11 + 4 * 16},
    };
    for (const Case& c : cases) {
        const uint32_t seed = SeedFor(c.launch, c.pattern);
        ASSERT_EQ(FirstDraw(seed), c.launch) << c.name;
        StartOn(64, 48, seed);
        ComposeFrame();
        EXPECT_EQ(LiveStars(), c.stars) << c.name;
        EXPECT_EQ(DrawsTakenSince(seed), c.draws) << c.name;
    }
}

TEST_F(FrameTest, BurstShowsInTheFrameThatLaunchesIt)
{
    const uint32_t seed = SeedFor(5, 1639 * 8); // pattern 8: 240 stars
    StartOn(320, 240, seed);
    ComposeFrame();
    ASSERT_EQ(LiveStars(), 240);
    for (const Star& star : StarTable) {
        if (star.active) {
            ASSERT_EQ(star.step, 1);
            const int x = star.pathX[0];
            const int y = star.pathY[0];
            if (x >= 0 && x < 320 && y >= 0 && y < 240) {
                ASSERT_NE(PixelAt(g_frameBuffer, x, y), (Rgb{0, 0, 0}));
            }
        }
    }
}

TEST_F(FrameTest, EveryFrameStartsFromBlack)
{
    StartOn(64, 48, 3);
    g_frameBuffer.FillRect(0, 0, 63, 47, 9, 9, 9);
    const uint32_t quiet = SeedFor(30000, 0);
    rng::srand(quiet);
    ComposeFrame();
    EXPECT_EQ(LitMap(g_frameBuffer).find('#'), std::string::npos);
}

// When the buffer could not be made the display runs on and draws nothing, harmlessly.
TEST_F(FrameTest, NoBufferDrawsNothing)
{
    StartOn(0, 0, 11);
    EXPECT_EQ(g_frameBuffer.Pixels(), nullptr);
    g_screenWidth = 300; // the stars still spread over a surface
    g_screenHeight = 200;
    for (int i = 0; i < 500; ++i) {
        ComposeFrame();
    }
    EXPECT_GT(LiveStars(), 0);
    EXPECT_EQ(g_frameBuffer.RowPointer(199), nullptr);
}

// The frame a front end presents is the buffer itself, in its bottom-up layout.
TEST_F(FrameTest, CurrentFrameIsTheFrameBuffer)
{
    ASSERT_EQ(StartDisplay(7, 5, 3), 1);
    DisplayFrame frame = CurrentFrame();
    EXPECT_EQ(frame.bits, g_frameBuffer.Pixels());
    EXPECT_EQ(frame.width, 7);
    EXPECT_EQ(frame.height, 5);
    EXPECT_EQ(frame.stride, 24);
    StopDisplay();
    frame = CurrentFrame();
    EXPECT_EQ(frame.bits, nullptr);
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(StartDisplay(0, 5, 3), 0);
}

// The offset of the first byte of the frame that is not 0 although it lies outside every lit
// tile (a padding byte lies outside them all), or -1 when there is none.
long FirstLitByteOutsideTheMap(const DisplayFrame& frame)
{
    for (int y = 0; y < frame.height; ++y) {
        const unsigned char* tiles =
            frame.litTiles + static_cast<long>(y / frame.tileHeight) * frame.tileColumns;
        const long row = static_cast<long>(frame.height - 1 - y) * frame.stride;
        for (int i = 0; i < frame.stride; ++i) {
            const int x = i / 3;
            const bool inLitTile = x < frame.width && tiles[x / frame.tileWidth] != 0;
            if (!inLitTile && frame.bits[row + i] != 0) {
                return row + i;
            }
        }
    }
    return -1;
}

// Whatever the bursts drew, every byte outside the tiles the frame calls lit is 0, on a store
// cleared whole and on one cleared tile by tile, with edge tiles cut short and padded rows; a
// store handed out for writing makes the map say "all lit" until the next frame's clear.
TEST_F(FrameTest, LitTileMapHoldsEveryLitByte)
{
    struct Case {
        int width, height;
        uint32_t seed;
    } const cases[] = {
        {131, 37, 5},   // cleared whole
        {1, 1, 6},      // one pixel, padded
        {1001, 703, 7}, // cleared tile by tile
        {64, 2000, 8},  // one tile column, tall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(StartDisplay(c.width, c.height, c.seed), 1);
        DisplayFrame frame = CurrentFrame();
        ASSERT_NE(frame.litTiles, nullptr);
        EXPECT_EQ(frame.tileWidth, DibImage::TileWidth);
        EXPECT_EQ(frame.tileHeight, DibImage::TileRows);
        EXPECT_EQ(frame.tileColumns, (c.width + frame.tileWidth - 1) / frame.tileWidth);
        EXPECT_EQ(frame.tileRows, (c.height + frame.tileHeight - 1) / frame.tileHeight);
        long litFrames = 0;
        for (int tick = 0; tick < 400; ++tick) {
            if (tick % 3 == 2) {
                AdvanceFrame();
                continue;
            }
            ComposeFrame();
            if (tick % 11 != 0) {
                continue;
            }
            frame = CurrentFrame();
            ASSERT_NE(frame.litTiles, nullptr) << "tick " << tick;
            ASSERT_EQ(FirstLitByteOutsideTheMap(frame), -1) << "tick " << tick;
            for (int t = 0; t < frame.tileColumns * frame.tileRows; ++t) {
                litFrames += frame.litTiles[t] != 0;
            }
        }
        EXPECT_GT(litFrames, 0); // the map was put to the proof
        g_frameBuffer.Pixels()[0] = 1;
        EXPECT_EQ(CurrentFrame().litTiles, nullptr);
        ComposeFrame();
        frame = CurrentFrame();
        ASSERT_NE(frame.litTiles, nullptr);
        EXPECT_EQ(FirstLitByteOutsideTheMap(frame), -1);
        StopDisplay();
        EXPECT_EQ(CurrentFrame().litTiles, nullptr);
    }
}

} // namespace
