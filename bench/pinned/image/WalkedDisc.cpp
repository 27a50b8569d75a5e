// The discs above the shape table's radii: the circle walk itself for the middle radii, and
// its closed form, row by row of the image, for radii the walk would take too long over.

#include "image/CircleWalk.h"
#include "image/DibImage.h"

// The walk itself, for a disc whose bounding box meets the image: the coverage table lets only
// a row's first visit add its span, so no pixel gets the colour twice.
void DibImage::AddWalkedDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    // The box meets the image and the radius is small, so none of these sums can overflow.
    const int firstRow = cy - radius > 0 ? cy - radius : 0;
    const int lastRow = cy + radius < Height() - 1 ? cy + radius : Height() - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        m_rowCovered[row] = 0;
    }

    WalkDisc(radius, [&](int offset, int halfWidth) {
        const int row = cy + offset;
        if (row >= 0 && row <= Height() - 1 && m_rowCovered[row] == 0) {
            AddSpan(cx - halfWidth, cx + halfWidth, row, red, green, blue);
            m_rowCovered[row] = 1;
        }
    });
}

namespace {

// The circle walk of a radius r in closed form, in 64 bits for every int radius. After steps 0
// to s the walk's d is 2r - 1 - (s + 1)^2 + j (2r - 2 - j), j the number of times dy has
// dropped so far; dy drops at a step exactly when d falls to 0 or below, and at most once per
// step in the octant walked, so j after step s is the smallest j that keeps d above 0.
struct DiscWalk {
    long long r;
    long long lastStep; // the step after which the walk stops
};

long long DropsAfter(long long r, long long step)
{
    if (step < 0) {
        return 0;
    }
    const long long reach = 2 * r - 1 - (step + 1) * (step + 1);
    long long lo = 0; // d grows with j over 0 .. r - 1, where it is r^2 - (step + 1)^2
    long long hi = r - 1;
    while (lo < hi) {
        const long long j = lo + (hi - lo) / 2;
        if (reach + j * (2 * r - 2 - j) > 0) {
            hi = j;
        } else {
            lo = j + 1;
        }
    }
    return lo;
}

DiscWalk StartDiscWalk(long long r)
{
    // The walk stops at the first step that drops dy to dx or below.
    long long lo = 0;
    long long hi = r;
    while (lo < hi) {
        const long long step = lo + (hi - lo) / 2;
        if (step + DropsAfter(r, step) >= r) {
            hi = step;
        } else {
            lo = step + 1;
        }
    }
    while (DropsAfter(r, lo) == DropsAfter(r, lo - 1)) {
        ++lo;
    }
    return DiscWalk{r, lo};
}

// The half-width that rows cy + k and cy - k (k >= 0) take from their first visit, or -1 when
// the walk never visits them. A row is first visited either as an outer row, at the first step
// whose dy is k (half-width: that step's dx), or as an inner row at step k (half-width: dy).
long long HalfWidthAt(const DiscWalk& walk, long long k)
{
    long long lo = 0;
    long long hi = walk.lastStep + 1;
    while (lo < hi) {
        const long long step = lo + (hi - lo) / 2;
        if (walk.r - DropsAfter(walk.r, step - 1) <= k) {
            hi = step;
        } else {
            lo = step + 1;
        }
    }
    if (lo <= walk.lastStep && lo <= k) {
        return lo;
    }
    if (k <= walk.lastStep) {
        return walk.r - DropsAfter(walk.r, k - 1);
    }
    return -1;
}

} // namespace

// The same disc as the walk gives, row by row over the rows of the image only: the time goes
// with the image's height, whatever the radius.
void DibImage::AddLargeDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    const DiscWalk walk = StartDiscWalk(radius);
    const long long top = static_cast<long long>(cy) - radius;
    const long long bottom = static_cast<long long>(cy) + radius;
    const int firstRow = top > 0 ? static_cast<int>(top) : 0;
    const int lastRow = bottom < m_height - 1 ? static_cast<int>(bottom) : m_height - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        const long long k =
            row < cy ? static_cast<long long>(cy) - row : static_cast<long long>(row) - cy;
        const long long h = HalfWidthAt(walk, k);
        const long long lo = static_cast<long long>(cx) - h;
        const long long hi = static_cast<long long>(cx) + h;
        if (h < 0 || lo >= m_width || hi < 0) {
            continue;
        }
        AddSpan(lo < 0 ? 0 : static_cast<int>(lo),
                hi >= m_width ? m_width - 1 : static_cast<int>(hi), row, red, green, blue);
    }
}
