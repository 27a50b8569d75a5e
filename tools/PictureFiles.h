#pragma once

#include <cstddef>
#include <cstdio>

#include "show/Display.h"

// Writers for the renderer's three output formats. Each takes the display's frame (bottom-up,
// blue, green, red, as CurrentFrame gives it) and writes it from the top row down; true when
// every byte was handed to the stream, otherwise false with errno saying why.

// Picture row y, counted from the top, of a frame.
inline const unsigned char* FrameRow(const DisplayFrame& frame, int y)
{
    return frame.bits + static_cast<ptrdiff_t>(frame.height - 1 - y) * frame.stride;
}

// Copies count bytes of blue, green, red pixels as red, green, blue.
inline void CopyBgrAsRgb(const unsigned char* bgr, unsigned char* rgb, size_t count)
{
    for (size_t i = 0; i < count; i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
}

// Binary PPM: exactly "P6\n<W> <H>\n255\n", then red, green, blue per pixel, no padding.
bool WritePpm(FILE* stream, const DisplayFrame& frame);

// 8-bit RGB PNG, compressed the same way by every build (PngFile.cpp). The encoder holds the
// whole picture in memory several times over and counts its bytes in int, so a PNG has at
// most MaxPngPixels pixels (8192 x 8192); a lack of memory is a failure with errno ENOMEM.
constexpr int MaxPngPixels = 8192 * 8192;
bool IsPngSizeSupported(int width, int height);
bool WritePng(FILE* stream, const DisplayFrame& frame);

// YUV4MPEG2 with full-resolution chroma (C444), so that every width and height works, and
// BT.601 studio-range colours, which is what players assume for a stream that does not say.
bool WriteY4mHeader(FILE* stream, int width, int height, int fps);
// Bytes of scratch space WriteY4mFrame needs for a frame of this size: the three planes.
size_t Y4mFrameSize(int width, int height);
// One FRAME of the stream; planes is the caller's scratch space of Y4mFrameSize bytes.
bool WriteY4mFrame(FILE* stream, const DisplayFrame& frame, unsigned char* planes);
