#pragma once

#include <cstdint>

// The pixel layouts of X images, and the conversion of spans of the engine's pixels (blue,
// green, red bytes) into them.

struct PixelLayout {
    int bitsPerPixel = 32; // 16, 24 or 32
    bool msbFirst = false; // the image's byte order: most significant byte first
    uint32_t redMask = 0xff0000;
    uint32_t greenMask = 0xff00;
    uint32_t blueMask = 0xff;
    // Bits of every pixel that belong to no colour but must be set: the alpha bits of a depth-32
    // visual, which would otherwise make the picture transparent under a compositor.
    uint32_t fillBits = 0;
};

// True when the layout can be converted to: 16, 24 or 32 bits per pixel, and three masks that
// are each one run of 1 to 16 bits, do not overlap and fit in the pixel.
bool LayoutSupported(const PixelLayout& layout);

// The fill bits of a visual of the given depth: the bits below the depth that no mask holds.
uint32_t FillBitsOfDepth(int depth, const PixelLayout& layout);

// The pixel value (in the layout's masks, before byte order) of one colour. An 8-bit channel
// goes into a shorter mask as its top bits (RGB565 keeps 5, 6 and 5), into a longer one with its
// top bits repeated below it, so that 255 is always the mask's maximum.
uint32_t PackColour(const PixelLayout& layout, int red, int green, int blue);

// Stores one pixel value at out in the layout's size and byte order.
inline void StorePixel(const PixelLayout& layout, uint32_t value, unsigned char* out)
{
    const int bytes = layout.bitsPerPixel / 8;
    for (int i = 0; i < bytes; ++i) {
        const int shift = layout.msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
        out[i] = static_cast<unsigned char>(value >> shift);
    }
}

// How a layout is converted to: the common 32-bit layout of PCs (0x00RRGGBB or 0xAARRGGBB
// least significant byte first, with SSSE3 where the processor has it), the 24-bit layout that
// is the frame's own bytes, and every other through per-channel tables.
enum ConverterKind { Lsb32, Lsb32Ssse3, Lsb24, General };

// A layout prepared for converting, once per layout (the tables cost 3 KB to build): the
// display keeps one beside its image.
struct Converter {
    ConverterKind kind = General;
    PixelLayout layout;
    int bytes = 4; // per pixel
    // Each channel's 256 values as pixel bits (PackColour's), the fill bits in blue's.
    uint32_t red[256] = {};
    uint32_t green[256] = {};
    uint32_t blue[256] = {};
};

// Prepares a converter for a layout that LayoutSupported accepts.
void PrepareConverter(const PixelLayout& layout, Converter& converter);

// The pixel value of one frame pixel (its blue, green, red bytes), fill bits included.
inline uint32_t PixelValue(const Converter& converter, const unsigned char* pixel)
{
    return converter.red[pixel[2]] | converter.green[pixel[1]] | converter.blue[pixel[0]];
}

// Converts count frame pixels into count image pixels.
void ConvertSpan(const Converter& converter, const unsigned char* source, int count,
                 unsigned char* target);

// Writes count black image pixels (the fill bits alone).
void FillBlack(const Converter& converter, int count, unsigned char* target);

// The common 32-bit layout's conversion: the frame's blue, green and red bytes with the fill
// bits as the fourth byte.
void ConvertSpanToLsb32(const unsigned char* source, int count, uint32_t fill, uint32_t* target);
