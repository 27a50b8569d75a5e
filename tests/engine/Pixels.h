#pragma once

#include <string>

#include "image/DibImage.h"

// One pixel of a 24-bit image, read back as red, green, blue.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb& o) const
    {
        return red == o.red && green == o.green && blue == o.blue;
    }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline Rgb PixelAt(const DibImage& image, int x, int y)
{
    const unsigned char* p = image.RowPointer(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// The picture as rows of characters: '.' for black, '#' for anything lit.
inline std::string LitMap(const DibImage& image)
{
    std::string map;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            map += PixelAt(image, x, y) == Rgb{0, 0, 0} ? '.' : '#';
        }
        map += '\n';
    }
    return map;
}
