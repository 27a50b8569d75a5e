#include "x11/Convert.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "x11/Overlay.h"

namespace {

// What one 8-bit channel becomes in a mask of the given length, written out for the lengths
// the table uses rather than computed the way the conversion computes it.
uint32_t Expected(uint32_t v, int length)
{
    switch (length) {
    case 5:
        return v >> 3;
    case 6:
        return v >> 2;
    case 8:
        return v;
    case 10:
        return (v << 2) | (v >> 6);
    default:
        ADD_FAILURE() << "no expectation for a " << length << "-bit channel";
        return 0;
    }
}

int Shift(uint32_t mask)
{
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

int Length(uint32_t mask)
{
    int length = 0;
    for (uint32_t m = mask >> Shift(mask); m & 1u; m >>= 1) {
        ++length;
    }
    return length;
}

struct LayoutCase {
    const char* name;
    PixelLayout layout;
};

const LayoutCase LayoutCases[] = {
    {"32-bit 0x00RRGGBB, LSB first", {32, false, 0xff0000, 0xff00, 0xff, 0}},
    {"32-bit 0xAARRGGBB depth 32, LSB first", {32, false, 0xff0000, 0xff00, 0xff, 0xff000000}},
    {"32-bit 0x00RRGGBB, MSB first", {32, true, 0xff0000, 0xff00, 0xff, 0}},
    {"32-bit 0xAARRGGBB depth 32, MSB first", {32, true, 0xff0000, 0xff00, 0xff, 0xff000000}},
    {"24-bit 0xRRGGBB, LSB first", {24, false, 0xff0000, 0xff00, 0xff, 0}},
    {"24-bit 0xRRGGBB, MSB first", {24, true, 0xff0000, 0xff00, 0xff, 0}},
    {"32-bit 0x00BBGGRR, LSB first", {32, false, 0xff, 0xff00, 0xff0000, 0}},
    {"32-bit 0xRRGGBB00, MSB first", {32, true, 0xff000000, 0xff0000, 0xff00, 0}},
    {"24-bit 0xBBGGRR, MSB first", {24, true, 0xff, 0xff00, 0xff0000, 0}},
    {"32-bit 10-10-10, LSB first", {32, false, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}},
    // Depth 30: 2-10-10-10 with the top two bits unused, in both byte orders and channel orders.
    {"depth 30 x2r10g10b10, LSB first", {32, false, 0x3ff00000, 0xffc00, 0x3ff, 0}},
    {"depth 30 x2r10g10b10, MSB first", {32, true, 0x3ff00000, 0xffc00, 0x3ff, 0}},
    {"depth 30 x2b10g10r10, LSB first", {32, false, 0x3ff, 0xffc00, 0x3ff00000, 0}},
    {"depth 30 x2b10g10r10, MSB first", {32, true, 0x3ff, 0xffc00, 0x3ff00000, 0}},
    {"32-bit 5-6-5, MSB first", {32, true, 0xf800, 0x7e0, 0x1f, 0}},
    {"16-bit 5-6-5 depth 16, LSB first", {16, false, 0xf800, 0x7e0, 0x1f, 0}},
    {"16-bit 5-6-5 depth 16, MSB first", {16, true, 0xf800, 0x7e0, 0x1f, 0}},
    {"16-bit 5-5-5 depth 15, LSB first", {16, false, 0x7c00, 0x3e0, 0x1f, 0}},
};

// The conversion as the display calls it, with a converter prepared for the layout.
ImageArea ConvertScaledFrame(const unsigned char* bits, int width, int height, int stride,
                             const PixelLayout& layout, int scale, unsigned char* out,
                             int outStride, int outWidth, int outHeight, unsigned char* blackBlocks,
                             const LitTileMap& tiles = LitTileMap{})
{
    Converter converter;
    PrepareConverter(layout, converter);
    return ConvertChanges(converter, FrameView{bits, width, height, stride, tiles},
                          ImageView{out, outStride, outWidth, outHeight, scale}, blackBlocks);
}

ImageArea ConvertFrame(const unsigned char* bits, int width, int height, int stride,
                       const PixelLayout& layout, unsigned char* out, int outStride,
                       unsigned char* blackBlocks, const LitTileMap& tiles = LitTileMap{})
{
    return ConvertScaledFrame(bits, width, height, stride, layout, 1, out, outStride, width, height,
                              blackBlocks, tiles);
}

// A bottom-up BGR frame of the engine's layout with every byte different from its neighbours,
// the rows' padding bytes included.
std::vector<unsigned char> MakeFrame(int width, int height, int stride)
{
    std::vector<unsigned char> frame(static_cast<size_t>(stride) * height);
    uint32_t state = 12345u + static_cast<uint32_t>(width * 31 + height);
    for (unsigned char& b : frame) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    // The extremes of every channel appear at least once.
    if (width >= 2) {
        frame[0] = frame[1] = frame[2] = 255;
        frame[3] = frame[4] = frame[5] = 0;
    }
    return frame;
}

std::vector<unsigned char> ExpectedImage(const std::vector<unsigned char>& frame, int width,
                                         int height, int stride, const PixelLayout& layout,
                                         int outStride, unsigned char sentinel)
{
    const int bytes = layout.bitsPerPixel / 8;
    std::vector<unsigned char> image(static_cast<size_t>(outStride) * height, sentinel);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = &frame[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + 3 * x;
            const uint32_t value =
                Expected(p[2], Length(layout.redMask)) << Shift(layout.redMask) |
                Expected(p[1], Length(layout.greenMask)) << Shift(layout.greenMask) |
                Expected(p[0], Length(layout.blueMask)) << Shift(layout.blueMask) | layout.fillBits;
            unsigned char* out = &image[static_cast<size_t>(y) * outStride + x * bytes];
            for (int i = 0; i < bytes; ++i) {
                const int byte = layout.msbFirst ? bytes - 1 - i : i;
                out[i] = static_cast<unsigned char>(value >> (8 * byte));
            }
        }
    }
    return image;
}

// The whole frame converted into an image of unknown content: with every block flagged as
// not black, every pixel is written.
void ConvertWhole(const std::vector<unsigned char>& frame, int width, int height, int stride,
                  const PixelLayout& layout, unsigned char* out, int outStride)
{
    std::vector<unsigned char> black(static_cast<size_t>(BlocksPerRow(width)) * height, 0);
    ConvertFrame(frame.data(), width, height, stride, layout, out, outStride, black.data());
}

TEST(Convert, EveryLayoutAndWidth)
{
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 17, 19, 33, 37, 64};
    const int heights[] = {1, 3};
    constexpr unsigned char Sentinel = 0xa5;
    for (const LayoutCase& c : LayoutCases) {
        ASSERT_TRUE(LayoutSupported(c.layout)) << c.name;
        for (int width : widths) {
            for (int height : heights) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + "x" +
                             std::to_string(height));
                const int stride = (width * 3 + 3) / 4 * 4;
                const std::vector<unsigned char> frame = MakeFrame(width, height, stride);
                // Rows of the image longer than the pixels: what lies beyond stays.
                const int outStride = width * c.layout.bitsPerPixel / 8 + 8;
                std::vector<uint32_t> storage((static_cast<size_t>(outStride) * height + 3) / 4);
                unsigned char* out = reinterpret_cast<unsigned char*>(storage.data());
                std::fill(out, out + static_cast<size_t>(outStride) * height, Sentinel);
                ConvertWhole(frame, width, height, stride, c.layout, out, outStride);
                const std::vector<unsigned char> expected =
                    ExpectedImage(frame, width, height, stride, c.layout, outStride, Sentinel);
                EXPECT_EQ(std::vector<unsigned char>(out, out + expected.size()), expected);
            }
        }
    }
}

// A mostly black frame with a few lit rectangles, as a firework frame is.
void LightRectangles(std::vector<unsigned char>& frame, int width, int height, int stride,
                     uint32_t& state)
{
    std::fill(frame.begin(), frame.end(), 0);
    const int count = static_cast<int>(state >> 28) % 4; // some frames are all black
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const int x0 = static_cast<int>(state >> 8) % width;
        const int y0 = static_cast<int>(state >> 20) % height;
        state = state * 1103515245u + 12345u;
        const int x1 = x0 + 1 + static_cast<int>(state >> 8) % (width - x0);
        const int y1 = y0 + 1 + static_cast<int>(state >> 20) % (height - y0);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                state = state * 1103515245u + 12345u;
                // One channel at a time may be the only lit one, zero bytes inside a span too.
                unsigned char* p = &frame[static_cast<size_t>(y) * stride + 3 * x];
                p[(state >> 10) % 3] = static_cast<unsigned char>(state >> 16);
            }
        }
    }
    state = state * 1103515245u + 12345u;
}

// A run of frames converted change by change ends with the very image a whole conversion of
// each gives, and the rectangle returned holds every byte that changed and is the smallest one
// around the blocks lit now or before (or of unknown content): a black block that was black
// is neither written nor sent.
TEST(Convert, ChangesOnlyGiveTheWholeConversion)
{
    const LayoutCase cases[] = {LayoutCases[0], LayoutCases[1], LayoutCases[4],
                                LayoutCases[3], LayoutCases[9], LayoutCases[11]};
    const int widths[] = {1, 7, 17, 70, 128};
    for (const LayoutCase& c : cases) {
        for (int width : widths) {
            for (int pad : {0, 4}) { // image rows on 16-byte boundaries, and off them
                SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + ", pad " +
                             std::to_string(pad));
                const int height = 9;
                const int stride = (width * 3 + 3) / 4 * 4;
                const int bytes = c.layout.bitsPerPixel / 8;
                const int outStride = (width * bytes + 15) / 16 * 16 + pad;
                std::vector<unsigned char> frame(static_cast<size_t>(stride) * height);
                std::vector<uint32_t> image((static_cast<size_t>(outStride) * height + 3) / 4,
                                            0xdeadbeef); // content unknown: every row may be lit
                std::vector<uint32_t> whole(image.size(), 0xdeadbeef);
                std::vector<unsigned char> black(static_cast<size_t>(BlocksPerRow(width)) * height,
                                                 0);
                uint32_t state = 99;
                const int blocks = BlocksPerRow(width);
                std::vector<char> litBefore(static_cast<size_t>(blocks) * height, 1);
                for (int step = 0; step < 40; ++step) {
                    LightRectangles(frame, width, height, stride, state);
                    int left = width, top = height, right = 0, bottom = 0;
                    for (int y = 0; y < height; ++y) {
                        for (int block = 0; block < blocks; ++block) {
                            bool lit = false;
                            const int end = std::min(width, (block + 1) * BlockPixels);
                            for (int x = block * BlockPixels; x < end; ++x) {
                                const unsigned char* p =
                                    &frame[static_cast<size_t>(height - 1 - y) * stride + 3 * x];
                                lit = lit || (p[0] | p[1] | p[2]) != 0;
                            }
                            char& before = litBefore[static_cast<size_t>(y) * blocks + block];
                            if (lit || before) {
                                left = std::min(left, block * BlockPixels);
                                right = std::max(right, end);
                                top = std::min(top, y);
                                bottom = std::max(bottom, y + 1);
                            }
                            before = lit;
                        }
                    }
                    const std::vector<uint32_t> before = image;
                    unsigned char* out = reinterpret_cast<unsigned char*>(image.data());
                    const ImageArea area = ConvertFrame(frame.data(), width, height, stride,
                                                        c.layout, out, outStride, black.data());
                    ConvertWhole(frame, width, height, stride, c.layout,
                                 reinterpret_cast<unsigned char*>(whole.data()), outStride);
                    ASSERT_EQ(image, whole) << "step " << step;
                    if (right == 0) {
                        ASSERT_EQ(area.width, 0) << "step " << step;
                    } else {
                        ASSERT_EQ((std::vector<int>{area.x, area.y, area.width, area.height}),
                                  (std::vector<int>{left, top, right - left, bottom - top}))
                            << "step " << step;
                    }
                    const unsigned char* old =
                        reinterpret_cast<const unsigned char*>(before.data());
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < width * bytes; ++x) {
                            const size_t i = static_cast<size_t>(y) * outStride + x;
                            const bool inside = y >= area.y && y < area.y + area.height &&
                                                x / bytes >= area.x &&
                                                x / bytes < area.x + area.width;
                            ASSERT_TRUE(inside || out[i] == old[i])
                                << "step " << step << ": pixel " << x / bytes << "," << y
                                << " changed outside the area";
                        }
                    }
                }
            }
        }
    }
}

// The tiles of a frame with some byte lit, and about one in four of the others (a map may call
// more tiles lit than are): one flag per tile, the top tile row first.
std::vector<unsigned char> MapOf(const std::vector<unsigned char>& frame, int width, int height,
                                 int stride, int tileWidth, int tileHeight, uint32_t& state)
{
    const int columns = (width + tileWidth - 1) / tileWidth;
    const int rows = (height + tileHeight - 1) / tileHeight;
    std::vector<unsigned char> map(static_cast<size_t>(columns) * rows, 0);
    for (unsigned char& flag : map) {
        state = state * 1103515245u + 12345u;
        flag = (state >> 16) % 4 == 0;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &frame[static_cast<size_t>(height - 1 - y) * stride + 3 * x];
            if ((p[0] | p[1] | p[2]) != 0) {
                map[static_cast<size_t>(y / tileHeight) * columns + x / tileWidth] = 1;
            }
        }
    }
    return map;
}

// With a lit-tile map true to each frame, a run of frames gives the very image, block flags and
// area that the conversion of the whole frame gives, and the frame is not read outside the lit
// tiles: there it holds bytes that would show. A map whose tiles split blocks, or none, is the
// whole frame.
TEST(Convert, LitTilesGiveTheWholeFramesChanges)
{
    struct Case {
        int layout;
        int width, height;
        int tileWidth, tileHeight;
        bool mapped; // false: no map, every tile lit
    } const cases[] = {
        {0, 200, 37, 64, 16, true}, {0, 77, 50, 64, 16, true},  {0, 13, 5, 64, 16, true},
        {0, 131, 19, 32, 4, true},  {0, 90, 20, 64, 16, false}, {0, 90, 20, 24, 8, true},
        {1, 150, 33, 64, 16, true}, {3, 141, 21, 64, 16, true}, {4, 70, 17, 16, 1, true},
        {9, 97, 31, 48, 5, true},   {0, 64, 16, 64, 16, true},  {13, 150, 20, 64, 16, true},
    };
    for (const Case& c : cases) {
        const PixelLayout& layout = LayoutCases[c.layout].layout;
        SCOPED_TRACE(std::string(LayoutCases[c.layout].name) + ", " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + ", tiles " + std::to_string(c.tileWidth) +
                     "x" + std::to_string(c.tileHeight) + (c.mapped ? "" : ", no map"));
        const int stride = (c.width * 3 + 3) / 4 * 4;
        const int outStride = (c.width * layout.bitsPerPixel / 8 + 15) / 16 * 16;
        const int columns = (c.width + c.tileWidth - 1) / c.tileWidth;
        const int rows = (c.height + c.tileHeight - 1) / c.tileHeight;
        std::vector<unsigned char> frame(static_cast<size_t>(stride) * c.height);
        std::vector<uint32_t> tiled((static_cast<size_t>(outStride) * c.height + 3) / 4,
                                    0xdeadbeef);
        std::vector<uint32_t> whole(tiled);
        const size_t blocks = static_cast<size_t>(BlocksPerRow(c.width)) * c.height;
        std::vector<unsigned char> tiledBlack(blocks, 0);
        std::vector<unsigned char> wholeBlack(blocks, 0);
        uint32_t state = 7;
        for (int step = 0; step < 40; ++step) {
            LightRectangles(frame, c.width, c.height, stride, state);
            const std::vector<unsigned char> map =
                MapOf(frame, c.width, c.height, stride, c.tileWidth, c.tileHeight, state);
            // Bytes outside the lit tiles, padding included, that must never be read.
            std::vector<unsigned char> poisoned(frame);
            const bool splitsBlocks = c.tileWidth % BlockPixels != 0;
            for (int y = 0; y < c.height && c.mapped && !splitsBlocks; ++y) {
                for (int i = 0; i < stride; ++i) {
                    const int x = i / 3;
                    if (x >= c.width ||
                        map[static_cast<size_t>(y / c.tileHeight) * columns + x / c.tileWidth] ==
                            0) {
                        poisoned[static_cast<size_t>(c.height - 1 - y) * stride + i] = 0x5a;
                    }
                }
            }
            const LitTileMap tiles =
                c.mapped ? LitTileMap{map.data(), c.tileWidth, c.tileHeight, columns, rows}
                         : LitTileMap{};
            const ImageArea tiledArea =
                ConvertFrame(poisoned.data(), c.width, c.height, stride, layout,
                             reinterpret_cast<unsigned char*>(tiled.data()), outStride,
                             tiledBlack.data(), tiles);
            const ImageArea wholeArea = ConvertFrame(
                frame.data(), c.width, c.height, stride, layout,
                reinterpret_cast<unsigned char*>(whole.data()), outStride, wholeBlack.data());
            ASSERT_EQ(tiled, whole) << "step " << step;
            ASSERT_EQ(tiledBlack, wholeBlack) << "step " << step;
            ASSERT_EQ(
                (std::vector<int>{tiledArea.x, tiledArea.y, tiledArea.width, tiledArea.height}),
                (std::vector<int>{wholeArea.x, wholeArea.y, wholeArea.width, wholeArea.height}))
                << "step " << step;
        }
    }
}

// A frame drawn at a scale: image pixel (x, y) is frame pixel (x / scale, y / scale) of the
// whole conversion, over a run of frames converted change by change; the image beyond the
// frame's scaled size, and beyond a small image's edge, is never written; the area returned
// holds every byte that changed, and is no larger than the plain conversion's area of the same
// frames scaled (an area that grows sends more than changed: a black frame after a black one
// sends nothing); with a lit-tile map the frame is not read outside the lit tiles.
TEST(Convert, ScaledFramesAreBlocksOfTheirPixels)
{
    struct Case {
        int layout;
        int width, height, scale;
        int outWidth, outHeight; // the image: at least the frame's scaled size, or cut short
        bool mapped;
        int tileWidth = 16; // the engine's own tiles are 64 pixels wide
    } const cases[] = {
        {0, 150, 20, 2, 300, 40, true, 64}, {1, 130, 20, 2, 261, 41, true, 64},
        {0, 37, 21, 2, 74, 42, false},      {0, 70, 19, 3, 212, 59, true},
        {1, 33, 9, 2, 67, 19, true},        {4, 20, 7, 3, 61, 22, false},
        {3, 17, 5, 8, 136, 40, false},      {9, 25, 6, 4, 101, 27, true},
        {11, 70, 19, 2, 141, 39, true, 64}, {12, 33, 9, 3, 99, 27, false},
        {0, 1, 1, 8, 5, 3, false},          {0, 40, 10, 2, 75, 17, false},
    };
    constexpr uint32_t Unknown = 0xdeadbeef;
    for (const Case& c : cases) {
        const PixelLayout& layout = LayoutCases[c.layout].layout;
        SCOPED_TRACE(std::string(LayoutCases[c.layout].name) + ", " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + " at scale " + std::to_string(c.scale) +
                     " into " + std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight));
        const int bytes = layout.bitsPerPixel / 8;
        const int stride = (c.width * 3 + 3) / 4 * 4;
        const int outStride = (c.outWidth * bytes + 15) / 16 * 16;
        const int wholeStride = (c.width * bytes + 15) / 16 * 16;
        const int TileWidth = c.tileWidth;
        constexpr int TileHeight = 4;
        const int columns = (c.width + TileWidth - 1) / TileWidth;
        const int rows = (c.height + TileHeight - 1) / TileHeight;
        std::vector<unsigned char> frame(static_cast<size_t>(stride) * c.height);
        std::vector<unsigned char> image(static_cast<size_t>(outStride) * c.outHeight);
        for (size_t i = 0; i + 4 <= image.size(); i += 4) {
            std::memcpy(&image[i], &Unknown, 4);
        }
        const std::vector<unsigned char> initial = image;
        std::vector<unsigned char> whole(static_cast<size_t>(wholeStride) * c.height);
        std::vector<unsigned char> black(static_cast<size_t>(BlocksPerRow(c.width)) * c.height, 0);
        std::vector<unsigned char> plain(whole.size());
        std::vector<unsigned char> plainBlack(black.size(), 0);
        const bool cut = c.outWidth < c.width * c.scale || c.outHeight < c.height * c.scale;
        uint32_t state = 31;
        for (int step = 0; step < 30; ++step) {
            LightRectangles(frame, c.width, c.height, stride, state);
            const std::vector<unsigned char> map =
                MapOf(frame, c.width, c.height, stride, TileWidth, TileHeight, state);
            std::vector<unsigned char> read(frame);
            for (int y = 0; y < c.height && c.mapped; ++y) {
                for (int i = 0; i < stride; ++i) {
                    const int x = i / 3;
                    if (x >= c.width ||
                        map[static_cast<size_t>(y / TileHeight) * columns + x / TileWidth] == 0) {
                        read[static_cast<size_t>(c.height - 1 - y) * stride + i] = 0x5a;
                    }
                }
            }
            const std::vector<unsigned char> before = image;
            const ImageArea area = ConvertScaledFrame(
                read.data(), c.width, c.height, stride, layout, c.scale, image.data(), outStride,
                c.outWidth, c.outHeight, black.data(),
                c.mapped ? LitTileMap{map.data(), TileWidth, TileHeight, columns, rows}
                         : LitTileMap{});
            ConvertWhole(frame, c.width, c.height, stride, layout, whole.data(), wholeStride);
            const ImageArea plainArea =
                ConvertFrame(frame.data(), c.width, c.height, stride, layout, plain.data(),
                             wholeStride, plainBlack.data());
            // The plain area in image pixels, cut to the image; where the image cuts the frame
            // short, blocks out of sight may be skipped, so the area may be smaller.
            const int left = plainArea.x * c.scale;
            const int top = plainArea.y * c.scale;
            const int right = std::min((plainArea.x + plainArea.width) * c.scale, c.outWidth);
            const int bottom = std::min((plainArea.y + plainArea.height) * c.scale, c.outHeight);
            if (plainArea.width == 0 || right <= left || bottom <= top) {
                ASSERT_EQ(area.width, 0) << "step " << step;
            } else if (!cut) {
                ASSERT_EQ((std::vector<int>{area.x, area.y, area.width, area.height}),
                          (std::vector<int>{left, top, right - left, bottom - top}))
                    << "step " << step;
            } else if (area.width != 0) {
                ASSERT_TRUE(area.x >= left && area.y >= top && area.x + area.width <= right &&
                            area.y + area.height <= bottom)
                    << "step " << step;
            }
            for (int y = 0; y < c.outHeight; ++y) {
                // The rows' padding beyond the image's width is never written.
                for (int i = c.outWidth * bytes; i < outStride; ++i) {
                    const size_t at = static_cast<size_t>(y) * outStride + i;
                    ASSERT_EQ(image[at], initial[at]) << "step " << step << ", row " << y;
                }
                for (int x = 0; x < c.outWidth; ++x) {
                    const unsigned char* got =
                        &image[static_cast<size_t>(y) * outStride + x * bytes];
                    const bool inFrame = x / c.scale < c.width && y / c.scale < c.height;
                    const unsigned char* want =
                        inFrame ? &whole[static_cast<size_t>(y / c.scale) * wholeStride +
                                         x / c.scale * bytes]
                                : &initial[got - image.data()];
                    ASSERT_EQ(std::memcmp(got, want, bytes), 0)
                        << "step " << step << ", pixel " << x << "," << y;
                    const bool inside = y >= area.y && y < area.y + area.height && x >= area.x &&
                                        x < area.x + area.width;
                    ASSERT_TRUE(inside || std::memcmp(got, &before[got - image.data()], bytes) == 0)
                        << "step " << step << ": pixel " << x << "," << y
                        << " changed outside the area";
                }
            }
        }
    }
}

// The display's present: each frame brought up to date only in the runs of tiles lit in it or
// in the frame before (a run at a time, the tiles of the others black in both), gives the very
// image and block flags that the conversion of the whole frame gives, and each band's area
// holds every pixel that changed in it. Heights and widths that do not tile evenly, at scales 1
// and 2, in the common layout and another.
TEST(Convert, BandsOfChangedTilesGiveTheWholeFramesChanges)
{
    struct Case {
        int layout;
        int width, height, scale;
    } const cases[] = {
        {0, 200, 67, 1}, {0, 150, 37, 2}, {1, 131, 50, 2}, {11, 100, 33, 1}, {4, 70, 17, 2},
    };
    constexpr int TileWidth = 64;
    constexpr int TileHeight = 16;
    for (const Case& c : cases) {
        const PixelLayout& layout = LayoutCases[c.layout].layout;
        SCOPED_TRACE(std::string(LayoutCases[c.layout].name) + ", " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + " at scale " + std::to_string(c.scale));
        Converter converter;
        PrepareConverter(layout, converter);
        const int bytes = layout.bitsPerPixel / 8;
        const int stride = (c.width * 3 + 3) / 4 * 4;
        const int outWidth = c.width * c.scale;
        const int outHeight = c.height * c.scale;
        const int outStride = (outWidth * bytes + 15) / 16 * 16;
        const int columns = (c.width + TileWidth - 1) / TileWidth;
        const int rows = (c.height + TileHeight - 1) / TileHeight;
        std::vector<unsigned char> frame(static_cast<size_t>(stride) * c.height);
        std::vector<unsigned char> banded(static_cast<size_t>(outStride) * outHeight, 0x77);
        std::vector<unsigned char> whole(banded);
        const size_t blocks = static_cast<size_t>(BlocksPerRow(c.width)) * c.height;
        std::vector<unsigned char> bandedBlack(blocks, 0);
        std::vector<unsigned char> wholeBlack(blocks, 0);
        std::vector<unsigned char> shown;
        std::vector<TileBand> bands(static_cast<size_t>(MostChangedRuns(columns, rows)));
        uint32_t state = 5;
        for (int step = 0; step < 40; ++step) {
            LightRectangles(frame, c.width, c.height, stride, state);
            const std::vector<unsigned char> map =
                MapOf(frame, c.width, c.height, stride, TileWidth, TileHeight, state);
            const FrameView view = {frame.data(), c.width, c.height, stride,
                                    LitTileMap{map.data(), TileWidth, TileHeight, columns, rows}};
            const std::vector<unsigned char> before = banded;
            const int count = PlanChangedRuns(map.data(), shown.empty() ? nullptr : shown.data(),
                                              columns, rows, bands.data());
            std::vector<ImageArea> areas;
            for (int i = 0; i < count; ++i) {
                const ImageArea part =
                    BandPixels(bands[i], TileWidth, TileHeight, c.width, c.height);
                areas.push_back(ConvertChanges(
                    converter, view,
                    ImageView{banded.data(), outStride, outWidth, outHeight, c.scale},
                    bandedBlack.data(), part));
                // A band's area lies inside the band, scaled.
                const ImageArea& area = areas.back();
                if (area.width > 0) {
                    ASSERT_GE(area.y, part.y * c.scale);
                    ASSERT_LE(area.y + area.height, (part.y + part.height) * c.scale);
                }
            }
            shown = map;
            ConvertChanges(converter, view,
                           ImageView{whole.data(), outStride, outWidth, outHeight, c.scale},
                           wholeBlack.data());
            ASSERT_EQ(banded, whole) << "step " << step;
            ASSERT_EQ(bandedBlack, wholeBlack) << "step " << step;
            for (int y = 0; y < outHeight; ++y) {
                for (int x = 0; x < outWidth; ++x) {
                    const size_t at = static_cast<size_t>(y) * outStride + x * bytes;
                    if (std::memcmp(&banded[at], &before[at], bytes) == 0) {
                        continue;
                    }
                    bool inside = false;
                    for (const ImageArea& area : areas) {
                        inside = inside || (y >= area.y && y < area.y + area.height &&
                                            x >= area.x && x < area.x + area.width);
                    }
                    ASSERT_TRUE(inside) << "step " << step << ": pixel " << x << "," << y
                                        << " changed outside every band's area";
                }
            }
        }
    }
}

TEST(Convert, LayoutsThatCannotBeDrawn)
{
    const LayoutCase cases[] = {
        {"8 bits per pixel", {8, false, 0xe0, 0x1c, 0x3, 0}},
        {"a mask beyond 16 bits", {16, false, 0x1f0000, 0x7e0, 0x1f, 0}},
        {"no red", {32, false, 0, 0xff00, 0xff, 0}},
        {"overlapping masks", {32, false, 0xff0000, 0xff80, 0xff, 0}},
        {"a mask of two runs", {32, false, 0xff00ff, 0xff00, 0xff000000, 0}},
        {"a mask beyond 24 bits", {24, false, 0xff000000, 0xff00, 0xff, 0}},
        {"a mask of 17 bits", {32, false, 0xffff8000, 0x7f80, 0x7f, 0}},
        {"fill bits over a colour", {32, false, 0xff0000, 0xff00, 0xff, 0xff800000}},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_FALSE(LayoutSupported(c.layout)) << c.name;
    }
}

TEST(Convert, FillBitsAreTheDepthsBitsWithoutColour)
{
    const PixelLayout standard;
    EXPECT_EQ(FillBitsOfDepth(24, standard), 0u);
    EXPECT_EQ(FillBitsOfDepth(32, standard), 0xff000000u);
    const PixelLayout deep = {32, false, 0x3ff00000, 0xffc00, 0x3ff, 0};
    EXPECT_EQ(FillBitsOfDepth(32, deep), 0xc0000000u);
    // A depth-30 visual leaves its top two bits alone.
    EXPECT_EQ(FillBitsOfDepth(30, deep), 0u);
}

// Something else drew on the image (the --fps overlay): once its area's blocks are forgotten,
// the next conversion of a black frame writes all of it black again, and only what the area
// touches is written. Areas partly outside the image are clipped.
TEST(Convert, ForgottenBlocksAreWrittenAgain)
{
    const ImageArea areas[] = {{0, 30, 41, 10}, {17, 0, 1, 1}, {60, 35, 40, 20}, {-5, -3, 20, 9}};
    constexpr int Width = 70;
    constexpr int Height = 40;
    const PixelLayout layout;
    const int stride = (Width * 3 + 3) / 4 * 4;
    const std::vector<unsigned char> frame(static_cast<size_t>(stride) * Height, 0);
    for (const ImageArea& drawn : areas) {
        SCOPED_TRACE(std::to_string(drawn.x) + "," + std::to_string(drawn.y) + " " +
                     std::to_string(drawn.width) + "x" + std::to_string(drawn.height));
        std::vector<uint32_t> image(Width * Height, 0xdeadbeef);
        unsigned char* out = reinterpret_cast<unsigned char*>(image.data());
        std::vector<unsigned char> black(static_cast<size_t>(BlocksPerRow(Width)) * Height, 0);
        ConvertFrame(frame.data(), Width, Height, stride, layout, out, Width * 4, black.data());
        for (int y = drawn.y < 0 ? 0 : drawn.y; y < drawn.y + drawn.height && y < Height; ++y) {
            for (int x = drawn.x < 0 ? 0 : drawn.x; x < drawn.x + drawn.width && x < Width; ++x) {
                image[static_cast<size_t>(y) * Width + x] = 0xffffff;
            }
        }
        ForgetBlocks(black.data(), Width, Height, drawn);
        const ImageArea area =
            ConvertFrame(frame.data(), Width, Height, stride, layout, out, Width * 4, black.data());
        for (size_t i = 0; i < image.size(); ++i) {
            ASSERT_EQ(image[i], 0u) << "pixel " << i % Width << "," << i / Width;
        }
        // Whole blocks around the drawn area, nothing else.
        const int left = drawn.x < 0 ? 0 : drawn.x / BlockPixels * BlockPixels;
        const int top = drawn.y < 0 ? 0 : drawn.y;
        EXPECT_EQ(area.x, left);
        EXPECT_EQ(area.y, top);
        EXPECT_EQ(area.y + area.height,
                  drawn.y + drawn.height < Height ? drawn.y + drawn.height : Height);
    }
}

// The overlay writes only inside its box in the bottom left corner, black with white letters,
// and is clipped in an image smaller than itself.
TEST(Overlay, BoxInTheCornerAndClipped)
{
    const PixelLayout layout;
    constexpr int Width = 40;
    constexpr int Height = 30;
    constexpr uint32_t Untouched = 0x123456;
    std::vector<uint32_t> image(Width * Height, Untouched);
    DrawOverlay("1", 1, layout, reinterpret_cast<unsigned char*>(image.data()), Width * 4, Width,
                Height);
    // The box: 2 pixels of padding around one 5x7 glyph.
    int white = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const uint32_t pixel = image[y * Width + x];
            const bool inBox = x < 9 && y >= Height - 11;
            if (!inBox) {
                ASSERT_EQ(pixel, Untouched) << x << "," << y;
            } else {
                ASSERT_TRUE(pixel == 0 || pixel == 0xffffff) << x << "," << y;
                white += pixel == 0xffffff;
            }
        }
    }
    EXPECT_EQ(white, 10); // the lit pixels of the glyph "1"

    std::vector<uint32_t> tiny(3 * 2, Untouched);
    DrawOverlay("200.0 ticks/s  60.0 frames/s  CPU 12%", 2, layout,
                reinterpret_cast<unsigned char*>(tiny.data()), 3 * 4, 3, 2);
    for (uint32_t pixel : tiny) {
        EXPECT_EQ(pixel, 0u); // all of it lies in the box's padding
    }
}

} // namespace
