#pragma once

// The shapes of the small discs, worked out at compile time by the circle walk, and the
// unrolled drawing of one that lies wholly inside the image, for image/SmallDisc.cpp and the
// trail loop's inline discs (image/InsideDisc.h). Internal linkage, as image/ByteAdds.h.

#include <cstddef>
#include <utility>

#include "image/ByteAdds.h"
#include "image/CircleWalk.h"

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
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, const ByteColour& colour)
{
    AddDiscInside<Radius>(centre, stride, colour,
                          std::make_integer_sequence<int, 2 * Radius + 1>());
}

template <int Radius>
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, int red, int green, int blue)
{
    ByteColour colour;
    MakeByteColour(colour, red, green, blue);
    AddDiscInside<Radius>(centre, stride, colour);
}

} // namespace
