#include "wayland/Convert.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A frame of width x height whose pixel (x, y) is blue x, green y, red x + y, in the engine's
// bottom-up rows padded to 4 bytes.
struct TestFrame {
    int width;
    int height;
    int stride;
    std::vector<unsigned char> bits;

    TestFrame(int w, int h) : width(w), height(h), stride((w * 3 + 3) / 4 * 4)
    {
        bits.assign(static_cast<size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &bits[static_cast<size_t>(h - 1 - y) * stride + x * 3];
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = static_cast<unsigned char>(x + y);
            }
        }
    }
    wayland::FrameBits View() const { return {bits.data(), width, height, stride}; }
    uint32_t Expected(int x, int y) const
    {
        return static_cast<uint32_t>(x & 255) | static_cast<uint32_t>(y & 255) << 8 |
               static_cast<uint32_t>((x + y) & 255) << 16;
    }
};

constexpr uint32_t Untouched = 0xdeadbeef;

TEST(WaylandConvert, WritesTheAreaAsBlocksAndSaysWhere)
{
    const struct {
        const char* name;
        int block;
        PixelArea part;  // of the frame, shown by the buffer
        int bufferWidth; // the buffer, cut short of the part's blocks where smaller
        int bufferHeight;
        PixelArea area;    // to convert, in the frame
        PixelArea written; // in the buffer
    } cases[] = {
        {"whole, at 1", 1, {0, 0, 20, 10}, 20, 10, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {"seven columns: four at a go, then three",
         1,
         {0, 0, 20, 10},
         20,
         10,
         {3, 1, 7, 2},
         {3, 1, 7, 2}},
        {"a part right of the origin", 1, {8, 2, 12, 8}, 12, 8, {10, 3, 4, 2}, {2, 1, 4, 2}},
        {"an area past the part", 1, {8, 2, 12, 8}, 12, 8, {0, 0, 10, 4}, {0, 0, 2, 2}},
        {"at 2", 2, {4, 0, 8, 5}, 16, 10, {5, 1, 3, 2}, {2, 2, 6, 4}},
        {"at 3, cut at the buffer's edges", 3, {0, 0, 7, 4}, 20, 10, {5, 2, 2, 2}, {15, 6, 5, 4}},
        {"an area outside the part", 1, {0, 0, 8, 8}, 8, 8, {10, 0, 4, 4}, {0, 0, 0, 0}},
    };
    const TestFrame frame(20, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels(static_cast<size_t>(c.bufferWidth) * c.bufferHeight,
                                     Untouched);
        const wayland::BufferView buffer = {pixels.data(), c.bufferWidth, c.bufferHeight,
                                            c.bufferWidth, c.block,       c.part};
        const PixelArea written = wayland::ConvertArea(frame.View(), buffer, c.area);
        EXPECT_EQ(written.x, c.written.x);
        EXPECT_EQ(written.y, c.written.y);
        EXPECT_EQ(written.width, c.written.width);
        EXPECT_EQ(written.height, c.written.height);
        for (int y = 0; y < c.bufferHeight; ++y) {
            for (int x = 0; x < c.bufferWidth; ++x) {
                const bool inside = x >= c.written.x && x < c.written.x + c.written.width &&
                                    y >= c.written.y && y < c.written.y + c.written.height;
                const uint32_t expected =
                    inside ? frame.Expected(c.part.x + x / c.block, c.part.y + y / c.block)
                           : Untouched;
                ASSERT_EQ(pixels[static_cast<size_t>(y) * c.bufferWidth + x], expected)
                    << "at " << x << "," << y;
            }
        }
    }
}

} // namespace
