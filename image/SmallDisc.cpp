// The discs of the radii the display draws, from the shape table, and the choice of a disc's
// path for every radius above 0 (the whole map of paths is at the top of image/DibImage.h).

#include <cstddef>

#include "image/ByteAdds.h"
#include "image/DibImage.h"
#include "image/DiscShapes.h"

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
