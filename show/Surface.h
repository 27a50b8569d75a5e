#pragma once

#include <cstdint>

class DibImage;

// Size of the drawing surface in pixels, equal to the saver window's size. The shell sets it
// before the window is created; the tools set it themselves.
extern int16_t g_screenWidth;
extern int16_t g_screenHeight;

// The display's frame buffer, created at the surface size when the display starts.
extern DibImage g_frameBuffer;
