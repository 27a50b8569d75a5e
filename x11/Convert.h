#pragma once

#include "front/ChangedTiles.h"
#include "x11/Pixels.h"

// Bringing an X image that holds an earlier frame up to the engine's newest one, writing only
// the blocks of pixels that are lit now or were lit then: most of a firework frame is black.

// A rectangle of the image or the frame; width 0 for none.
using ImageArea = PixelArea;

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

// True when the map can steer a conversion of a width x height frame: it has flags, its tiles
// are made of whole blocks, and it has a flag for every tile of the frame.
bool MapCoversFrame(const LitTileMap& tiles, int width, int height);

// The engine's frame: bottom-up rows of blue, green, red bytes, stride bytes apart.
struct FrameView {
    const unsigned char* bits;
    int width;
    int height;
    int stride;
    LitTileMap tiles;
};

// The image, drawn at scale: frame pixel (x, y) becomes the scale x scale block of image pixels
// from (x * scale, y * scale), cut at the image's width x height; image pixels beyond the
// frame's scaled size are never written.
struct ImageView {
    unsigned char* pixels;
    int stride;
    int width;
    int height;
    int scale;
};

// Brings the image up to the frame in `part` (a rectangle of the frame, in frame pixels, taken
// out to whole blocks): a block that is black now and was black before is only read, one that
// is lit is converted, one that went dark is cleared. blackBlocks holds one flag per block of
// frame pixels, BlocksPerRow(frame.width) per frame row from the top: nonzero when the block is
// black in the image. Start it at all zero for an image of unknown content; the call updates
// it. The frame is read only in the tiles that its map calls lit: a block elsewhere is black.
// Returns, in image pixels, the smallest rectangle of whole blocks that holds every pixel
// written, the one part of the image that needs sending again. The image and the flags come
// out the same with any map that is true to the frame, and the same whether the frame is
// converted whole or part by part.
ImageArea ConvertChanges(const Converter& converter, const FrameView& frame, const ImageView& image,
                         unsigned char* blackBlocks, ImageArea part);

// ConvertChanges over the whole frame.
ImageArea ConvertChanges(const Converter& converter, const FrameView& frame, const ImageView& image,
                         unsigned char* blackBlocks);

// Marks the blocks under an area of the frame (clipped to it) as of unknown content, so that
// the next conversion writes them whatever the frame holds there: for an area that something
// other than the conversion drew on.
void ForgetBlocks(unsigned char* blackBlocks, int width, int height, ImageArea area);
