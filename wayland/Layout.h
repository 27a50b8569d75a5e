#pragma once

#include "front/ChangedTiles.h"

// Where each output's surface sits in the one show that covers them all, as a pure function
// of what the compositor told: the outputs' places in its layout, their surfaces' sizes and
// their scales. The show is one frame of the engine around every output; each surface shows
// its own part of it, each frame pixel as a block of the surface's buffer pixels.

namespace wayland {

// What the compositor told of one output and its surface.
struct OutputPlace {
    int x = 0; // the output's top left corner in the compositor's layout
    int y = 0;
    int width = 0; // the surface's size from its configure, in surface coordinates
    int height = 0;
    int scale = 1; // the output's scale: buffer pixels per surface coordinate
};

// How one surface shows the frame.
struct SurfacePart {
    int bufferWidth = 0; // the buffer, in its own pixels: the surface's size times its scale
    int bufferHeight = 0;
    int block = 1;   // buffer pixels per frame pixel, on each axis
    PixelArea frame; // the frame pixels it shows, from its buffer's top left corner
};

// The block of an output: the given pixel scale (1 to 8), or with AutoScale (0) the one that
// front/PixelScale picks for the output's scale, read as 96 dots per inch a step.
int BlockOfOutput(int scale, int pixelScale);

// The parts of count outputs in one frame, and the frame's size: every output's buffer pixels
// cut into blocks, placed at its layout corner times its scale over its block (so that with
// each output's own scale the frame is the layout itself), the frame the smallest rectangle
// around them all, moved to start at 0, 0. False, with nothing written, when a side of the
// frame or of a buffer would pass MaxSurfaceSide or a surface has no size.
bool PlaceOutputs(const OutputPlace* outputs, int count, int pixelScale, SurfacePart* parts,
                  int& frameWidth, int& frameHeight);

} // namespace wayland
