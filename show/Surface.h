#pragma once

#include "show/SurfaceSize.h"

class DibImage;

// The display's frame buffer, created at the surface size when the display starts.
extern DibImage g_frameBuffer;
