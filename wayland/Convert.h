#pragma once

#include <cstdint>

#include "front/ChangedTiles.h"

// The engine's frame into a surface's shared-memory buffer: wl_shm's XRGB8888 (0x00RRGGBB,
// stored least significant byte first), top row first, each frame pixel a block x block square.

namespace wayland {

// The engine's frame: bottom-up rows of blue, green, red bytes, stride bytes apart.
struct FrameBits {
    const unsigned char* bits;
    int width;
    int height;
    int stride;
};

// A buffer of width x height pixels, stride pixels from one row to the next, that shows the
// frame pixels of `part` (frame coordinates, from the buffer's top left corner), each as a
// block x block square; the squares of the right and bottom edges are cut at the buffer's edge.
struct BufferView {
    uint32_t* pixels;
    int width;
    int height;
    int stride;
    int block;
    PixelArea part;
};

// Writes the frame pixels of `area` (frame coordinates) that the buffer shows into it, and
// returns the buffer pixels written, as a rectangle of the buffer: empty (width 0) when the
// area and the buffer's part do not meet.
PixelArea ConvertArea(const FrameBits& frame, const BufferView& buffer, PixelArea area);

// The buffer pixels that ConvertArea would write for the area, without writing them.
PixelArea BufferArea(const FrameBits& frame, const BufferView& buffer, PixelArea area);

} // namespace wayland
