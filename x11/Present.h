#pragma once

#include <cstdint>

#include "x11/State.h"

// Presenting the engine's frames on the window: each frame is converted into the state's image
// where it changed, and the rectangles written are sent as puts of the image (SharedImage).

// A new image at the size, in the pixel layout of the window's visual and black, as the frame
// of no tick is (--frames 0 shows it).
bool StartImage(State& state, int width, int height);

// Makes what presenting keeps of the engine's frame just started (CurrentFrame): which blocks
// of the image are black, and what the image shows of the frame's tiles. False, with one line
// said, when the memory cannot be had.
bool StartFrameRecords(State& state);

// Converts the engine's last frame into the image (with the overlay on top when asked) and
// sends what changed to the window, or only puts the whole image again when frameIsNew is
// false.
void Present(State& state, bool frameIsNew, int64_t now);

// Frees the image and the records. With tellServer false no request is sent.
void StopPresenting(State& state, bool tellServer);
