#pragma once

// The integer circle walk that defines every disc of the frame buffer, for the files of image/
// only: the small discs' shapes are worked out from it at compile time, the middle radii run it
// as they draw, and the largest follow its closed form.

namespace {

// The integer circle walk over one octant that defines every disc: each step visits four rows,
// cy + dy, cy - dy, cy + dx and cy - dx, the first two with half-width dx, the others with dy;
// visit(rowOffset, halfWidth) is called for each in that order. Some rows are reached more than
// once; a row keeps the span of its first visit, the narrowest for the outer rows.
template <typename Visit> constexpr void WalkDisc(int radius, Visit&& visit)
{
    int dx = 0;
    int dy = radius;
    int d = 2 * radius - 1;
    int odd = 1;
    int e = 2 * radius - 3;
    for (;;) {
        visit(dy, dx);
        visit(-dy, dx);
        visit(dx, dy);
        visit(-dx, dy);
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

} // namespace
