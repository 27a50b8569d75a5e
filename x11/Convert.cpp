#include "x11/Convert.h"

#include <cstring>

namespace {

// Position and length of a mask's one run of set bits; false when it has none, or more than one.
bool MaskRun(uint32_t mask, int& shift, int& length)
{
    if (mask == 0) {
        return false;
    }
    shift = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    length = 0;
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++length;
    }
    return mask == 0;
}

// An 8-bit channel value scaled to a run of length bits: cut to its top bits when the run is
// shorter, its top bits repeated below it when longer, so that 255 is always the run's maximum.
uint32_t ScaleChannel(uint32_t value, int length)
{
    if (length <= 8) {
        return value >> (8 - length);
    }
    uint32_t scaled = 0;
    int filled = 0;
    while (filled < length) {
        const int take = length - filled < 8 ? length - filled : 8;
        scaled = (scaled << take) | (value >> (8 - take));
        filled += take;
    }
    return scaled;
}

void BuildTable(uint32_t mask, uint32_t* table)
{
    int shift = 0;
    int length = 0;
    MaskRun(mask, shift, length);
    for (uint32_t v = 0; v < 256; ++v) {
        table[v] = ScaleChannel(v, length) << shift;
    }
}

bool HostIsLittleEndian()
{
    const uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The common layout of 24-bit visuals on PCs: 32-bit pixels 0x00RRGGBB stored least
// significant byte first, which are the frame's blue, green and red bytes with one more byte.
// Four pixels at a time are read as three 32-bit words.
void ConvertToLsb32(const unsigned char* bits, int width, int height, int stride, uint32_t fill,
                    unsigned char* out, int outStride)
{
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = bits + static_cast<long>(height - 1 - y) * stride;
        uint32_t* target = reinterpret_cast<uint32_t*>(out + static_cast<long>(y) * outStride);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            uint32_t w[3];
            std::memcpy(w, source + 3 * x, 12);
            target[x] = (w[0] & 0xffffff) | fill;
            target[x + 1] = (((w[0] >> 24) | (w[1] << 8)) & 0xffffff) | fill;
            target[x + 2] = (((w[1] >> 16) | (w[2] << 16)) & 0xffffff) | fill;
            target[x + 3] = (w[2] >> 8) | fill;
        }
        for (; x < width; ++x) {
            const unsigned char* p = source + 3 * x;
            target[x] = (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) | fill;
        }
    }
}

// 24-bit pixels 0xRRGGBB least significant byte first: the frame's own bytes, row by row.
void ConvertToLsb24(const unsigned char* bits, int width, int height, int stride,
                    unsigned char* out, int outStride)
{
    for (int y = 0; y < height; ++y) {
        std::memcpy(out + static_cast<long>(y) * outStride,
                    bits + static_cast<long>(height - 1 - y) * stride,
                    static_cast<size_t>(width) * 3);
    }
}

void ConvertGeneral(const unsigned char* bits, int width, int height, int stride,
                    const PixelLayout& layout, unsigned char* out, int outStride)
{
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];
    BuildTable(layout.redMask, red);
    BuildTable(layout.greenMask, green);
    BuildTable(layout.blueMask, blue);
    const int bytes = layout.bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = bits + static_cast<long>(height - 1 - y) * stride;
        unsigned char* target = out + static_cast<long>(y) * outStride;
        for (int x = 0; x < width; ++x, source += 3, target += bytes) {
            const uint32_t value =
                red[source[2]] | green[source[1]] | blue[source[0]] | layout.fillBits;
            StorePixel(layout, value, target);
        }
    }
}

} // namespace

bool LayoutSupported(const PixelLayout& layout)
{
    if (layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) {
        return false;
    }
    const uint32_t pixelBits =
        layout.bitsPerPixel == 32 ? 0xffffffffu : (1u << layout.bitsPerPixel) - 1;
    const uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        int shift = 0;
        int length = 0;
        if (!MaskRun(mask, shift, length) || length > 16 || (mask & ~pixelBits) != 0 ||
            (mask & seen) != 0) {
            return false;
        }
        seen |= mask;
    }
    return (layout.fillBits & (seen | ~pixelBits)) == 0;
}

uint32_t FillBitsOfDepth(int depth, const PixelLayout& layout)
{
    const uint32_t depthBits = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
    return depthBits & ~(layout.redMask | layout.greenMask | layout.blueMask);
}

uint32_t PackColour(const PixelLayout& layout, int red, int green, int blue)
{
    uint32_t table[256];
    BuildTable(layout.redMask, table);
    uint32_t value = table[red & 0xff];
    BuildTable(layout.greenMask, table);
    value |= table[green & 0xff];
    BuildTable(layout.blueMask, table);
    return value | table[blue & 0xff] | layout.fillBits;
}

void ConvertFrame(const unsigned char* bits, int width, int height, int stride,
                  const PixelLayout& layout, unsigned char* out, int outStride)
{
    const bool standardMasks =
        layout.redMask == 0xff0000 && layout.greenMask == 0xff00 && layout.blueMask == 0xff;
    if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 32 && HostIsLittleEndian()) {
        ConvertToLsb32(bits, width, height, stride, layout.fillBits, out, outStride);
    } else if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 24 &&
               layout.fillBits == 0) {
        ConvertToLsb24(bits, width, height, stride, out, outStride);
    } else {
        ConvertGeneral(bits, width, height, stride, layout, out, outStride);
    }
}
