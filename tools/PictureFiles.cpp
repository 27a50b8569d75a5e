/*
 * Turns display frames into PPM pictures or Y4M video, fetching rows through FrameRow so that the
 * bottom-up buffer comes out top row first. One WritePpm call makes a whole picture; a video needs
 * WriteY4mHeader once, then WriteY4mFrame per frame at the header's size. A failed write returns
 * false and leaves a partial stream behind.
 */
#include "tools/PictureFiles.h"

bool WritePpm(FILE* stream, const DisplayFrame& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    if (std::fprintf(stream, "P6\n%d %d\n255\n", width, height) < 0) {
        return false;
    }
    // Each row goes out in pieces through a fixed buffer: nothing to allocate, nothing to fail.
    unsigned char rgb[3 * 1024];
    const size_t rowSize = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const unsigned char* bgr = FrameRow(frame, y);
        // The buffer holds 1024 whole pixels, so no piece splits one: a 1920-pixel row of 5760
        // bytes goes out as 3072, then 2688.
        for (size_t start = 0; start < rowSize; start += sizeof rgb) {
            const size_t size = rowSize - start < sizeof rgb ? rowSize - start : sizeof rgb;
            CopyBgrAsRgb(bgr + start, rgb, size);
            if (std::fwrite(rgb, 1, size, stream) != size) {
                return false;
            }
        }
    }
    return true;
}

bool WriteY4mHeader(FILE* stream, int width, int height, int fps)
{
    return std::fprintf(stream, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n", width,
                        height, fps) > 0;
}

size_t Y4mFrameSize(int width, int height)
{
    // Widened before multiplying, as the product can pass INT_MAX: 30000 x 30000 x 3 is 2.7
    // billion.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

bool WriteY4mFrame(FILE* stream, const DisplayFrame& frame, unsigned char* planes)
{
    const int width = frame.width;
    const int height = frame.height;
    const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    unsigned char* yPlane = planes;
    unsigned char* uPlane = yPlane + planeSize;
    unsigned char* vPlane = uPlane + planeSize;
    // Runs on across rows: the planes are packed, whatever the frame's stride.
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* bgr = FrameRow(frame, y);
        for (int x = 0; x < width; ++x, ++i, bgr += 3) {
            const int b = bgr[0];
            const int g = bgr[1];
            const int r = bgr[2];
            // The usual 8-bit integer BT.601 weights. The chroma sums can be negative; adding
            // 128 << 8 before the shift keeps them positive, so the shift is a plain division.
            yPlane[i] = static_cast<unsigned char>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            // Pure blue gives (28560 + 128 + 32768) >> 8 = 240, pure yellow 16.
            uPlane[i] = static_cast<unsigned char>((-38 * r - 74 * g + 112 * b + 128 + 32768) >> 8);
            vPlane[i] = static_cast<unsigned char>((112 * r - 94 * g - 18 * b + 128 + 32768) >> 8);
        }
    }
    // The planes lie back to back, so one write sends Y, U and V in order.
    return std::fputs("FRAME\n", stream) >= 0 &&
           std::fwrite(planes, 1, planeSize * 3, stream) == planeSize * 3;
}
