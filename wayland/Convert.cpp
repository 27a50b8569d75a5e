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
    if (right <= left || bottom <= top) {
        return PixelArea{0, 0, 0, 0};
    }
    return PixelArea{left, top, right - left, bottom - top};
}

void ConvertRow(const unsigned char* source, int count, uint32_t* target)
{
    for (int i = 0; i < count; ++i) {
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
        for (int k = 0; k < block && x < limit; ++k) {
            target[x++] = value;
        }
    }
}

} // namespace

PixelArea ConvertArea(const FrameBits& frame, const BufferView& buffer, PixelArea area)
{
    const PixelArea inFrame =
        Meet(Meet(area, buffer.part), PixelArea{0, 0, frame.width, frame.height});
    if (inFrame.width == 0 || frame.bits == nullptr || buffer.block < 1) {
        return PixelArea{0, 0, 0, 0};
    }
    const int block = buffer.block;
    // The area in buffer pixels, cut at the buffer's edges.
    const int left = (inFrame.x - buffer.part.x) * block;
    const int top = (inFrame.y - buffer.part.y) * block;
    if (left >= buffer.width || top >= buffer.height) {
        return PixelArea{0, 0, 0, 0};
    }
    const int right = Smaller(left + inFrame.width * block, buffer.width);
    const int bottom = Smaller(top + inFrame.height * block, buffer.height);
    const int columns = (right - left + block - 1) / block;
    for (int row = 0; row < inFrame.height; ++row) {
        const int firstLine = top + row * block;
        if (firstLine >= bottom) {
            break;
        }
        const int frameRow = inFrame.y + row;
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
    return PixelArea{left, top, right - left, bottom - top};
}

} // namespace wayland
