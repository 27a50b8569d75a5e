#include "tests/oracle/Baseline.h"

#include <cstdint>

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"

namespace baseline {

namespace {

// Surface heights are 16-bit, so one fixed table covers every image the display can create.
constexpr int MaxRows = 65536;
int32_t g_rowCovered[MaxRows];

inline unsigned char SaturatingAdd(unsigned char byte, int colour)
{
    const int sum = byte + colour;
    return sum >= 255 ? 255 : static_cast<unsigned char>(sum);
}

bool ClipSpan(const DibImage& image, int& x1, int& x2, int y)
{
    if (image.BitCount() != 24 || image.Pixels() == nullptr || y < 0 || y >= image.Height()) {
        return false;
    }
    int lo = x1 < x2 ? x1 : x2;
    int hi = x1 < x2 ? x2 : x1;
    if (lo >= image.Width() || hi < 0) {
        return false;
    }
    x1 = lo < 0 ? 0 : lo;
    x2 = hi >= image.Width() ? image.Width() - 1 : hi;
    return true;
}

} // namespace

int AddPixel(DibImage& image, int x, int y, int red, int green, int blue)
{
    if (image.BitCount() != 24 || image.Pixels() == nullptr || y < 0 || y > image.Height() - 1 ||
        x < 0 || x > image.Width() - 1) {
        return 0;
    }
    unsigned char* pixel = image.RowPointer(y) + 3 * x;
    pixel[0] = SaturatingAdd(pixel[0], blue);
    pixel[1] = SaturatingAdd(pixel[1], green);
    pixel[2] = SaturatingAdd(pixel[2], red);
    return 1;
}

void FillSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue)
{
    if (!ClipSpan(image, x1, x2, y)) {
        return;
    }
    const auto b = static_cast<unsigned char>(blue);
    const auto g = static_cast<unsigned char>(green);
    const auto r = static_cast<unsigned char>(red);
    unsigned char* pixel = image.RowPointer(y) + 3 * x1;
    for (int x = x1; x <= x2; ++x, pixel += 3) {
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
    }
}

void AddSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue)
{
    if (!ClipSpan(image, x1, x2, y)) {
        return;
    }
    unsigned char* pixel = image.RowPointer(y) + 3 * x1;
    for (int x = x1; x <= x2; ++x, pixel += 3) {
        pixel[0] = SaturatingAdd(pixel[0], blue);
        pixel[1] = SaturatingAdd(pixel[1], green);
        pixel[2] = SaturatingAdd(pixel[2], red);
    }
}

void FillRect(DibImage& image, int x1, int y1, int x2, int y2, int red, int green, int blue)
{
    int top = y1 < y2 ? y1 : y2;
    if (top >= image.Height()) {
        return;
    }
    int bottom = y1 < y2 ? y2 : y1;
    if (bottom < 0) {
        return;
    }
    if (top < 0) {
        top = 0;
    }
    if (bottom >= image.Height()) {
        bottom = image.Height() - 1;
    }
    for (int y = top; y <= bottom; ++y) {
        FillSpan(image, x1, x2, y, red, green, blue);
    }
}

void AddDisc(DibImage& image, int cx, int cy, int radius, int red, int green, int blue)
{
    if (radius <= 0) {
        AddPixel(image, cx, cy, red, green, blue);
        return;
    }
    const int height = image.Height();
    if (cx - radius >= image.Width() || cx + radius < 0 || cy + radius < 0 ||
        cy - radius >= height) {
        return;
    }
    const int firstRow = cy - radius > 0 ? cy - radius : 0;
    const int lastRow = cy + radius < height - 1 ? cy + radius : height - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        g_rowCovered[row] = 0;
    }

    int dx = 0;
    int dy = radius;
    int d = 2 * radius - 1;
    int odd = 1;
    int e = 2 * radius - 3;
    for (;;) {
        const int rows[4] = {cy + dy, cy - dy, cy + dx, cy - dx};
        const int halfWidths[4] = {dx, dx, dy, dy};
        for (int i = 0; i < 4; ++i) {
            const int row = rows[i];
            if (row >= 0 && row <= height - 1 && row < MaxRows && g_rowCovered[row] == 0) {
                AddSpan(image, cx - halfWidths[i], cx + halfWidths[i], row, red, green, blue);
                g_rowCovered[row] = 1;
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
