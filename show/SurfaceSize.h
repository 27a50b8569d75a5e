#pragma once

#include <cstdint>

// Size of the drawing surface in pixels, equal to the saver window's size. The Windows shell
// sets it just before it creates the window; StartDisplay sets it for every front end. Part of
// the display's face (show/Display.h), and read by the engine's units that place stars on the
// surface (show/Surface.h).
extern int16_t g_screenWidth;
extern int16_t g_screenHeight;
