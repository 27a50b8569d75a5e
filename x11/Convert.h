#pragma once

#include <cstdint>

// Conversion of the engine's frame (bottom-up rows of blue, green, red bytes) into the rows of
// an X image in the pixel layout of the window's visual.

struct PixelLayout {
    int bitsPerPixel = 32; // 24 or 32
    bool msbFirst = false; // the image's byte order: most significant byte first
    uint32_t redMask = 0xff0000;
    uint32_t greenMask = 0xff00;
    uint32_t blueMask = 0xff;
    // Bits of every pixel that belong to no colour but must be set: the alpha bits of a depth-32
    // visual, which would otherwise make the picture transparent under a compositor.
    uint32_t fillBits = 0;
};

// True when the layout can be converted to: 24 or 32 bits per pixel, and three masks that are
// each one run of 1 to 16 bits, do not overlap and fit in the pixel.
bool LayoutSupported(const PixelLayout& layout);

// The fill bits of a visual of the given depth: the bits below the depth that no mask holds.
uint32_t FillBitsOfDepth(int depth, const PixelLayout& layout);

// The pixel value (in the layout's masks, before byte order) of one colour.
uint32_t PackColour(const PixelLayout& layout, int red, int green, int blue);

// A rectangle of the image; width 0 for none.
struct ImageArea {
    int x;
    int y;
    int width;
    int height;
};

// Changes are tracked in blocks of this many pixels of a row.
constexpr int BlockPixels = 16;
inline int BlocksPerRow(int width)
{
    return (width + BlockPixels - 1) / BlockPixels;
}

// Which parts of a frame may be lit, as the engine describes them: the frame cut into tiles of
// tileWidth pixels by tileHeight rows from its top left corner, columns flags per tile row from
// the top, and every byte outside the tiles flagged nonzero is 0. Without flags, or with tiles
// not made of whole blocks, every pixel may be lit.
struct LitTileMap {
    const unsigned char* flags = nullptr;
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
    int rows = 0;
};

// Brings an image that holds an earlier frame up to this one, writing only the blocks of
// pixels that are lit now or were lit then: most of a firework frame is black. blackBlocks
// holds one flag per block, BlocksPerRow(width) per image row from the top: nonzero when the
// block is black in the image. Start it at all zero for an image of unknown content; the call
// updates it. The frame is read only in the tiles that the map calls lit: a block elsewhere is
// black. Returns the smallest rectangle that holds every pixel written, the one part of the
// image that needs sending again. The image and the flags come out the same with any map that
// is true to the frame.
ImageArea ConvertChanges(const unsigned char* bits, int width, int height, int stride,
                         const PixelLayout& layout, unsigned char* out, int outStride,
                         unsigned char* blackBlocks, const LitTileMap& tiles = LitTileMap{});

// ConvertChanges for a frame drawn at scale: each frame pixel (x, y) becomes the scale x scale
// block of image pixels from (x * scale, y * scale), cut at the image's outWidth x outHeight;
// image pixels beyond the frame's scaled size are never written. blackBlocks holds one flag
// per block of frame pixels, as for ConvertChanges. Returns, in image pixels, the smallest
// rectangle that holds every pixel written.
ImageArea ConvertScaledChanges(const unsigned char* bits, int width, int height, int stride,
                               const PixelLayout& layout, int scale, unsigned char* out,
                               int outStride, int outWidth, int outHeight,
                               unsigned char* blackBlocks, const LitTileMap& tiles = LitTileMap{});

// Marks the blocks under an area of the image (clipped to it) as of unknown content, so that
// the next conversion writes them whatever the frame holds there: for an area that something
// other than the conversion drew on.
void ForgetBlocks(unsigned char* blackBlocks, int width, int height, ImageArea area);

// Stores one pixel value at out in the layout's size and byte order.
inline void StorePixel(const PixelLayout& layout, uint32_t value, unsigned char* out)
{
    const int bytes = layout.bitsPerPixel / 8;
    for (int i = 0; i < bytes; ++i) {
        const int shift = layout.msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
        out[i] = static_cast<unsigned char>(value >> shift);
    }
}
