#pragma once

#include <cstdio>
#include <vector>

class DibImage;

// Writers for the renderer's three output formats. Each takes a created 24-bit image and
// writes it from the top row down; true when every byte was handed to the stream.

// Binary PPM: exactly "P6\n<W> <H>\n255\n", then red, green, blue per pixel, no padding.
bool WritePpm(FILE* stream, const DibImage& image);

// 8-bit RGB PNG. Whether it is compressed depends on the build: see PngLibpng.cpp and
// PngStored.cpp, only one of which is built.
bool WritePng(FILE* stream, const DibImage& image);

// YUV4MPEG2 with full-resolution chroma (C444), so that every width and height works, and
// BT.601 studio-range colours, which is what players assume for a stream that does not say.
bool WriteY4mHeader(FILE* stream, int width, int height, int fps);
// One FRAME of the stream; planes is scratch space kept by the caller between frames.
bool WriteY4mFrame(FILE* stream, const DibImage& image, std::vector<unsigned char>& planes);
