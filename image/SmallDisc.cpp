// The discs of the radii the display draws, from the shape table, and the choice of a disc's
// path for every radius above 0 (the whole map of paths is at the top of image/DibImage.h).

#include <cstddef>
#include <utility>

#include "image/ByteAdds.h"
#include "image/CircleWalk.h"
#include "image/DibImage.h"

namespace {

// The discs of the radii the display draws have fixed shapes, so their half-widths are worked
// out once, at compile time, by the very circle walk that AddDisc runs for larger radii: row
// cy + k or cy - k of a disc of radius r covers columns cx - h to cx + h, h =
// DiscShapes.halfWidth[r][k]. Each row keeps the span of its first visit.
constexpr int SmallDiscRadius = 6;

struct DiscShapeTable {
    int halfWidth[SmallDiscRadius + 1][SmallDiscRadius + 1];
};

constexpr DiscShapeTable WalkSmallDiscs()
{
    DiscShapeTable table{};
    for (int radius = 1; radius <= SmallDiscRadius; ++radius) {
        bool seen[2 * SmallDiscRadius + 1] = {};
        WalkDisc(radius, [&](int offset, int halfWidth) {
            if (!seen[offset + SmallDiscRadius]) {
                seen[offset + SmallDiscRadius] = true;
                table.halfWidth[radius][offset < 0 ? -offset : offset] = halfWidth;
            }
        });
    }
    return table;
}

constexpr DiscShapeTable DiscShapes = WalkSmallDiscs();
static_assert(DiscShapes.halfWidth[2][1] == 2 && DiscShapes.halfWidth[2][2] == 0 &&
                  DiscShapes.halfWidth[4][3] == 3 && DiscShapes.halfWidth[6][5] == 4,
              "the walk gives the known disc shapes");

// A disc of radius Radius wholly inside the image, its rows unrolled at compile time. centre
// is the centre pixel; the row below it in the picture lies stride bytes lower in memory.
template <int Radius, int... Row>
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, const ByteColour& colour,
                          std::integer_sequence<int, Row...>)
{
    (AddFixedRun<3 * (2 * DiscShapes.halfWidth[Radius][Row < Radius ? Radius - Row : Row - Radius] +
                      1)>(
         centre - (Row - Radius) * stride -
             3 * DiscShapes.halfWidth[Radius][Row < Radius ? Radius - Row : Row - Radius],
         colour),
     ...);
}

template <int Radius>
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, int red, int green, int blue)
{
    ByteColour colour;
    MakeByteColour(colour, red, green, blue);
    AddDiscInside<Radius>(centre, stride, colour,
                          std::make_integer_sequence<int, 2 * Radius + 1>());
}

} // namespace

// Small radii take their shape from the table, the middle ones run the circle walk and the
// largest its closed form. Radius 0 and below never come here: AddDisc draws them as a pixel.
void DibImage::DrawDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    if (radius <= SmallDiscRadius) {
        AddSmallDisc(cx, cy, radius, red, green, blue);
        return;
    }
    if (radius > WalkedDiscRadius) {
        AddLargeDisc(cx, cy, radius, red, green, blue);
        return;
    }
    AddWalkedDisc(cx, cy, radius, red, green, blue);
}

// A disc of a tabled radius whose bounding box meets the image: the rows that lie inside, each
// clipped once; when the box is wholly inside no row needs clipping at all.
void DibImage::AddSmallDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    if (m_bitCount != 24 || m_pixels == nullptr) {
        return;
    }
    const int* halfWidth = DiscShapes.halfWidth[radius];
    const int firstRow = cy - radius > 0 ? cy - radius : 0;
    const int lastRow = cy + radius < m_height - 1 ? cy + radius : m_height - 1;
    // Picture rows go down the memory rows: row y + 1 is m_stride bytes below row y.
    unsigned char* row = Row(firstRow);
    const bool inside = cx - radius >= 0 && cx + radius < m_width;
    static_assert(2 * SmallDiscRadius < TileWidth && 2 * SmallDiscRadius < TileRows,
                  "a small disc's box meets at most the four tiles of its corners");
    MarkCorners(cx - radius > 0 ? cx - radius : 0,
                cx + radius < m_width - 1 ? cx + radius : m_width - 1, firstRow, lastRow);
    if (IsByteColour(red, green, blue)) {
        // Each case builds the colour's windows where it is inlined, so only those its widest
        // row reaches are made.
        if (inside && firstRow == cy - radius && lastRow == cy + radius) {
            unsigned char* centre = Row(cy) + 3 * cx;
            switch (radius) {
            case 1:
                AddDiscInside<1>(centre, m_stride, red, green, blue);
                return;
            case 2:
                AddDiscInside<2>(centre, m_stride, red, green, blue);
                return;
            case 3:
                AddDiscInside<3>(centre, m_stride, red, green, blue);
                return;
            case 4:
                AddDiscInside<4>(centre, m_stride, red, green, blue);
                return;
            case 5:
                AddDiscInside<5>(centre, m_stride, red, green, blue);
                return;
            default:
                AddDiscInside<6>(centre, m_stride, red, green, blue);
                return;
            }
        }
        ByteColour colour;
        MakeByteColour(colour, red, green, blue);
        for (int y = firstRow; y <= lastRow; ++y, row -= m_stride) {
            const int h = halfWidth[y < cy ? cy - y : y - cy];
            int lo = cx - h;
            int hi = cx + h;
            if (!inside) {
                if (!ClipColumns(lo, hi)) {
                    continue;
                }
            }
            AddByteRun(row + 3 * lo, 3 * (hi - lo + 1), colour);
        }
        return;
    }
    for (int y = firstRow; y <= lastRow; ++y, row -= m_stride) {
        const int h = halfWidth[y < cy ? cy - y : y - cy];
        int lo = cx - h;
        int hi = cx + h;
        if (ClipColumns(lo, hi)) {
            AddRun(row + 3 * lo, hi - lo + 1, red, green, blue);
        }
    }
}
