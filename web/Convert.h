#pragma once

#include "front/ShownFrame.h"

// The engine's frame (bottom-up rows of blue, green, red bytes) into the top-down rows of red,
// green, blue, alpha bytes that a canvas takes, tile by tile: only the tiles lit now, or lit in
// the picture already converted, are touched. Most of a firework frame is black.

struct RgbaPicture {
    unsigned char* pixels; // width * height * 4 bytes, top-down, alpha 255
    int width;
    int height;
    ShownFrame shown; // what pixels holds, of a grid of tileColumns x tileRows
    int tileWidth;
    int tileHeight;
    int tileColumns;
    int tileRows;
};

// Sets every pixel to opaque black, and the picture's record to match.
void ClearPicture(RgbaPicture& picture);

// Brings the picture up to the frame: the frame's tiles that litTiles marks (all of them when it
// is null) are converted, and the tiles lit in the picture but not in the frame go black. The
// frame must have the picture's size and tiles. Returns the number of tile rows changed.
int ConvertLitTiles(const unsigned char* bits, int stride, const unsigned char* litTiles,
                    RgbaPicture& picture);

// The pixel columns that ConvertLitTiles would change now with litTiles, per tile row:
// columns[2 * row] the first and columns[2 * row + 1] one past the last, both 0 for a row it
// leaves alone. For a caller that puts only the changed parts of the picture itself, asked
// before the conversion; the conversion does not need it. columns holds 2 * tileRows ints.
void ChangedColumns(const unsigned char* litTiles, const RgbaPicture& picture, int* columns);
