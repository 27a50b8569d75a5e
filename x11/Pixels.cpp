/*
 * Converts spans of blue, green, red bytes into the pixels of an X image. A layout has to pass
 * LayoutSupported first, because the later steps take its masks to be sound. PrepareConverter then
 * fills a table per channel and picks a kind, and ConvertSpan follows that kind for each span: a
 * loop over 32-bit words, a plain copy, or table lookups stored byte by byte. The fill bits have
 * to reach the pixel on each of these paths, so the copy is chosen only when there are none.
 */
#include "x11/Pixels.h"

#include <cstring>

namespace {

// Position and length of a mask's one run of set bits; false when it has none, or more than one.
bool MaskRun(uint32_t mask, int& shift, int& length)
{
    // Without this test the first loop below would never end on an empty mask.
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
    // Bits still left belong to a second run. 0xf800 gives shift 11 and length 5, while 0xf0f
    // leaves 0xf0 and fails.
    return mask == 0;
}

// An 8-bit channel value scaled to a run of length bits: cut to its top bits when the run is
// shorter, its top bits repeated below it when longer, so that 255 is always the run's maximum.
uint32_t ScaleChannel(uint32_t value, int length)
{
    // For a run of 5 bits, 200 becomes 200 >> 3 = 25.
    if (length <= 8) {
        return value >> (8 - length);
    }
    uint32_t scaled = 0;
    int filled = 0;
    while (filled < length) {
        // A run of 10 bits takes all 8 bits, then the top 2 again: 0x80 becomes 0x202 and 255
        // becomes 1023.
        const int take = length - filled < 8 ? length - filled : 8;
        scaled = (scaled << take) | (value >> (8 - take));
        filled += take;
    }
    return scaled;
}

// Needs a mask that is one unbroken run. With mask 0x7e0, the value 255 scales to 63 and moves up
// 5 bits to fill the mask.
uint32_t ChannelBits(uint32_t mask, uint32_t value)
{
    int shift = 0;
    int length = 0;
    MaskRun(mask, shift, length);
    return ScaleChannel(value, length) << shift;
}

bool HostIsLittleEndian()
{
    // The byte holding the 1 comes first in memory only on a little-endian host.
    const uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

bool LayoutSupported(const PixelLayout& layout)
{
    if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) {
        return false;
    }
    // 32 is handled apart because shifting a 32-bit value by 32 is undefined.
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
    // A fill bit inside a mask would tint every colour, and one beyond the pixel's size would be
    // lost when stored.
    return (layout.fillBits & (seen | ~pixelBits)) == 0;
}

uint32_t FillBitsOfDepth(int depth, const PixelLayout& layout)
{
    // With the usual 8-bit masks in the low 24 bits, depth 32 gives 0xff000000 and depth 24 gives
    // 0.
    const uint32_t depthBits = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
    return depthBits & ~(layout.redMask | layout.greenMask | layout.blueMask);
}

uint32_t PackColour(const PixelLayout& layout, int red, int green, int blue)
{
    // Only the low 8 bits count, so 256 wraps to 0 and is not held at 255.
    return ChannelBits(layout.redMask, static_cast<uint32_t>(red & 0xff)) |
           ChannelBits(layout.greenMask, static_cast<uint32_t>(green & 0xff)) |
           ChannelBits(layout.blueMask, static_cast<uint32_t>(blue & 0xff)) | layout.fillBits;
}

void PrepareConverter(const PixelLayout& layout, Converter& converter)
{
    converter.layout = layout;
    converter.bytes = layout.bitsPerPixel / 8;
    for (uint32_t v = 0; v < 256; ++v) {
        converter.red[v] = ChannelBits(layout.redMask, v);
        converter.green[v] = ChannelBits(layout.greenMask, v);
        // Carrying the fill bits in one table lets PixelValue add them without a further step.
        converter.blue[v] = ChannelBits(layout.blueMask, v) | layout.fillBits;
    }
    const bool standardMasks =
        layout.redMask == 0xff0000 && layout.greenMask == 0xff00 && layout.blueMask == 0xff;
    converter.kind = General;
    // This kind writes whole words in the host's byte order, which matches the image only when
    // both put the least significant byte first. The 24-bit copy below moves single bytes and
    // needs no such test.
    if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 32 && HostIsLittleEndian()) {
        converter.kind = Lsb32;
#if defined(__x86_64__) || defined(__i386__)
        if (__builtin_cpu_supports("ssse3")) {
            converter.kind = Lsb32Ssse3;
        }
#endif
    } else if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 24 &&
               layout.fillBits == 0) {
        converter.kind = Lsb24;
    }
}

// The plain version reads four pixels at a time as three 32-bit words.
void ConvertSpanToLsb32(const unsigned char* source, int count, uint32_t fill, uint32_t* target)
{
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        // With the words read least significant byte first, w[0] holds pixel 0 and the blue of
        // pixel 1, whose green and red are the low bytes of w[1]. The copy through memcpy lets
        // source start at any address.
        uint32_t w[3];
        std::memcpy(w, source + 3 * x, 12);
        target[x] = (w[0] & 0xffffff) | fill;
        target[x + 1] = (((w[0] >> 24) | (w[1] << 8)) & 0xffffff) | fill;
        target[x + 2] = (((w[1] >> 16) | (w[2] << 16)) & 0xffffff) | fill;
        target[x + 3] = (w[2] >> 8) | fill;
    }
    // The last one to three pixels go byte by byte, so nothing past the end of source is read.
    for (; x < count; ++x) {
        const unsigned char* p = source + 3 * x;
        target[x] = (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) | fill;
    }
}

void ConvertSpan(const Converter& converter, const unsigned char* source, int count,
                 unsigned char* target)
{
    switch (converter.kind) {
    case Lsb32:
    case Lsb32Ssse3:
        // The target is written as 32-bit words, so it must be aligned for them.
        ConvertSpanToLsb32(source, count, converter.layout.fillBits,
                           reinterpret_cast<uint32_t*>(target));
        break;
    case Lsb24:
        // 24-bit pixels 0xRRGGBB least significant byte first: the frame's own bytes.
        std::memcpy(target, source, static_cast<size_t>(count) * 3);
        break;
    case General:
        for (int x = 0; x < count; ++x, source += 3, target += converter.bytes) {
            StorePixel(converter.layout, PixelValue(converter, source), target);
        }
        break;
    }
}

void FillBlack(const Converter& converter, int count, unsigned char* target)
{
    const uint32_t black = converter.layout.fillBits;
    if (black == 0) {
        // Setting bytes works only for zero; other fill bits need each pixel stored in the
        // layout's byte order.
        std::memset(target, 0, static_cast<size_t>(count) * static_cast<size_t>(converter.bytes));
        return;
    }
    for (int x = 0; x < count; ++x) {
        StorePixel(converter.layout, black, target + converter.bytes * x);
    }
}
