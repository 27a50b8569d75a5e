#pragma once

#include <cstdint>

// What the saver window's creation does to the display: seed the random source, create the
// frame buffer at g_screenWidth x g_screenHeight, 24 bits, and free every star slot.
void StartDisplay(uint32_t seed);

// The portable steps of one tick: clear g_frameBuffer, maybe launch a burst, step and draw
// every star. Presenting the buffer is left to the caller.
void ComposeFrame();
