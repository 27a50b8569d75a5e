#pragma once

#include "x11/Convert.h"

// The --fps overlay: one line of small white text on a black box in the bottom left corner,
// drawn into the converted X image so that the engine's frame itself stays untouched.
// Letters without a glyph are drawn as blanks. Everything outside the image is clipped.
// Returns the part of the image drawn on.
ImageArea DrawOverlay(const char* text, int scale, const PixelLayout& layout, unsigned char* out,
                      int outStride, int width, int height);
