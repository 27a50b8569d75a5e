#pragma once

// The largest side of a drawing surface, in pixels, for every front end: the engine holds the
// surface size in 16 signed bits (g_screenWidth, g_screenHeight), so no side may pass 32767.
constexpr int MaxSurfaceSide = 32767;
