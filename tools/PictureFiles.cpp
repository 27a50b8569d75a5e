#include "tools/PictureFiles.h"

bool WritePpm(FILE* stream, const DisplayFrame& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    if (std::fprintf(stream, "P6\n%d %d\n255\n", width, height) < 0) {
        return false;
    }
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* bgr = FrameRow(frame, y);
        for (size_t i = 0; i < row.size(); i += 3) {
            row[i] = bgr[i + 2];
            row[i + 1] = bgr[i + 1];
            row[i + 2] = bgr[i];
        }
        if (std::fwrite(row.data(), 1, row.size(), stream) != row.size()) {
            return false;
        }
    }
    return true;
}

bool WriteY4mHeader(FILE* stream, int width, int height, int fps)
{
    return std::fprintf(stream, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n", width,
                        height, fps) > 0;
}

bool WriteY4mFrame(FILE* stream, const DisplayFrame& frame, std::vector<unsigned char>& planes)
{
    const int width = frame.width;
    const int height = frame.height;
    const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    planes.resize(planeSize * 3);
    unsigned char* yPlane = planes.data();
    unsigned char* uPlane = yPlane + planeSize;
    unsigned char* vPlane = uPlane + planeSize;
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
            uPlane[i] = static_cast<unsigned char>((-38 * r - 74 * g + 112 * b + 128 + 32768) >> 8);
            vPlane[i] = static_cast<unsigned char>((112 * r - 94 * g - 18 * b + 128 + 32768) >> 8);
        }
    }
    return std::fputs("FRAME\n", stream) >= 0 &&
           std::fwrite(planes.data(), 1, planes.size(), stream) == planes.size();
}
