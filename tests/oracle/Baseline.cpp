#include "tests/oracle/Baseline.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"

namespace baseline {

namespace {

// The oracle shares no clipping with the code it checks. Every disc walks all of its pixels and
// tests each against the image on its own; spans and rectangles, which the clear of every frame
// runs over the whole image, cut their ranges to the image with the plain interval sum below,
// so that the oracle stays as quick as the first drawing path it is measured as. Coordinates
// are taken in 64 bits so that a span or disc reaching past the int range covers the pixels it
// names instead of wrapping.
bool IsDrawable(const DibImage& image)
{
    return image.BitCount() == 24 && image.Pixels() != nullptr;
}

bool IsInside(const DibImage& image, long long x, long long y)
{
    return x >= 0 && x < image.Width() && y >= 0 && y < image.Height();
}

// Picture row y, counted from the top, is memory row height - 1 - y of the bottom-up store
// (the writable store: the image then clears all of it next time).
unsigned char* PixelAt(DibImage& image, long long x, long long y)
{
    return image.Pixels() + (image.Height() - 1 - y) * image.Stride() + 3 * x;
}

// The sum is taken in 64 bits, so that a colour near INT_MAX saturates instead of overflowing.
inline unsigned char SaturatingAdd(unsigned char byte, int colour)
{
    const long long sum = static_cast<long long>(byte) + colour;
    return sum >= 255 ? 255 : static_cast<unsigned char>(sum);
}

void AddAt(DibImage& image, long long x, long long y, int red, int green, int blue)
{
    if (!IsInside(image, x, y)) {
        return;
    }
    unsigned char* pixel = PixelAt(image, x, y);
    pixel[0] = SaturatingAdd(pixel[0], blue);
    pixel[1] = SaturatingAdd(pixel[1], green);
    pixel[2] = SaturatingAdd(pixel[2], red);
}

// The part of [a, b] (in either order) that lies within [0, size - 1]; false when none does.
bool CutToImage(long long a, long long b, int size, long long& lo, long long& hi)
{
    lo = std::max(std::min(a, b), 0LL);
    hi = std::min(std::max(a, b), static_cast<long long>(size) - 1);
    return lo <= hi;
}

// Columns lo to hi of picture row y, both already on the image. Colours are stored as their
// low 8 bits, unclamped.
void FillRow(DibImage& image, long long lo, long long hi, long long y, int red, int green, int blue)
{
    unsigned char* pixel = PixelAt(image, lo, y);
    for (long long x = lo; x <= hi; ++x, pixel += 3) {
        pixel[0] = static_cast<unsigned char>(blue);
        pixel[1] = static_cast<unsigned char>(green);
        pixel[2] = static_cast<unsigned char>(red);
    }
}

// Which rows of the disc being drawn have had their span: indexed by offset + radius.
std::vector<unsigned char> g_rowDone;

} // namespace

int AddPixel(DibImage& image, int x, int y, int red, int green, int blue)
{
    if (!IsDrawable(image) || !IsInside(image, x, y)) {
        return 0;
    }
    AddAt(image, x, y, red, green, blue);
    return 1;
}

void FillSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue)
{
    if (!IsDrawable(image)) {
        return;
    }
    long long lo = 0;
    long long hi = 0;
    if (y >= 0 && y < image.Height() && CutToImage(x1, x2, image.Width(), lo, hi)) {
        FillRow(image, lo, hi, y, red, green, blue);
    }
}

void AddSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue)
{
    if (!IsDrawable(image)) {
        return;
    }
    long long lo = 0;
    long long hi = 0;
    if (y < 0 || y >= image.Height() || !CutToImage(x1, x2, image.Width(), lo, hi)) {
        return;
    }
    unsigned char* pixel = PixelAt(image, lo, y);
    for (long long x = lo; x <= hi; ++x, pixel += 3) {
        pixel[0] = SaturatingAdd(pixel[0], blue);
        pixel[1] = SaturatingAdd(pixel[1], green);
        pixel[2] = SaturatingAdd(pixel[2], red);
    }
}

void FillRect(DibImage& image, int x1, int y1, int x2, int y2, int red, int green, int blue)
{
    if (!IsDrawable(image)) {
        return;
    }
    long long xlo = 0;
    long long xhi = 0;
    long long ylo = 0;
    long long yhi = 0;
    if (!CutToImage(x1, x2, image.Width(), xlo, xhi) ||
        !CutToImage(y1, y2, image.Height(), ylo, yhi)) {
        return;
    }
    for (long long y = ylo; y <= yhi; ++y) {
        FillRow(image, xlo, xhi, y, red, green, blue);
    }
}

// The integer circle walk over one octant: each step names four rows, cy + dy and cy - dy with
// half-width dx, cy + dx and cy - dx with half-width dy. A row reached again keeps the span of
// its first visit, so no pixel gets the colour twice.
void AddDisc(DibImage& image, int cx, int cy, int radius, int red, int green, int blue)
{
    if (radius <= 0) {
        AddPixel(image, cx, cy, red, green, blue);
        return;
    }
    if (!IsDrawable(image)) {
        return;
    }
    const size_t rows = 2 * static_cast<size_t>(radius) + 1;
    if (g_rowDone.size() < rows) {
        g_rowDone.resize(rows);
    }
    std::fill(g_rowDone.begin(), g_rowDone.begin() + static_cast<ptrdiff_t>(rows), 0);

    int dx = 0;
    int dy = radius;
    int d = 2 * radius - 1;
    int odd = 1;
    int e = 2 * radius - 3;
    for (;;) {
        const int offsets[4] = {dy, -dy, dx, -dx};
        const int halfWidths[4] = {dx, dx, dy, dy};
        for (int i = 0; i < 4; ++i) {
            unsigned char& done = g_rowDone[static_cast<size_t>(offsets[i] + radius)];
            if (done != 0) {
                continue;
            }
            done = 1;
            const long long y = static_cast<long long>(cy) + offsets[i];
            for (long long x = static_cast<long long>(cx) - halfWidths[i];
                 x <= static_cast<long long>(cx) + halfWidths[i]; ++x) {
                AddAt(image, x, y, red, green, blue);
            }
        }
        d -= odd;
        if (d <= 0) {
            d += e;
            e -= 2;
            --dy;
            if (dx >= dy) {
                return;
            }
        }
        odd += 2;
        ++dx;
    }
}

void StepAndDrawStars(DibImage* image)
{
    for (Star& star : StarTable) {
        if (star.active != 1) {
            continue;
        }
        ++star.step;
        if (star.step >= star.lifetime) {
            star.active = 0;
            continue;
        }
        for (int i = star.step; i >= 1; --i) {
            AddDisc(*image, star.pathX[i - 1], star.pathY[i - 1], i / 30,
                    static_cast<int>(star.trailRed), static_cast<int>(star.trailGreen),
                    static_cast<int>(star.trailBlue));
            star.trailRed *= TrailFade;
            star.trailGreen *= TrailFade;
            star.trailBlue *= TrailFade;
        }
        const int red = star.headRed - star.step;
        const int green = star.headGreen - star.step;
        const int blue = star.headBlue - star.step;
        AddDisc(*image, star.pathX[star.step - 1], star.pathY[star.step - 1], 1, red > 0 ? red : 0,
                green > 0 ? green : 0, blue > 0 ? blue : 0);
    }
}

void StepStars()
{
    for (Star& star : StarTable) {
        if (star.active != 1) {
            continue;
        }
        ++star.step;
        if (star.step >= star.lifetime) {
            star.active = 0;
            continue;
        }
        for (int i = star.step; i >= 1; --i) {
            star.trailRed *= TrailFade;
            star.trailGreen *= TrailFade;
            star.trailBlue *= TrailFade;
        }
    }
}

void ComposeFrame()
{
    const int height = g_screenHeight;
    const int width = g_screenWidth;
    baseline::FillRect(g_frameBuffer, 0, 0, width - 1, height - 1, 0, 0, 0);
    if (RandUnit() < 0.1) {
        LaunchBurstPattern(static_cast<int>(RandUnit() * 20));
    }
    baseline::StepAndDrawStars(&g_frameBuffer);
}

} // namespace baseline
