#pragma once

// The trail loop's inline disc (DibImage::AddInsideDisc), for show/Trails.cpp: the loop makes
// the byte colour itself, once for every point whose colour changed, and draws each disc that
// lies wholly inside the image with no call and no clipping.

#include <cstddef>

#include "image/ByteAdds.h"
#include "image/DibImage.h"
#include "image/DiscShapes.h"

template <int Radius, typename Colour>
inline void DibImage::AddInsideDisc(int cx, int cy, const Colour& colour)
{
    static_assert(Radius >= 1 && Radius <= SmallDiscRadius, "a disc of the shape table");
    AddDiscInside<Radius>(m_pixels + static_cast<ptrdiff_t>(m_height - 1 - cy) * m_stride + 3 * cx,
                          m_stride, colour);
    MarkCorners(cx - Radius, cx + Radius, cy - Radius, cy + Radius);
}
