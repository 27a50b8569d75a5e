#pragma once

#include <cstdint>

#include "show/SurfaceSize.h" // g_screenWidth, g_screenHeight: the surface's size

// The whole portable face of the firework display, the one engine header a front end includes.
// A front end owns the platform: it starts the display at its surface's size, calls one of the
// two tick functions once per tick (5 ms of the show; how many a second is the front end's),
// presents the frame when it composed one, and stops the display when its surface goes away.
// Everything here runs on one thread.

// What the saver window's creation does to the display: set the surface size, seed the random
// source, create the frame buffer at that size with 24 bits per pixel and free every star slot.
// Returns 1 when the frame buffer was created, 0 when it could not be (a size of 0 or less, or
// not enough memory); the display then still runs, and draws nothing.
int StartDisplay(int width, int height, uint32_t seed);

// One tick: clear the frame buffer, maybe launch a burst, step and draw every star.
void ComposeFrame();

// One tick that leaves the display in exactly the state ComposeFrame would (the same random
// draws, launches, steps, faded trail colours and freed stars) but draws nothing, for a front
// end that presents fewer frames than it ticks. The next ComposeFrame gives the very bytes it
// would have given had every tick been composed.
void AdvanceFrame();

// Releases the frame buffer. The star table and the random source keep their state until the
// next StartDisplay.
void StopDisplay();

// The frame buffer's bytes for presenting, as the last ComposeFrame left them: a bottom-up
// 24-bit bitmap (memory row 0 is the bottom picture row, pixels blue, green, red, each row
// padded to a multiple of 4 bytes: stride bytes from one row to the next). Null bits, and a
// size of 0, when no frame buffer exists.
//
// The picture is cut into tiles of tileWidth pixels by tileHeight picture rows, from its top
// left corner (the tiles of the right and bottom edges may be cut short), and litTiles holds
// one flag per tile: tileColumns flags per tile row, the tile row of the top picture rows
// first. The promise: every byte of bits outside the pixels of the tiles whose flag is nonzero
// is 0, the rows' padding included, so a front end need not read the others. A null litTiles
// (with no frame buffer, or when the frame may be lit anywhere) means every tile counts as lit.
struct DisplayFrame {
    const unsigned char* bits;
    int width;
    int height;
    int stride;
    const unsigned char* litTiles;
    int tileWidth;
    int tileHeight;
    int tileColumns;
    int tileRows;
};
DisplayFrame CurrentFrame();
