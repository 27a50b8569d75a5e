/*
 * Checks the pixel store behind DibImage from two sides: the size, stride and buffer left by
 * Create and Release, and the bytes that the drawing calls change. Tests build their own images,
 * so no state passes from one to the next. Drawing is read back through PixelAt and LitMap, which
 * turn the stored bytes into colours or a text picture; raw row pointers are used where layout or
 * padding matters.
 */
#include "image/DibImage.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

#include "Pixels.h"

namespace {

// True for a count of 0. Callers pass stride times height, so padding bytes are tested along with
// the pixels.
bool AllZero(const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(DibImageCreate, StrideForEveryBitCount)
{
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits fill 15 bytes and get 16.
    // Three bits is the exception. Its strides equal three one-bit rows, each padded on its own,
    // so 33 pixels need 3 x 8 = 24 bytes, although 99 packed bits would fit in 16.
    struct Case {
        int width, bitCount, stride;
    } const cases[] = {
        {200, 24, 600}, {5, 24, 16}, {1, 24, 4}, {100, 1, 16}, {33, 3, 24},
        {9, 4, 8},      {5, 8, 8},   {3, 16, 8}, {3, 48, 20},  {32, 3, 12},
    };
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_EQ(image.Create(c.width, 2, c.bitCount), 1) << c.width << " at " << c.bitCount;
        EXPECT_EQ(image.Stride(), c.stride) << c.width << " at " << c.bitCount;
        EXPECT_EQ(image.BitCount(), c.bitCount);
    }
}

TEST(DibImageCreate, ZeroFilledBottomUpStore)
{
    DibImage image;
    ASSERT_EQ(image.Create(200, 150, 24), 1);
    EXPECT_EQ(image.Width(), 200);
    EXPECT_EQ(image.Height(), 150);
    EXPECT_TRUE(AllZero(image.Pixels(), 600 * 150));
    // Row 149, the bottom one, comes first in memory, and row 0 starts 149 x 600 = 89400 bytes in.
    EXPECT_EQ(image.RowPointer(149), image.Pixels());
    EXPECT_EQ(image.RowPointer(0), image.Pixels() + 149 * 600);
}

TEST(DibImageCreate, RefusedBitCountKeepsTheImage)
{
    DibImage image;
    ASSERT_EQ(image.Create(4, 3, 24), 1);
    // Both corners are inclusive, so this covers the whole 4 by 3 image up to (3, 2), the pixel
    // read back at the end.
    image.FillRect(0, 0, 3, 2, 1, 2, 3);
    // The same address afterwards shows that the bit count is refused before the old store is
    // given up. A bad size, by contrast, empties the image.
    unsigned char* const store = image.Pixels();
    for (int bitCount : {0, 2, 5, 32, -24}) {
        EXPECT_EQ(image.Create(10, 10, bitCount), 0) << bitCount;
        EXPECT_EQ(DibImage::IsSupportedBitCount(bitCount), 0) << bitCount;
    }
    EXPECT_EQ(image.Pixels(), store);
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(PixelAt(image, 3, 2), (Rgb{1, 2, 3}));
}

TEST(DibImageCreate, BadSizeLeavesTheImageEmpty)
{
    // The last pair has a positive product, so a check on the product of the sides alone would let
    // it through.
    struct Case {
        int width, height;
    } const cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {INT_MIN, INT_MIN}};
    for (const Case& c : cases) {
        DibImage image;
        // The image must hold a store first; otherwise the empty state below would not show that
        // the failed Create dropped it.
        ASSERT_EQ(image.Create(4, 3, 24), 1);
        EXPECT_EQ(image.Create(c.width, c.height, 24), 0) << c.width << "x" << c.height;
        EXPECT_EQ(image.Pixels(), nullptr);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        EXPECT_EQ(image.Stride(), 0);
        EXPECT_EQ(image.RowPointer(0), nullptr);
    }
}

// Row and store sizes worked out in 32-bit ints would wrap and give a short block that drawing
// then overran: a store that cannot be sized or addressed is refused.
TEST(DibImageCreate, HugeSizesAreRefusedNotShortAllocated)
{
    DibImage image;
    // A row of INT_MAX pixels needs more bytes than a stride can hold.
    EXPECT_EQ(image.Create(INT_MAX, 1, 24), 0);
    EXPECT_EQ(image.Pixels(), nullptr);
    // 715827882 pixels at 6 bytes make 4294967292, which would wrap to -4 in a 32-bit int.
    EXPECT_EQ(image.Create(INT_MAX / 3, 1, 48), 0);
    EXPECT_EQ(image.Pixels(), nullptr);

    // The largest surface: about 3.2 GB. A 32-bit process cannot address it and must refuse;
    // where it is allocated, it must be whole: the far corners are writable.
    if (image.Create(32767, 32767, 24) == 1) {
        EXPECT_EQ(image.Stride(), 98304);
        // The top row is last in memory, so this pixel lies about 3.2 billion bytes in, beyond a
        // signed 32-bit offset. The next one is at the very start of the store.
        EXPECT_EQ(image.AddPixel(32766, 0, 1, 2, 3), 1);
        EXPECT_EQ(image.AddPixel(0, 32766, 4, 5, 6), 1);
        EXPECT_EQ(PixelAt(image, 32766, 0), (Rgb{1, 2, 3}));
        EXPECT_EQ(PixelAt(image, 0, 32766), (Rgb{4, 5, 6}));
    } else {
        // Refusal is accepted only where pointers are four bytes wide, so a 64-bit run that cannot
        // get the memory fails here.
        EXPECT_EQ(sizeof(void*), 4u);
        EXPECT_EQ(image.Pixels(), nullptr);
        EXPECT_EQ(image.Width(), 0);
    }
}

TEST(DibImageCreate, ReleaseIsHarmlessWhenEmpty)
{
    DibImage image;
    image.Release();
    ASSERT_EQ(image.Create(3, 3, 24), 1);
    image.Release();
    image.Release();
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.Pixels(), nullptr);
}

TEST(DibImageDraw, EmptyImageDrawsNothing)
{
    DibImage image;
    EXPECT_EQ(image.AddPixel(0, 0, 1, 1, 1), 0);
    // These calls return nothing, so without a store the test can only show that they come back.
    image.FillSpan(0, 5, 0, 1, 1, 1);
    image.AddSpan(0, 5, 0, 1, 1, 1);
    image.FillRect(0, 0, 5, 5, 1, 1, 1);
    image.AddDisc(2, 2, 3, 1, 1, 1);
    EXPECT_EQ(image.RowPointer(0), nullptr);
    EXPECT_EQ(image.RowPointer(-1), nullptr);
}

TEST(DibImageDraw, OnlyTwentyFourBitImagesAreDrawable)
{
    DibImage image;
    // A row of 10 pixels takes 12 bytes here. Drawing that assumed three bytes per pixel would put
    // pixel 9 at byte 27, in another row.
    ASSERT_EQ(image.Create(10, 10, 8), 1);
    EXPECT_EQ(image.AddPixel(1, 1, 9, 9, 9), 0);
    image.FillRect(0, 0, 9, 9, 9, 9, 9);
    image.AddSpan(0, 9, 3, 9, 9, 9);
    image.AddDisc(5, 5, 3, 9, 9, 9);
    EXPECT_TRUE(AllZero(image.Pixels(), static_cast<size_t>(image.Stride()) * 10));
}

TEST(DibImageDraw, SaturatingAddWrapsBelowZero)
{
    // Sums above 255 stop at 255, but a sum below zero keeps only its low byte: 30 - 31 = -1 gives
    // 255, and 100 - 300 = -200 gives 56. INT_MIN is a multiple of 256, so it leaves 10 as it was.
    struct Case {
        int start, colour, result;
    } const cases[] = {
        {200, 54, 254},
        {200, 55, 255},
        {200, 56, 255},
        {30, -20, 10},
        {30, -30, 0},
        {30, -31, 255},
        {0, -20, 236},
        {100, -300, 56},
        {0, -256, 0},
        {0, INT_MAX - 255, 255},
        // Colours whose sum with the byte would pass INT_MAX still saturate.
        {1, INT_MAX - 255, 255},
        {255, INT_MAX, 255},
        {200, INT_MAX - 100, 255},
        {10, INT_MIN, 10},
    };
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_EQ(image.Create(2, 1, 24), 1);
        image.FillSpan(0, 1, 0, c.start, c.start, c.start);
        // The three channels get their own colours: blue, green and red bytes must not mix.
        ASSERT_EQ(image.AddPixel(0, 0, c.colour, 0, 0), 1);
        // AddPixel changed red in pixel 0 and this changes blue in pixel 1, so both calls are held
        // to the same table.
        image.AddSpan(1, 1, 0, 0, 0, c.colour);
        EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{c.result, c.start, c.start}))
            << c.start << " + " << c.colour;
        EXPECT_EQ(PixelAt(image, 1, 0), (Rgb{c.start, c.start, c.result}))
            << c.start << " + " << c.colour;
    }
}

TEST(DibImageDraw, AddPixelOutsideChangesNothing)
{
    DibImage image;
    ASSERT_EQ(image.Create(4, 3, 24), 1);
    // The first four points are one step past an edge: x equal to the width or y equal to the
    // height is already outside.
    for (auto [x, y] : {std::pair{4, 0}, {0, -1}, {-1, 0}, {0, 3}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(image.AddPixel(x, y, 50, 50, 50), 0) << x << "," << y;
    }
    EXPECT_EQ(LitMap(image), "....\n....\n....\n");
    EXPECT_EQ(image.AddPixel(3, 2, 50, 50, 50), 1);
    EXPECT_EQ(LitMap(image), "....\n....\n...#\n");
}

TEST(DibImageDraw, FillSpanClipsAndStoresLowBytes)
{
    DibImage image;
    ASSERT_EQ(image.Create(4, 3, 24), 1);
    // The ends come in reverse order and are clipped to columns 0 to 3. Fills do not saturate: 511
    // and -1 both store 255, and 263 stores 7.
    image.FillSpan(3, -5, 2, 511, -1, 263);
    EXPECT_EQ(LitMap(image), "....\n....\n####\n");
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(image, x, 2), (Rgb{255, 255, 7}));
    }
    // Wholly off to either side, or off the rows: nothing.
    image.FillSpan(4, 9, 0, 1, 1, 1);
    image.FillSpan(-9, -1, 0, 1, 1, 1);
    image.FillSpan(0, 3, -1, 1, 1, 1);
    image.FillSpan(0, 3, 3, 1, 1, 1);
    EXPECT_EQ(LitMap(image), "....\n....\n####\n");
}

TEST(DibImageDraw, FillRectClipsRowsAndColumns)
{
    DibImage image;
    ASSERT_EQ(image.Create(4, 3, 24), 1);
    // The corners are reversed and reach outside: columns -1 to 2 become 0 to 2, and rows 1 to 5
    // become 1 and 2.
    image.FillRect(2, 5, -1, 1, 10, 20, 30);
    EXPECT_EQ(LitMap(image), "....\n###.\n###.\n");
    EXPECT_EQ(PixelAt(image, 0, 1), (Rgb{10, 20, 30}));
    EXPECT_EQ(image.RowPointer(1)[2], 10); // bytes are blue, green, red
    EXPECT_EQ(image.RowPointer(1)[0], 30);
    // Rectangles wholly above or below must be dropped. Clamping both of their row ends to the
    // nearest edge would light column 3 of row 2, or row 0.
    image.FillRect(0, 3, 3, 9, 1, 1, 1);
    image.FillRect(0, -9, 3, -1, 1, 1, 1);
    EXPECT_EQ(LitMap(image), "....\n###.\n###.\n");
}

TEST(DibImageDraw, PaddingBytesStayZero)
{
    DibImage image;
    ASSERT_EQ(image.Create(5, 2, 24), 1);
    image.FillRect(-10, -10, 10, 10, 255, 255, 255);
    image.AddSpan(-10, 10, 0, 255, 255, 255);
    image.AddDisc(4, 1, 6, 255, 255, 255);
    for (int y = 0; y < 2; ++y) {
        // Five pixels fill bytes 0 to 14 of a 16-byte row. Byte 15 is the padding and byte 14 is
        // the last pixel's red, so the pair catches clipping that goes too far or stops short.
        EXPECT_EQ(image.RowPointer(y)[15], 0) << "row " << y;
        EXPECT_EQ(image.RowPointer(y)[14], 255) << "row " << y;
    }
}

} // namespace
