// Random calls of every drawing primitive, made on two images of the same shape: one through
// DibImage, one through the baseline. After every call the stores must agree byte for byte.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/DibImage.h"
#include "tests/differential/Images.h"
#include "tests/oracle/Baseline.h"

namespace {

struct Shape {
    const char* name;
    int width, height, bitCount;
};

// Odd widths give padded rows; the one-pixel and one-row images put every disc on an edge;
// the 8-bit image must stay untouched by both.
const Shape kShapes[] = {
    {"1x1", 1, 1, 24},   {"5x1 padded", 5, 1, 24}, {"1x7", 1, 7, 24},
    {"13x9", 13, 9, 24}, {"64x48", 64, 48, 24},    {"8-bit 16x16", 16, 16, 8},
};

class Differential : public testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        const Shape& shape = GetParam();
        ASSERT_EQ(m_fast.Create(shape.width, shape.height, shape.bitCount), 1);
        ASSERT_EQ(m_base.Create(shape.width, shape.height, shape.bitCount), 1);
    }

    int Coordinate(int size) { return Between(-9, size + 8); }
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

    // Mostly the colours the display draws, with zeros, saturating values and the negative and
    // oversized values whose low bytes wrap.
    int Colour()
    {
        switch (Between(0, 9)) {
        case 0:
            return 0;
        case 1:
            return Between(-600, -1);
        case 2:
            return Between(256, 700);
        case 3:
            return Between(200, 255);
        default:
            return Between(0, 40);
        }
    }

    void ExpectSame(const std::string& call)
    {
        ASSERT_EQ(FirstDifference(m_fast, m_base), -1) << "after " << call;
    }

    DibImage m_fast;
    DibImage m_base;
    std::mt19937 m_random{20261220};
};

TEST_P(Differential, DiscsOfEveryRadiusAnywhere)
{
    const int w = m_fast.Width();
    const int h = m_fast.Height();
    for (int n = 0; n < 4000; ++n) {
        const int cx = Coordinate(w);
        const int cy = Coordinate(h);
        const int radius = Between(-2, 9);
        // One disc in eight without light: nothing may change.
        const bool dark = Between(0, 7) == 0;
        const int red = dark ? 0 : Colour();
        const int green = dark ? 0 : Colour();
        const int blue = dark ? 0 : Colour();
        m_fast.AddDisc(cx, cy, radius, red, green, blue);
        baseline::AddDisc(m_base, cx, cy, radius, red, green, blue);
        ExpectSame("AddDisc(" + std::to_string(cx) + ", " + std::to_string(cy) + ", " +
                   std::to_string(radius) + ", " + std::to_string(red) + ", " +
                   std::to_string(green) + ", " + std::to_string(blue) + ")");
        if (n % 500 == 499) {
            m_fast.FillRect(0, 0, w - 1, h - 1, 0, 0, 0);
            baseline::FillRect(m_base, 0, 0, w - 1, h - 1, 0, 0, 0);
        }
    }
}

TEST_P(Differential, SpansPixelsAndRectangles)
{
    const int w = m_fast.Width();
    const int h = m_fast.Height();
    for (int n = 0; n < 4000; ++n) {
        const int x1 = Coordinate(w);
        const int x2 = Coordinate(w);
        const int y1 = Coordinate(h);
        const int y2 = Coordinate(h);
        const int red = Colour();
        const int green = Colour();
        const int blue = Colour();
        std::string call;
        switch (Between(0, 4)) {
        case 0:
            m_fast.AddSpan(x1, x2, y1, red, green, blue);
            baseline::AddSpan(m_base, x1, x2, y1, red, green, blue);
            call = "AddSpan";
            break;
        case 1:
            m_fast.FillSpan(x1, x2, y1, red, green, blue);
            baseline::FillSpan(m_base, x1, x2, y1, red, green, blue);
            call = "FillSpan";
            break;
        case 2:
            ASSERT_EQ(m_fast.AddPixel(x1, y1, red, green, blue),
                      baseline::AddPixel(m_base, x1, y1, red, green, blue));
            call = "AddPixel";
            break;
        case 3:
            m_fast.FillRect(x1, y1, x2, y2, red, green, blue);
            baseline::FillRect(m_base, x1, y1, x2, y2, red, green, blue);
            call = "FillRect";
            break;
        default: {
            // The whole image, as the display clears it: black, or any colour at all.
            const int keep = Between(0, 1) ? -1 : 0;
            m_fast.FillRect(0, 0, w - 1, h - 1, red & keep, green & keep, blue & keep);
            baseline::FillRect(m_base, 0, 0, w - 1, h - 1, red & keep, green & keep, blue & keep);
            call = "full FillRect";
            break;
        }
        }
        ExpectSame(call + " x " + std::to_string(x1) + ".." + std::to_string(x2) + " y " +
                   std::to_string(y1) + ".." + std::to_string(y2));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Differential, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace

// A store too large to be cleared whole, with odd edges: rows padded, the last tile column and
// the last band of rows cut short. Every public primitive draws on it in clusters, at the edges
// and across tiles; the two images must agree before every clear, and each clear must leave
// the store black in every byte, padding included.
TEST(DifferentialClear, LitTilesClearToBlackAfterEveryPrimitive)
{
    const int width = 3 * DibImage::TileWidth + 13;
    const int stride = (3 * width + 3) / 4 * 4;
    const int height = static_cast<int>(DibImage::FullClearBytes / static_cast<size_t>(stride)) + 7;
    ASSERT_NE(height % DibImage::TileRows, 0);
    DibImage fast;
    DibImage base;
    ASSERT_EQ(fast.Create(width, height, 24), 1);
    ASSERT_EQ(base.Create(width, height, 24), 1);
    const std::vector<unsigned char> black(static_cast<size_t>(stride) * height, 0);
    std::mt19937 random(1220);
    auto between = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int frame = 0; frame < 80; ++frame) {
        const int x0 = between(-20, width + 20);
        const int y0 = between(-20, height + 20);
        for (int n = 0; n < 40; ++n) {
            const int x = x0 + between(-70, 70);
            const int y = y0 + between(-20, 20);
            const int x2 = x + between(-90, 90);
            const int y2 = y + between(-30, 30);
            const int red = between(-300, 300);
            const int green = between(0, 255);
            const int blue = between(0, 1) ? 0 : between(1, 600);
            switch (between(0, 5)) {
            case 0:
                fast.AddPixel(x, y, red, green, blue);
                baseline::AddPixel(base, x, y, red, green, blue);
                break;
            case 1:
                fast.AddSpan(x, x2, y, red, green, blue);
                baseline::AddSpan(base, x, x2, y, red, green, blue);
                break;
            case 2:
                fast.FillSpan(x, x2, y, red, green, blue);
                baseline::FillSpan(base, x, x2, y, red, green, blue);
                break;
            case 3:
                fast.FillRect(x, y, x2, y2, red, green, blue);
                baseline::FillRect(base, x, y, x2, y2, red, green, blue);
                break;
            default: {
                const int radius = between(-1, 9);
                fast.AddDisc(x, y, radius, red, green, blue);
                baseline::AddDisc(base, x, y, radius, red, green, blue);
                break;
            }
            }
        }
        ASSERT_EQ(FirstDifference(fast, base), -1) << "frame " << frame;
        // Every byte outside the tiles marked lit is 0 before the clear, padding included.
        const unsigned char* tiles = std::as_const(fast).LitTiles();
        ASSERT_NE(tiles, nullptr);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = std::as_const(fast).RowPointer(y);
            const unsigned char* rowTiles =
                tiles + static_cast<ptrdiff_t>(y >> DibImage::TileRowsLog2) * fast.TileColumns();
            for (int i = 0; i < stride; ++i) {
                const bool inLitTile =
                    i < 3 * width && rowTiles[(i / 3) >> DibImage::TileWidthLog2] != 0;
                ASSERT_TRUE(inLitTile || row[i] == 0)
                    << "frame " << frame << ": byte " << i << " of picture row " << y;
            }
        }
        fast.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        baseline::FillRect(base, 0, 0, width - 1, height - 1, 0, 0, 0);
        ASSERT_EQ(std::memcmp(std::as_const(fast).Pixels(), black.data(), black.size()), 0)
            << "frame " << frame;
    }
}

// Discs too large for the walk to be run step by step are drawn from its closed form; it must
// give the walk's very rows, wherever the rim crosses the image.
TEST(DifferentialDiscs, LargeRadiiGiveTheWalksRows)
{
    std::mt19937 random(64);
    auto between = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    DibImage fast;
    DibImage base;
    ASSERT_EQ(fast.Create(37, 23, 24), 1);
    ASSERT_EQ(base.Create(37, 23, 24), 1);
    // The oracle draws pixel by pixel, so the radii stay within a few thousand.
    for (int n = 0; n < 1020; ++n) {
        const int radius = n < 1000 ? between(7, 100) : between(100, 1500);
        // The centre at a random angle about the image, its rim somewhere across the image.
        const double angle = between(0, 3599) * 3.141592653589793 / 1800;
        const double reach = radius + between(-30, 10);
        const int cx = 18 + static_cast<int>(reach * std::cos(angle));
        const int cy = 11 + static_cast<int>(reach * std::sin(angle));
        fast.AddDisc(cx, cy, radius, 1, 1, 1);
        baseline::AddDisc(base, cx, cy, radius, 1, 1, 1);
        ASSERT_EQ(FirstDifference(fast, base), -1)
            << "AddDisc(" << cx << ", " << cy << ", " << radius << ")";
        if (n % 50 == 49) {
            fast.FillRect(0, 0, 36, 22, 0, 0, 0);
            baseline::FillRect(base, 0, 0, 36, 22, 0, 0, 0);
        }
    }
}

// Bytes written through the writable store or rows are not drawn by a primitive; the clear
// after them must still leave every byte black.
TEST(DifferentialClear, WritesThroughTheStoreAreClearedToo)
{
    const int width = 1000;
    const int height = static_cast<int>(DibImage::FullClearBytes / 3000) + 20;
    const size_t bytes = static_cast<size_t>(3000) * height;
    for (bool throughRows : {false, true}) {
        DibImage image;
        ASSERT_EQ(image.Create(width, height, 24), 1);
        image.AddPixel(1, 1, 9, 9, 9);
        image.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        if (throughRows) {
            image.RowPointer(height / 2)[700] = 77;
        } else {
            image.Pixels()[bytes - 1] = 77;
        }
        image.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        const unsigned char* store = std::as_const(image).Pixels();
        EXPECT_EQ(std::count(store, store + bytes, 0), static_cast<long>(bytes))
            << (throughRows ? "rows" : "store");
    }
}
