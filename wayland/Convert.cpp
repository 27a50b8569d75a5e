/*
 * Copies part of a bottom-up frame of 3-byte pixels into a top-down buffer of 32-bit pixels,
 * enlarging each frame pixel to a square. BufferArea does the clipping, and ConvertArea starts
 * from its rectangle, works back to the frame pixels behind it and converts one frame row at a
 * time. A row goes through ConvertRow when the block is 1; otherwise ConvertRowWide writes the top
 * line of the squares and the lines below are copied from it. Nothing is kept between calls.
 */
#include "wayland/Convert.h"

#include <cstring>

namespace wayland {

namespace {

int Smaller(int a, int b)
{
    return a < b ? a : b;
}

int Larger(int a, int b)
{
    return a > b ? a : b;
}

// The frame rectangle that both areas cover; width or height 0 when none.
PixelArea Meet(PixelArea a, PixelArea b)
{
    const int left = Larger(a.x, b.x);
    const int top = Larger(a.y, b.y);
    const int right = Smaller(a.x + a.width, b.x + b.width);
    const int bottom = Smaller(a.y + a.height, b.y + b.height);
    // Right and bottom edges are exclusive, so areas that only touch do not meet. The result has
    // both sides positive or both 0, which lets callers test the width alone.
    if (right <= left || bottom <= top) {
        return PixelArea{0, 0, 0, 0};
    }
    return PixelArea{left, top, right - left, bottom - top};
}

void ConvertRow(const unsigned char* source, int count, uint32_t* target)
{
    // Four pixels at a time from three little-endian words: b0 g0 r0 b1 | g1 r1 b2 g2 |
    // r2 b3 g3 r3.
    int i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Each go reads 12 bytes, exactly four pixels, so no load passes the end of the row; the 0 to
    // 3 pixels left over fall to the byte loop below.
    for (; i + 4 <= count; i += 4) {
        uint32_t a;
        uint32_t b;
        uint32_t c;
        // memcpy because a row of 3-byte pixels need not start on a 4-byte boundary.
        std::memcpy(&a, source + 3 * i, 4);
        std::memcpy(&b, source + 3 * i + 4, 4);
        std::memcpy(&c, source + 3 * i + 8, 4);
        target[i] = a & 0xffffff;
        // Pixel 1 straddles two words: the top byte of a is its blue, b << 8 sets its green and
        // red above that, and the mask drops b2.
        target[i + 1] = (a >> 24 | b << 8) & 0xffffff;
        target[i + 2] = (b >> 16 | c << 16) & 0xffffff;
        target[i + 3] = c >> 8;
    }
#endif
    for (; i < count; ++i) {
        const unsigned char* pixel = source + 3 * i;
        target[i] = static_cast<uint32_t>(pixel[0]) | static_cast<uint32_t>(pixel[1]) << 8 |
                    static_cast<uint32_t>(pixel[2]) << 16;
    }
}

// Each frame pixel of the row as `block` buffer pixels, the last square cut at `limit`.
void ConvertRowWide(const unsigned char* source, int count, int block, int limit, uint32_t* target)
{
    int x = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* pixel = source + 3 * i;
        const uint32_t value = static_cast<uint32_t>(pixel[0]) |
                               static_cast<uint32_t>(pixel[1]) << 8 |
                               static_cast<uint32_t>(pixel[2]) << 16;
        // With block 4, limit 10 and three pixels this writes 4, 4 and 2 copies.
        for (int k = 0; k < block && x < limit; ++k) {
            target[x++] = value;
        }
    }
}

} // namespace

PixelArea BufferArea(const FrameBits& frame, const BufferView& buffer, PixelArea area)
{
    const PixelArea inFrame =
        Meet(Meet(area, buffer.part), PixelArea{0, 0, frame.width, frame.height});
    // Refusing a block below 1 here also keeps ConvertArea from dividing by 0.
    if (inFrame.width == 0 || buffer.block < 1) {
        return PixelArea{0, 0, 0, 0};
    }
    const int block = buffer.block;
    // The area in buffer pixels, cut at the buffer's edges.
    const int left = (inFrame.x - buffer.part.x) * block;
    const int top = (inFrame.y - buffer.part.y) * block;
    if (left >= buffer.width || top >= buffer.height) {
        return PixelArea{0, 0, 0, 0};
    }
    // With part.x 10, an area of 3 pixels from x 12, block 4 and a buffer 18 wide, left is 8 and
    // right is 18 instead of 20.
    const int right = Smaller(left + inFrame.width * block, buffer.width);
    const int bottom = Smaller(top + inFrame.height * block, buffer.height);
    return PixelArea{left, top, right - left, bottom - top};
}

PixelArea ConvertArea(const FrameBits& frame, const BufferView& buffer, PixelArea area)
{
    const PixelArea written =
        frame.bits != nullptr ? BufferArea(frame, buffer, area) : PixelArea{0, 0, 0, 0};
    if (written.width == 0) {
        return written;
    }
    const int block = buffer.block;
    const int left = written.x;
    const int top = written.y;
    const int right = left + written.width;
    const int bottom = top + written.height;
    // left and top are whole multiples of block, so these divisions are exact. The sizes round up
    // to count a cut square: 10 buffer pixels at block 4 come from 3 frame pixels.
    const PixelArea inFrame = {buffer.part.x + left / block, buffer.part.y + top / block,
                               (written.width + block - 1) / block,
                               (written.height + block - 1) / block};
    const int columns = (right - left + block - 1) / block;
    for (int row = 0; row < inFrame.height; ++row) {
        const int firstLine = top + row * block;
        if (firstLine >= bottom) {
            break;
        }
        const int frameRow = inFrame.y + row;
        // The frame is stored bottom row first, so in a frame 100 high, row 0 is read from stored
        // row 99.
        const unsigned char* source =
            frame.bits + static_cast<long>(frame.height - 1 - frameRow) * frame.stride +
            static_cast<long>(inFrame.x) * 3;
        uint32_t* first = buffer.pixels + static_cast<long>(firstLine) * buffer.stride + left;
        if (block == 1) {
            ConvertRow(source, columns, first);
            continue;
        }
        ConvertRowWide(source, columns, block, right - left, first);
        const int lines = Smaller(block, bottom - firstLine);
        for (int k = 1; k < lines; ++k) {
            std::memcpy(first + static_cast<long>(k) * buffer.stride, first,
                        static_cast<size_t>(right - left) * sizeof(uint32_t));
        }
    }
    return written;
}

} // namespace wayland
